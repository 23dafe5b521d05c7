#pragma once
// Removing a whole tree on descriptors: links never followed, mounts never entered,
// and only a few folders held open however deep the tree goes.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

namespace tarvik::platform::TreeRemoval {

// Why an entry was left. The interface words it; this layer only tells the cases apart.
enum class Problem {
    systemError,  // the system refused: error says why
    changed,      // a folder was swapped or moved while it was being removed
    otherDisk,    // a folder of another file system is mounted at mountPoint
    mounted,      // a folder or file of this file system, or a file of any, is bound at mountPoint
    mountUnknown, // whether something is mounted at mountPoint couldn't be told
};

struct Result {
    std::int64_t removed = 0;       // entries removed, the top one included
    std::int64_t bytesFreed = 0;    // space the removed files took on disk
    std::int64_t left = 0;          // entries that stay (each, or something in it, failed)
    int error = 0;                  // errno of the first failure; 0 when it gives none
    std::optional<Problem> problem; // the first failure
    std::string mountPoint;         // for a mount problem: that entry's name in its folder
    bool stopped = false;           // a stop came first: what wasn't reached stays, uncounted
    bool isComplete() const { return !problem && !stopped; }
};

// Removes name inside the folder open as parent (any descriptor of it; O_PATH will do) and,
// for a folder, everything below it. Entries are looked at and removed relative to their own
// folder's descriptor; a link is removed as the link. A mount point (another file system, or a
// bind mount of a folder or a file on this one) is never entered nor removed: it is left with
// what it holds, and so is a folder that opens but can't then be looked at, and an entry where
// it can't be told whether something is mounted (see EntryLook). Folders of
// this user that lack owner rights get them first, as read-only trees (module caches, unpacked
// updates) are common. What can't be removed stays and the rest still goes. Deeper folders are
// reached again from their child through ".." and used only when they are still the folder that was
// left. A missing entry is nothing to do. A folder opens only with a descriptor to spare: when the
// process is out of them it waits (DescriptorBudget). A stop is looked at before each entry and
// ends such a wait at once, so that even one huge tree ends soon; what is left stays as it is.
[[nodiscard]] Result removeAt(int parent, const std::string& name, std::stop_token stop = {});

// removeAt for an absolute path, relative to the folder that holds it (opened as named: only
// the last piece is never followed).
[[nodiscard]] Result remove(const std::string& path, std::stop_token stop = {});

} // namespace tarvik::platform::TreeRemoval
