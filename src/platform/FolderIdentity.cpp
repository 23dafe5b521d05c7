#include "platform/FolderIdentity.h"

#include "platform/MountTable.h"

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

// What holds name in folderFd: folderFd's own folder for a plain name, the folder above it for
// folderFd itself (".." leaves a mount for the folder it is mounted in).
std::string folderAbove(std::string_view name) {
    if (name.empty()) {
        return "..";
    }
    const std::size_t slash = name.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    return slash == 0 ? "/" : std::string(name.substr(0, slash));
}

// The id of the mount that holds name in folderFd (folderFd itself when empty), not followed;
// nothing when the kernel won't say. No handle is asked for: the too-small buffer still gets
// the id.
std::optional<int> mountIdAt(int folderFd, const std::string& name) {
    struct file_handle handle {};
    int mountId = 0;
    const int flags = name.empty() ? AT_EMPTY_PATH : 0;
    if (::name_to_handle_at(folderFd, name.c_str(), &handle, &mountId, flags) == 0 ||
        errno == EOVERFLOW) {
        return mountId;
    }
    return std::nullopt;
}

// folder, when given, is the mount of folderFd, which holds name.
std::optional<bool> isMountRootByIds(int folderFd, const char* name, FolderMount* folder) {
    const std::optional<int> entry = mountIdAt(folderFd, name);
    if (!entry) {
        return std::nullopt;
    }
    const std::optional<int> holder =
        folder != nullptr ? folder->idOf(folderFd) : mountIdAt(folderFd, folderAbove(name));
    if (!holder) {
        return std::nullopt;
    }
    return *entry != *holder;
}

// The absolute path of name in folderFd as the mount table names it; nothing when unknown.
std::optional<std::string> pathOf(int folderFd, const char* name) {
    if (*name == '/') {
        return std::string(name);
    }
    char folder[PATH_MAX];
    if (folderFd == AT_FDCWD) {
        if (::getcwd(folder, sizeof folder) == nullptr) {
            return std::nullopt;
        }
    } else {
        const std::string self = "/proc/self/fd/" + std::to_string(folderFd);
        const ssize_t length = ::readlink(self.c_str(), folder, sizeof folder - 1);
        if (length <= 0) {
            return std::nullopt;
        }
        folder[length] = '\0';
    }
    if (folder[0] != '/') {
        return std::nullopt; // not reachable from this root
    }
    std::string path(folder);
    if (*name != '\0') {
        path += path == "/" ? name : "/" + std::string(name);
    }
    return path;
}

std::optional<bool> isMountRootByTable(int folderFd, const char* name) {
    const std::optional<std::string> path = pathOf(folderFd, name);
    return path ? MountTable::isPoint(*path) : std::nullopt;
}

// Where the kernel gave no mark: a bind mount of this disk looks like any folder otherwise.
void learnMountRoot(int folderFd, const char* name, FolderMount* folder, EntryLook& look) {
    const int error = errno;
    std::optional<bool> isMountRoot = isMountRootByIds(folderFd, name, folder);
    if (!isMountRoot) {
        isMountRoot = isMountRootByTable(folderFd, name);
    }
    look.isMountRoot = isMountRoot.value_or(false);
    look.isMountKnown = isMountRoot.has_value();
    if (!isMountRoot) {
        // Neither tells: an entry of another file system than the folder that holds it is
        // mounted there all the same (a bind mount of the same one is what stays unknown).
        const std::string above = folderAbove(name);
        struct stat holder {};
        if ((above.empty() ? ::fstat(folderFd, &holder)
                           : ::fstatat(folderFd, above.c_str(), &holder, 0)) == 0 &&
            holder.st_dev != look.status.st_dev) {
            look.isMountRoot = true;
        }
    }
    errno = error;
}

std::optional<EntryLook> look(int folderFd, const char* name, FolderMount* folder) {
    const bool isItself = *name == '\0';
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (isItself ? AT_EMPTY_PATH : 0);
    struct statx found {};
    if (::statx(folderFd, name, flags, STATX_BASIC_STATS, &found) == 0) {
        EntryLook look{statusOf(found), marksMountRoot(found)};
        if ((found.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0) {
            learnMountRoot(folderFd, name, folder, look);
        }
        return look;
    }
    if (errno != ENOSYS && errno != EPERM) {
        return std::nullopt;
    }
    // A sandbox that refuses statx: the plain look, and the mount learnt another way.
    EntryLook plain;
    const int result = isItself ? ::fstat(folderFd, &plain.status)
                                : ::fstatat(folderFd, name, &plain.status, AT_SYMLINK_NOFOLLOW);
    if (result != 0) {
        return std::nullopt;
    }
    learnMountRoot(folderFd, name, folder, plain);
    return plain;
}

} // namespace

std::optional<int> FolderMount::idOf(int folderFd) {
    if (!m_isAsked) {
        m_id = mountIdAt(folderFd, "");
        m_isAsked = true;
    }
    return m_id;
}

std::optional<EntryLook> lookAt(int folderFd, const char* name) {
    return look(folderFd, name, nullptr);
}

std::optional<EntryLook> lookAt(int folderFd, const char* name, FolderMount& folder) {
    return look(folderFd, name, &folder);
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
