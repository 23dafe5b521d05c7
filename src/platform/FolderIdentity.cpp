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

struct timespec timeOf(const struct statx_timestamp& stamp) {
    struct timespec time {};
    time.tv_sec = stamp.tv_sec;
    time.tv_nsec = stamp.tv_nsec;
    return time;
}

// The same fields lstat fills: both come from one answer of the file system.
struct stat statusOf(const struct statx& found) {
    struct stat status {};
    status.st_dev = makedev(found.stx_dev_major, found.stx_dev_minor);
    status.st_ino = static_cast<ino_t>(found.stx_ino);
    status.st_mode = found.stx_mode;
    status.st_nlink = static_cast<nlink_t>(found.stx_nlink);
    status.st_uid = found.stx_uid;
    status.st_gid = found.stx_gid;
    status.st_rdev = makedev(found.stx_rdev_major, found.stx_rdev_minor);
    status.st_size = static_cast<off_t>(found.stx_size);
    status.st_blksize = static_cast<blksize_t>(found.stx_blksize);
    status.st_blocks = static_cast<blkcnt_t>(found.stx_blocks);
    status.st_atim = timeOf(found.stx_atime);
    status.st_mtim = timeOf(found.stx_mtime);
    status.st_ctim = timeOf(found.stx_ctime);
    return status;
}

} // namespace

std::optional<EntryLook> lookAt(int folderFd, const char* name) {
    const bool isItself = *name == '\0';
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (isItself ? AT_EMPTY_PATH : 0);
    struct statx found {};
    if (::statx(folderFd, name, flags, STATX_BASIC_STATS, &found) == 0) {
        return EntryLook{statusOf(found), marksMountRoot(found)};
    }
    if (errno != ENOSYS && errno != EPERM) {
        return std::nullopt;
    }
    // A sandbox that refuses statx: the plain look, without the mark.
    EntryLook plain;
    const int result = isItself ? ::fstat(folderFd, &plain.status)
                                : ::fstatat(folderFd, name, &plain.status, AT_SYMLINK_NOFOLLOW);
    if (result != 0) {
        return std::nullopt;
    }
    return plain;
}

std::optional<FolderIdentity> identityOf(int fd) {
    const std::optional<EntryLook> look = lookAt(fd, "");
    if (!look) {
        return std::nullopt;
    }
    return FolderIdentity{DeviceID::of(look->status),
                          static_cast<std::uint64_t>(look->status.st_ino), look->isMountRoot};
}

bool isMountRootAt(int parentFd, const char* name) {
    const std::optional<EntryLook> look = lookAt(parentFd, name);
    return look && look->isMountRoot;
}

} // namespace tarvik::platform
