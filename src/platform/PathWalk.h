#pragma once
// The walk of DirectoryWalk with every entry named by its whole path, for callers that look at
// entries by path: each entry is still looked at and opened relative to its folder's descriptor.

#include "platform/DirectoryWalk.h"
#include "platform/WalkEntry.h"

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::platform {

// The kind a walk on paths shows an entry with first: a folder it can't enter or read is shown
// as a folder, then again as what it is.
WalkEntry::Kind firstShownKind(DirectoryWalk::Kind kind);

// Whether an entry of that kind is another disk's: WalkEntry::isOtherDisk.
bool isOtherDisk(DirectoryWalk::Kind kind);

class PathWalk {
public:
    // Links are never followed (the root too); folders on another device than the root, and
    // folders below the root where something is mounted (a bind mount too), are shown but not
    // entered (isOtherDisk); files below the root where something is mounted are shown as
    // otherDiskFile. A path of any length is walked. A requested stop ends a wait for descriptors
    // at once, as in DirectoryWalk.
    explicit PathWalk(std::string root, std::stop_token stop = {});

    // False when the walk could not start (an empty root).
    bool isOpen() const { return m_walk.isOpen(); }

    // The next entry in pre-order, or nullptr at the end. A folder that can't be read is shown
    // twice: first as folder, then, unless skipLast() was called, as unreadableFolder. The entry
    // stays valid until the next call.
    const WalkEntry* next();

    // Keeps the walk out of the folder next() showed last.
    void skipLast();

    // Folders whose listing broke off, and folders left out for want of descriptors (see
    // DirectoryWalk; no folder is counted in both): either leaves the walk short.
    std::int64_t brokenListings() const { return m_walk.brokenListings(); }
    std::int64_t foldersLeftOut() const { return m_walk.foldersLeftOut(); }
    bool isWhole() const { return brokenListings() == 0 && foldersLeftOut() == 0; }

    // True when the folder next() showed last (either time) can't be read only for want of
    // descriptors.
    bool isLeftOut() const { return m_walk.isLeftOut(); }

private:
    DirectoryWalk m_walk;
    std::string m_path;
    std::vector<std::size_t> m_lengths; // of the path of the folder at each level
    WalkEntry m_entry;
    bool m_isUnreadableNext = false; // the folder just shown is shown again as unreadable
};

} // namespace tarvik::platform
