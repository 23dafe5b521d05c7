#include "platform/FolderIdentity.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/sysmacros.h>

namespace tarvik::platform {

namespace {

bool marksMountRoot(const struct statx& status) {
    return (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

} // namespace

std::optional<FolderIdentity> identityOf(int fd) {
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_INO,
                &status) == 0) {
        return FolderIdentity{DeviceID(makedev(status.stx_dev_major, status.stx_dev_minor)),
                              status.stx_ino, marksMountRoot(status)};
    }
    if (errno != ENOSYS && errno != EPERM) {
        return std::nullopt;
    }
    // A sandbox that refuses statx: the plain look, without the mark.
    struct stat plain {};
    if (::fstat(fd, &plain) != 0) {
        return std::nullopt;
    }
    return FolderIdentity{DeviceID::of(plain), static_cast<std::uint64_t>(plain.st_ino), false};
}

bool isMountRootAt(int parentFd, const char* name) {
    struct statx status {};
    return ::statx(parentFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &status) == 0 &&
           marksMountRoot(status);
}

} // namespace tarvik::platform
