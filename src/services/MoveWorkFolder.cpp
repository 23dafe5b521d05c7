#include "services/MoveWorkFolder.h"

#include "platform/FolderReader.h"
#include "platform/TreeRemoval.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <random>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::services::MoveWorkFolder {

namespace {

constexpr std::string_view kPrefix = "Tarvik unfinished move ";

bool isWorkFolderName(std::string_view name) {
    if (name.size() != kPrefix.size() + 8 || !name.starts_with(kPrefix)) {
        return false;
    }
    for (const char c : name.substr(kPrefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::string randomHex() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string text;
    for (int index = 0; index < 8; ++index) {
        text += "0123456789ABCDEF"[digit(device)];
    }
    return text;
}

} // namespace

std::string joined(const std::string& folder, const std::string& name) {
    return (folder.ends_with('/') ? folder : folder + "/") + name;
}

int create(const std::string& destination, std::string* path, platform::UniqueFd* lock) {
    int error = EEXIST;
    // A clash of eight random digits is unlikely; a few tries rule it out.
    for (int attempt = 0; attempt < 4 && error == EEXIST; ++attempt) {
        const std::string candidate = joined(destination, std::string(kPrefix) + randomHex());
        // Made without write rights, which no leftover has, and given them only once it is
        // locked: a clean-up running meanwhile never takes it for a leftover.
        if (::mkdir(candidate.c_str(), 0500) != 0) {
            error = errno;
            continue;
        }
        platform::UniqueFd held(
            ::open(candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!held || ::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            ::rmdir(candidate.c_str());
            return error;
        }
        // File systems without owner modes (FAT) refuse this; their folders are writable as
        // they are, and never look like a leftover of ours.
        static_cast<void>(::fchmod(held.get(), 0700));
        *path = candidate;
        *lock = std::move(held);
        return 0;
    }
    return error;
}

std::int64_t removeLeftovers(const std::string& destination) {
    const platform::UniqueFd folder(
        ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return 0;
    }
    std::int64_t freed = 0;
    const auto listing =
        platform::readFolderNamesAt(folder.get(), ".", platform::FolderReader::FinalLink::refuse);
    for (const std::string& name : listing.names) {
        if (!isWorkFolderName(name)) {
            continue;
        }
        const platform::UniqueFd candidate(
            ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        struct stat named {};
        // Held locked while it goes; a move that still runs holds the lock itself. The name is
        // looked at again once locked, so that what goes is the folder that was locked.
        if (!candidate || ::fstat(candidate.get(), &status) != 0 || status.st_uid != ::geteuid() ||
            (status.st_mode & 07777) != 0700 || ::flock(candidate.get(), LOCK_EX | LOCK_NB) != 0 ||
            ::fstatat(folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
            continue;
        }
        freed += platform::TreeRemoval::removeAt(folder.get(), name).bytesFreed;
    }
    return freed;
}

platform::TreeRemoval::Result remove(const std::string& path) {
    return platform::TreeRemoval::remove(path);
}

} // namespace tarvik::services::MoveWorkFolder
