/*
 * Puts a finished copy at its final path without overwriting anything there. placeWithoutReplacing
 * first tries the injected exclusive rename. Only when that reports that the file system can't
 * rename exclusively does it fall back to claiming the name: a folder by mkdir followed by a plain
 * rename over the empty folder, a file by an O_EXCL create followed by copying bytes and metadata
 * into it. Every outcome becomes a Placement: Placed with device and inode, NameTaken when the
 * name belongs to something else, Failed with the system text otherwise.
 */
#include "services/MovePlacement.h"

#include "platform/ErrorText.h"
#include "platform/UniqueFd.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tarvik::services::MovePlacement {

namespace {

using platform::UniqueFd;

// EEXIST and ENOTEMPTY mean the name is someone else's; anything else is a plain failure.
Placement fromError(int error) {
    if (error == EEXIST || error == ENOTEMPTY) {
        return NameTaken{};
    }
    return Failed{platform::errorText(error)};
}

// If final is gone by now, something else moved it, and that counts as NameTaken. Placed carries
// the identity of whatever lies at final at this moment.
Placement placedAt(const std::string& final) {
    struct stat status {};
    if (::lstat(final.c_str(), &status) != 0) {
        return NameTaken{};
    }
    return Placed{platform::DeviceID::of(status), static_cast<std::uint64_t>(status.st_ino)};
}

Placement placeFolder(const std::string& copy, const std::string& final) {
    if (::mkdir(final.c_str(), 0700) != 0) {
        return fromError(errno);
    }
    // The rename over final succeeds only while the folder that mkdir just made is still empty. If
    // something appeared inside it meantime, the rename fails with ENOTEMPTY or EEXIST, giving
    // NameTaken. errno is saved because rmdir may change it, and rmdir removes only an empty
    // claim.
    if (::rename(copy.c_str(), final.c_str()) != 0) {
        const int error = errno;
        ::rmdir(final.c_str());
        return fromError(error);
    }
    return placedAt(final);
}

// Copies the bytes of source into target; 0 or the errno. Stops between chunks.
int copyData(int source, int target, std::stop_token stop) {
    // Each copy_file_range call asks for up to 8 MiB, and a stop is checked between calls, so it
    // takes effect after at most one chunk.
    constexpr std::size_t kChunk = 8 * 1024 * 1024;
    bool useCopyRange = true;
    std::vector<char> buffer;
    while (true) {
        if (stop.stop_requested()) {
            return ECANCELED;
        }
        ssize_t count = -1;
        if (useCopyRange) {
            // Null offsets advance both descriptors' file positions, so the read/write path
            // carries on from where this call stopped.
            count = ::copy_file_range(source, nullptr, target, nullptr, kChunk, 0);
            // These errors mean the kernel can't copy between this pair of files. The loop
            // switches to read and write for the rest of the data and retries at once.
            if (count < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                useCopyRange = false;
                continue;
            }
        } else {
            buffer.resize(1024 * 1024);
            count = ::read(source, buffer.data(), buffer.size());
            // Handles short writes by writing the remainder again, and a write interrupted by
            // EINTR is simply retried.
            for (ssize_t written = 0; count > 0 && written < count;) {
                const ssize_t step = ::write(target, buffer.data() + written,
                                             static_cast<std::size_t>(count - written));
                if (step < 0 && errno != EINTR) {
                    return errno;
                }
                written += step < 0 ? 0 : step;
            }
        }
        // A count of zero from either path means the source is at its end.
        if (count == 0) {
            return 0;
        }
        if (count < 0 && errno != EINTR) {
            return errno;
        }
    }
}

// Extended attributes (access-control lists among them), owner, mode and times. An attribute
// the target's file system can't hold and an owner we may not set are left as they are.
int copyMetadata(int source, int target, const struct stat& status) {
    // The first call only sizes the list. Names come back separated by NUL bytes, for example
    // "user.a\0user.b\0".
    const ssize_t listSize = ::flistxattr(source, nullptr, 0);
    if (listSize > 0) {
        std::vector<char> names(static_cast<std::size_t>(listSize));
        const ssize_t got = ::flistxattr(source, names.data(), names.size());
        for (ssize_t at = 0; got > 0 && at < got;) {
            const char* name = names.data() + at;
            at += static_cast<ssize_t>(std::strlen(name)) + 1;
            const ssize_t valueSize = ::fgetxattr(source, name, nullptr, 0);
            // An attribute that vanished between listing and reading is skipped.
            if (valueSize < 0) {
                continue;
            }
            std::vector<char> value(static_cast<std::size_t>(valueSize));
            // When the second read returns a different size, because the value changed in between,
            // the attribute is skipped rather than copied short.
            if (::fgetxattr(source, name, value.data(), value.size()) == valueSize &&
                ::fsetxattr(target, name, value.data(), value.size(), 0) != 0 && errno != ENOTSUP &&
                errno != EPERM) {
                return errno;
            }
        }
    }
    // The owner is set before the mode because a change of owner may clear the set-user-ID and
    // set-group-ID bits; fchmod then puts them back.
    if (::fchown(target, status.st_uid, status.st_gid) != 0 && errno != EPERM) {
        return errno;
    }
    if (::fchmod(target, status.st_mode & 07777) != 0) {
        return errno;
    }
    // Times are set last, since the data writes above would update the modification time.
    const std::array<struct timespec, 2> times{status.st_atim, status.st_mtim};
    if (::futimens(target, times.data()) != 0) {
        return errno;
    }
    return 0;
}

Placement placeFile(const std::string& copy, const std::string& final, const struct stat& copied,
                    std::stop_token stop) {
    // O_EXCL turns the creation into the claim: it fails with EEXIST when anything lies at final,
    // even a dangling link. The file stays 0600 until the metadata copy sets its mode.
    UniqueFd claimed(::open(final.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!claimed) {
        return fromError(errno);
    }
    // The identity of the claim is recorded so that the file made here can be recognized after the
    // copy.
    struct stat claim {};
    if (::fstat(claimed.get(), &claim) != 0) {
        const int error = errno;
        claimed.reset();
        return fromError(error);
    }
    int kept = 0;
    {
        UniqueFd source(::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat now {};
        if (!source) {
            kept = errno;
        } else if ((kept = copyData(source.get(), claimed.get(), stop)) == 0 &&
                   (kept = copyMetadata(source.get(), claimed.get(), copied)) == 0) {
            if (::fstat(claimed.get(), &now) != 0) {
                kept = errno;
            } else if (now.st_size != copied.st_size) {
                kept = EIO;
            }
        }
    }
    claimed.reset();
    struct stat there {};
    // If final no longer is the file created here, someone replaced it. That gives NameTaken, and
    // their file is left untouched even when the copy failed.
    if (::lstat(final.c_str(), &there) != 0 || there.st_dev != claim.st_dev ||
        there.st_ino != claim.st_ino) {
        return NameTaken{};
    }
    if (kept != 0) {
        ::unlink(final.c_str());
        return Failed{platform::errorText(kept)};
    }
    return Placed{platform::DeviceID::of(claim), static_cast<std::uint64_t>(claim.st_ino)};
}

} // namespace

int renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    return errno;
}

Placement placeWithoutReplacing(const std::string& copy, const std::string& final,
                                const ExclusiveRename& rename, std::stop_token stop) {
    const int error = rename(copy, final);
    if (error == 0) {
        return placedAt(final);
    }
    // Only these three errors send the code to the fallback; any other error, EEXIST among them,
    // is reported as it is.
    if (error != EINVAL && error != ENOTSUP && error != ENOSYS) {
        return fromError(error);
    }
    struct stat copied {};
    if (::lstat(copy.c_str(), &copied) != 0) {
        return fromError(errno);
    }
    if (S_ISDIR(copied.st_mode)) {
        return placeFolder(copy, final);
    }
    return placeFile(copy, final, copied, stop);
}

} // namespace tarvik::services::MovePlacement
