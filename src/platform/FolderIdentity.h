#pragma once
// Which folder a descriptor holds, as the walks and removal check it after each open: its file
// system, its inode, and whether something is mounted there. A bind mount of a folder of the same
// file system keeps that file system's device number, so only the kernel's mark tells it apart;
// every walk treats such a mount root as another disk.

#include "platform/DeviceID.h"

#include <cstdint>
#include <optional>

#include <sys/stat.h>

namespace tarvik::platform {

struct FolderIdentity {
    DeviceID device;
    std::uint64_t inode = 0;
    // Where the kernel doesn't say (before Linux 5.8), false: the device comparison is all
    // there is then.
    bool isMountRoot = false;

    bool isOf(const struct stat& status) const {
        return device.isDeviceOf(status) && static_cast<std::uint64_t>(status.st_ino) == inode;
    }
};

// What fd holds, in one look; nothing when it can't be looked at (errno set).
std::optional<FolderIdentity> identityOf(int fd);

// Whether name in parentFd (not followed when it is a link, never mounted on demand) is the
// root of a mount; false when it can't be looked at or the kernel doesn't say.
bool isMountRootAt(int parentFd, const char* name);

} // namespace tarvik::platform
