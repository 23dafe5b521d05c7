#include "services/MoveWorkFolder.h"

#include "platform/FolderReader.h"
#include "platform/TreeRemoval.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <random>
#include <string_view>

#include <fcntl.h>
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

int create(const std::string& destination, std::string* path) {
    int error = EEXIST;
    // A clash of eight random digits is unlikely; a few tries rule it out.
    for (int attempt = 0; attempt < 4 && error == EEXIST; ++attempt) {
        const std::string candidate = joined(destination, std::string(kPrefix) + randomHex());
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            *path = candidate;
            return 0;
        }
        error = errno;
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
        struct stat status {};
        if (!isWorkFolderName(name) ||
            ::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
            (status.st_mode & 07777) != 0700) {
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
