#include "services/MoveWorkFolder.h"

#include "platform/FolderReader.h"
#include "platform/RaceHooks.h"
#include "platform/TreeRemoval.h"
#include "platform/UniqueFd.h"

#include <algorithm>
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
constexpr std::string_view kKeptPrefix = "Tarvik kept from a move ";
constexpr std::string_view kTakenBack = "back ";
constexpr int kNameAttempts = 8;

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

std::string takenBackName(std::size_t index) {
    return std::string(kTakenBack) + std::to_string(index);
}

int create(const std::string& destination, std::string* path, platform::UniqueFd* lock) {
    int error = EEXIST;
    // A clash of eight random digits is unlikely, and so is a clean-up that takes the new folder
    // between its creation and its lock; a few tries rule both out.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string candidate = joined(destination, std::string(kPrefix) + randomHex());
        if (::mkdir(candidate.c_str(), 0700) != 0) {
            error = errno;
            if (error == EEXIST) {
                continue;
            }
            return error;
        }
        platform::RaceHooks::afterLook(AT_FDCWD, candidate.c_str());
        platform::UniqueFd held(
            ::open(candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!held) {
            error = errno;
            if (error == ENOENT) {
                continue; // a clean-up took it
            }
            ::rmdir(candidate.c_str());
            return error;
        }
        if (::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            if (error == EWOULDBLOCK) {
                continue; // a clean-up holds it and removes it
            }
            ::rmdir(candidate.c_str());
            return error;
        }
        // A clean-up may have removed it before the lock: what is locked must be what the name
        // holds now.
        struct stat locked {};
        struct stat named {};
        if (::fstat(held.get(), &locked) != 0 || ::lstat(candidate.c_str(), &named) != 0 ||
            locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) {
            error = EEXIST;
            continue;
        }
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
        // Held locked while it goes; a move that still runs holds the lock itself, from before
        // it writes anything there. The name is looked at again once locked, so that what goes
        // is the folder that was locked.
        if (!candidate || ::fstat(candidate.get(), &status) != 0 || status.st_uid != ::geteuid() ||
            ::flock(candidate.get(), LOCK_EX | LOCK_NB) != 0 ||
            ::fstatat(folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_dev != status.st_dev || named.st_ino != status.st_ino) {
            continue;
        }
        const auto inside = platform::readFolderNamesAt(candidate.get(), ".",
                                                        platform::FolderReader::FinalLink::refuse);
        if (!inside.isWhole) {
            continue;
        }
        // A move killed during its roll back: what it took back may be someone's work.
        if (std::any_of(inside.names.begin(), inside.names.end(),
                        [](const std::string& entry) { return entry.starts_with(kTakenBack); })) {
            static_cast<void>(
                keep(joined(destination, name), MovePlacement::renameWithoutReplacing));
            continue;
        }
        freed += platform::TreeRemoval::removeAt(folder.get(), name).bytesFreed;
    }
    return freed;
}

std::optional<std::string> keep(const std::string& path,
                                const MovePlacement::ExclusiveRename& rename) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = path.substr(0, slash == 0 ? 1 : slash);
    std::string digits = path.substr(slash + 1);
    digits = digits.starts_with(kPrefix) ? digits.substr(kPrefix.size()) : randomHex();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string kept = joined(folder, std::string(kKeptPrefix) + digits);
        const auto placement = MovePlacement::placeWithoutReplacing(path, kept, rename, {});
        if (std::holds_alternative<MovePlacement::Placed>(placement)) {
            return kept;
        }
        if (std::holds_alternative<MovePlacement::Failed>(placement)) {
            return std::nullopt;
        }
        digits = randomHex();
    }
    return std::nullopt;
}

platform::TreeRemoval::Result remove(const std::string& path) {
    return platform::TreeRemoval::remove(path);
}

} // namespace tarvik::services::MoveWorkFolder
