#pragma once
// Folder fingerprint: seven numbers that tell whether a folder tree is still what was seen.

#include "platform/ParallelWalk.h"

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

namespace tarvik::model::FolderFingerprint {

struct Fingerprint {
    std::int64_t files = 0;        // regular files and links, without .DS_Store and "._" files
    std::int64_t bytes = 0;        // st_size of those (a link: the length of its target)
    std::int64_t unreadable = 0;   // unreadable entries, plus 1 for a stop or a failed walk
    std::int64_t latestChange = 0; // newest modification of a counted entry, nanoseconds
    std::int64_t layout = 0;       // sum of hash(relative path, size) and hash(folder, "/")
    std::int64_t stamps = 0;       // sum of hash(relative path, size, mtime ns, inode)
    std::int64_t statusStamps = 0; // sum of hash(relative path, ctime s, ctime ns)

    // Leaves out statusStamps.
    friend bool operator==(const Fingerprint& a, const Fingerprint& b) {
        return a.files == b.files && a.bytes == b.bytes && a.unreadable == b.unreadable &&
               a.latestChange == b.latestChange && a.layout == b.layout && a.stamps == b.stamps;
    }
    // All seven fields, statusStamps included.
    bool isIdenticalTo(const Fingerprint& other) const {
        return *this == other && statusStamps == other.statusStamps;
    }
    // Combines layout, then stamps.
    std::uint64_t hashValue() const;
};

enum class Stoppable { no, yes };

// Shown each entry the walk neither counts nor enters because another device or a mount is
// there (a folder of another device, a folder or file where something is mounted, a folder bound
// inside itself); called on any of the walk's threads.
using MountSeen = std::function<void(const platform::ParallelWalk::Entry&)>;

// Walks the folder once without following links or crossing devices, on several threads when
// the tree gives them work. With Stoppable::yes a requested stop ends the walk and counts as one
// unreadable entry, so no caller accepts it.
Fingerprint fingerprint(const std::string& path, Stoppable stoppable = Stoppable::yes,
                        std::stop_token stop = {}, const MountSeen& mountSeen = {});

// The same fingerprint taken on the calling thread alone.
Fingerprint fingerprintOnOneThread(const std::string& path, Stoppable stoppable = Stoppable::yes,
                                   std::stop_token stop = {});

} // namespace tarvik::model::FolderFingerprint
