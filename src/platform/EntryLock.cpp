/*
 * Opens an entry without following a link, checks its kind, and takes an exclusive flock without
 * waiting. It then looks at the name again, so a caller gets a descriptor only for the very entry
 * it locked.
 */
#include "platform/EntryLock.h"

#include "platform/DescriptorBudget.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

namespace tarvik::platform::EntryLock {

Result lockAt(int folder, const std::string& name, Kind kind, Entry* entry,
              const std::stop_token& stop) {
    const int flags = kind == Kind::folder ? O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC
                                           : O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // Through descriptor exhaustion the open waits until stop is requested; the errno it leaves
    // picks the result below.
    UniqueFd fd(
        DescriptorBudget::patiently([&] { return ::openat(folder, name.c_str(), flags); }, stop));
    if (!fd) {
        switch (errno) {
        case ENOENT:
            return Result::gone;
        case ELOOP:
        case ENOTDIR:
            return Result::otherKind;
        default:
            return Result::failed;
        }
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return Result::failed;
    }
    if (kind == Kind::file && !S_ISREG(status.st_mode)) {
        return Result::otherKind;
    }
    // With LOCK_NB, a lock held elsewhere answers held at once instead of waiting.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? Result::held : Result::failed;
    }
    struct stat named {};
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? Result::gone : Result::failed;
    }
    // The name may have been renamed or replaced between the open and the lock. Another device or
    // inode means the name no longer holds the locked entry, so the result is gone.
    if (named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
        return Result::gone;
    }
    entry->fd = std::move(fd);
    entry->status = status;
    return Result::locked;
}

} // namespace tarvik::platform::EntryLock
