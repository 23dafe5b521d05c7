/*
 * Thin helpers over POSIX calls: a write loop that handles partial writes and EINTR, recursive
 * folder creation, and fsync and syncfs wrappers that report an errno instead of a boolean.
 */
#include "platform/FileWriting.h"

#include "platform/UniqueFd.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform {

bool writeAll(int fd, std::string_view text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte write makes no progress, so it fails rather than looping.
        if (n <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

bool makeFolders(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        return S_ISDIR(status.st_mode);
    }
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return false;
    }
    // Parents are made first, from the root down: for "/a/b" the recursion makes "/a" before the
    // mkdir of "/a/b". A slash at position 0 ends the recursion at the root.
    if (slash > 0 && !makeFolders(path.substr(0, slash))) {
        return false;
    }
    // EEXIST covers another process making the folder between the stat and the mkdir.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

int syncFolder(int folder) {
    // O_PATH descriptors can't be synced themselves: the folder is opened again through it.
    const UniqueFd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!readable) {
        return errno;
    }
    return ::fsync(readable.get()) == 0 ? 0 : errno;
}

int syncFolder(const std::string& path) {
    const UniqueFd folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder ? syncFolder(folder.get()) : errno;
}

int syncFileSystem(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return errno;
    }
    return ::syncfs(fd.get()) == 0 ? 0 : errno;
}

} // namespace tarvik::platform
