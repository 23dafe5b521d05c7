#pragma once
// Which entry a walk or removal has, as they check it after each look and each open: its lstat
// data, its file system and inode, and whether something is mounted there. A bind mount of a
// folder or a file of the same file system keeps that file system's device number, so only the
// mount tells it apart; every walk treats such a mount root as another disk.

#include "platform/DeviceID.h"

#include <cstdint>
#include <optional>

#include <sys/stat.h>

namespace tarvik::platform {

// An entry as one look shows it.
struct EntryLook {
    struct stat status {}; // as lstat gives it
    bool isMountRoot = false;
    // Where statx gives no mark (before Linux 5.8, or a sandbox that refuses statx), the mount
    // is learnt from the mount ids of the entry and its folder, else from the mount table. When
    // neither answers, false, and isMountRoot is a guess (true only for an entry of another file
    // system than its folder's): a walk goes on, a removal refuses.
    bool isMountKnown = true;
};

// The mount of one open folder, for the looks at the entries in it where statx gives no mark:
// learnt at the first of them that needs it and kept for the rest, so that each entry costs one
// question about its own mount. It goes with one descriptor: a folder opened again, or another
// descriptor, takes a new one.
class FolderMount {
public:
    // The id of the mount that holds what folderFd (always the same descriptor) holds; nothing
    // when the kernel won't say.
    std::optional<int> idOf(int folderFd);

private:
    std::optional<int> m_id;
    bool m_isAsked = false;
};

// name in folderFd (not followed when it is a link, never mounted on demand), or what folderFd
// holds itself when name is empty; nothing when it can't be looked at (errno set). Callers take
// nothing as unreadable: never as "not mounted". With the kernel's mark this is one statx; without
// it, two or three more calls.
std::optional<EntryLook> lookAt(int folderFd, const char* name);

// The same for a plain name (no "/") in the folder of folderFd, that folder's mount learnt once
// and kept in folder: a walk looks at every entry of a folder with the FolderMount it keeps
// beside that folder's descriptor, so that without the mark each entry costs one call more.
std::optional<EntryLook> lookAt(int folderFd, const char* name, FolderMount& folder);

struct FolderIdentity {
    DeviceID device;
    std::uint64_t inode = 0;
    bool isMountRoot = false; // as EntryLook's

    bool isOf(const struct stat& status) const {
        return device.isDeviceOf(status) && static_cast<std::uint64_t>(status.st_ino) == inode;
    }
};

// What fd holds, in one look; nothing when it can't be looked at (errno set).
std::optional<FolderIdentity> identityOf(int fd);

// Whether name in parentFd (not followed when it is a link, never mounted on demand) is the
// root of a mount; false when it can't be looked at or that can't be told.
bool isMountRootAt(int parentFd, const char* name);

} // namespace tarvik::platform
