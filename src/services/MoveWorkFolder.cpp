#include "services/MoveWorkFolder.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::services::MoveWorkFolder {

namespace {

constexpr int kDepthLimit = 4096;

std::string randomHex() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string text;
    for (int index = 0; index < 8; ++index) {
        text += "0123456789ABCDEF"[digit(device)];
    }
    return text;
}

std::vector<std::string> entryNames(int folder) {
    std::vector<std::string> names;
    const int duplicate = ::dup(folder);
    if (duplicate < 0) {
        return names;
    }
    DIR* directory = ::fdopendir(duplicate);
    if (directory == nullptr) {
        ::close(duplicate);
        return names;
    }
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(directory);
    return names;
}

// Empties the folder open at fd, entries by name relative to it, links never followed.
void emptyFolder(int fd, int depth) {
    if (depth > kDepthLimit) {
        return;
    }
    struct stat own {};
    if (::fstat(fd, &own) == 0 && (own.st_mode & S_IRWXU) != S_IRWXU) {
        ::fchmod(fd, (own.st_mode & 07777) | S_IRWXU);
    }
    for (const std::string& name : entryNames(fd)) {
        if (::unlinkat(fd, name.c_str(), 0) == 0 || errno != EISDIR) {
            continue;
        }
        platform::UniqueFd child(
            ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child) {
            emptyFolder(child.get(), depth + 1);
        }
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
}

} // namespace

std::string joined(const std::string& folder, const std::string& name) {
    return (folder.ends_with('/') ? folder : folder + "/") + name;
}

int create(const std::string& destination, std::string* path) {
    int error = EEXIST;
    // A clash of eight random digits is unlikely; a few tries rule it out.
    for (int attempt = 0; attempt < 4 && error == EEXIST; ++attempt) {
        const std::string candidate = joined(destination, "Tarvik unfinished move " + randomHex());
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            *path = candidate;
            return 0;
        }
        error = errno;
    }
    return error;
}

void remove(const std::string& path) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        ::unlink(path.c_str());
        return;
    }
    emptyFolder(fd.get(), 0);
    fd.reset();
    ::rmdir(path.c_str());
}

} // namespace tarvik::services::MoveWorkFolder
