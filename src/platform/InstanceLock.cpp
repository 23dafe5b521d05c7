#include "platform/InstanceLock.h"

#include "platform/FileWriting.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform {

namespace {

// The folder for sockets that $XDG_RUNTIME_DIR names, when it is one that only this user can
// reach; else empty.
std::string privateRuntimeFolder() {
    const char* value = std::getenv("XDG_RUNTIME_DIR");
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    std::string folder = value;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    struct stat status {};
    if (folder == "/" || ::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return {};
    }
    return folder;
}

// FNV-1a: the same for a folder in every version, which a relaunch after an update relies on.
std::uint64_t nameHash(const std::string& text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char byte : text) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

InstanceLock InstanceLock::tryTake(const std::string& folder) {
    InstanceLock lock;
    if (folder.empty() || folder.front() != '/' || !makeFolders(folder)) {
        return lock;
    }
    // Opened for writing: over NFS an exclusive flock is a lock of the whole file, which needs it.
    const std::string path = folder + "/instance.lock";
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return lock;
    }
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            lock.m_fd = std::move(fd);
            lock.m_state = State::held;
            return lock;
        }
        if (errno != EINTR) {
            if (errno == EWOULDBLOCK) {
                lock.m_state = State::busy;
            }
            return lock;
        }
    }
}

std::string InstanceLock::socketPath(const std::string& folder) {
    const std::string runtime = privateRuntimeFolder();
    char name[40] = {};
    std::snprintf(name, sizeof name, "tarvik-%016llx.socket",
                  static_cast<unsigned long long>(nameHash(folder)));
    return (runtime.empty() ? folder : runtime) + "/" + name;
}

bool InstanceLock::removeLeftSocket(const std::string& path) const {
    if (!isHeld()) {
        return false;
    }
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return errno == ENOENT;
    }
    return S_ISSOCK(status.st_mode) && (::unlink(path.c_str()) == 0 || errno == ENOENT);
}

bool isPeerThisUser(int fd) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == ::geteuid();
}

} // namespace tarvik::platform
