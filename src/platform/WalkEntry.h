#pragma once
// One entry of a walk over a file tree, as PathWalk and the walks built on it show it to their
// callers: what it is, where it lies and its lstat data.

#include <string_view>

#include <sys/stat.h>

namespace tarvik::platform {

struct WalkEntry {
    enum class Kind {
        folder,           // shown before its contents
        unreadableFolder, // a folder whose contents could not be read (shown after its folder)
        cycleFolder,      // the same folder as one of its ancestors: not entered
        regularFile,
        symbolicLink,  // never followed
        otherFile,     // pipe, socket, device node
        otherDiskFile, // a file where another one is mounted (a bind mount of a file): its lstat
                       // data are the mounted file's, none of it this tree's
        noStatus,      // lstat failed: known by name only
    };

    Kind kind = Kind::noStatus;
    int level = 0;                       // 0 for the root
    std::string_view path;               // the root's path followed by the names below it
    std::string_view name;               // the last component ("/" for the root "/")
    const struct stat* status = nullptr; // lstat of the entry; null for noStatus
    // A folder of another disk, or one below the root where something is mounted (a bind mount
    // too): shown as folder, never entered. Also set for otherDiskFile.
    bool isOtherDisk = false;

    bool isUnreadable() const { return kind == Kind::unreadableFolder || kind == Kind::noStatus; }
};

} // namespace tarvik::platform
