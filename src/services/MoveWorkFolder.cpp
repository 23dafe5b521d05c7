#include "services/MoveWorkFolder.h"

#include "model/FileSizer.h"
#include "platform/EntryLock.h"
#include "platform/FolderReader.h"
#include "platform/PathText.h"
#include "platform/RaceHooks.h"
#include "platform/RandomText.h"
#include "platform/TreeRemoval.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::services::MoveWorkFolder {

namespace {

constexpr std::string_view kPrefix = "Tarvik unfinished move ";
constexpr std::string_view kKeptPrefix = "Tarvik kept from a move ";
constexpr std::string_view kTakenBack = "back ";
// The copies lie in a folder of their own, so that no copy, whatever its name, is taken for
// something a roll back took back.
constexpr std::string_view kCopies = "copies";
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

// "back N": what only a roll back puts in a work folder.
bool isTakenBackName(std::string_view name) {
    if (name.size() <= kTakenBack.size() || !name.starts_with(kTakenBack)) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kTakenBack.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string copiesFolder(const std::string& work) {
    return platform::childPath(work, kCopies);
}

std::string takenBackName(std::size_t index) {
    return std::string(kTakenBack) + std::to_string(index);
}

int create(const std::string& destination, std::string* path, platform::UniqueFd* lock) {
    int error = EEXIST;
    // A clash of eight random digits is unlikely, and so is a clean-up that takes the new folder
    // between its creation and its lock; a few tries rule both out.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string candidate =
            platform::childPath(destination, std::string(kPrefix) + platform::randomHexDigits(8));
        if (::mkdir(candidate.c_str(), 0700) != 0) {
            error = errno;
            if (error == EEXIST) {
                continue;
            }
            return error;
        }
        platform::RaceHooks::afterLook(AT_FDCWD, candidate.c_str());
        platform::EntryLock::Entry held;
        switch (platform::EntryLock::lockAt(AT_FDCWD, candidate, platform::EntryLock::Kind::folder,
                                            &held)) {
        case platform::EntryLock::Result::locked:
            break;
        case platform::EntryLock::Result::failed:
            error = errno;
            ::rmdir(candidate.c_str());
            return error;
        default:
            // A clean-up took it or holds it and removes it.
            error = EEXIST;
            continue;
        }
        if (::mkdirat(held.fd.get(), std::string(kCopies).c_str(), 0700) != 0) {
            error = errno;
            static_cast<void>(platform::TreeRemoval::remove(candidate));
            return error;
        }
        *path = candidate;
        *lock = std::move(held.fd);
        return 0;
    }
    return error;
}

Leftovers removeLeftovers(const std::string& destination) {
    Leftovers leftovers;
    const platform::UniqueFd folder(
        ::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return leftovers;
    }
    const auto listing =
        platform::readFolderNamesAt(folder.get(), ".", platform::FolderReader::FinalLink::refuse);
    for (const std::string& name : listing.names) {
        if (!isWorkFolderName(name)) {
            continue;
        }
        // Held locked while it goes; a move that still runs holds the lock itself, from before
        // it writes anything there.
        platform::EntryLock::Entry candidate;
        if (platform::EntryLock::lockAt(folder.get(), name, platform::EntryLock::Kind::folder,
                                        &candidate) != platform::EntryLock::Result::locked ||
            candidate.status.st_uid != ::geteuid()) {
            continue;
        }
        const auto inside = platform::readFolderNamesAt(candidate.fd.get(), ".",
                                                        platform::FolderReader::FinalLink::refuse);
        if (!inside.isWhole) {
            continue;
        }
        // A move killed during its roll back: what it took back may be someone's work. Our
        // copies go first, as a roll back's own keep removes them; whatever of them stays, the
        // folder is kept still, as what was taken back must not be lost.
        if (std::any_of(inside.names.begin(), inside.names.end(), isTakenBackName)) {
            leftovers.freed +=
                platform::TreeRemoval::removeAt(candidate.fd.get(), std::string(kCopies))
                    .bytesFreed;
            const std::string path = platform::childPath(destination, name);
            leftovers.kept.push_back(
                keep(path, MovePlacement::renameWithoutReplacing).value_or(path));
            continue;
        }
        const auto removal = platform::TreeRemoval::removeAt(folder.get(), name);
        leftovers.freed += removal.bytesFreed;
        if (!removal.isComplete()) {
            // Worth telling only while it takes space; an empty folder that stays is not.
            const std::string path = platform::childPath(destination, name);
            if (const std::int64_t bytes = model::FileSizer::measure(path).allocated; bytes > 0) {
                leftovers.stuck.push_back({path, bytes});
            }
        }
    }
    return leftovers;
}

std::optional<std::string> keep(const std::string& path,
                                const MovePlacement::ExclusiveRename& rename) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = path.substr(0, slash == 0 ? 1 : slash);
    std::string digits = path.substr(slash + 1);
    digits =
        digits.starts_with(kPrefix) ? digits.substr(kPrefix.size()) : platform::randomHexDigits(8);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string kept = platform::childPath(folder, std::string(kKeptPrefix) + digits);
        const auto placement = MovePlacement::placeWithoutReplacing(path, kept, rename, {});
        if (std::holds_alternative<MovePlacement::Placed>(placement)) {
            return kept;
        }
        if (std::holds_alternative<MovePlacement::Failed>(placement)) {
            return std::nullopt;
        }
        digits = platform::randomHexDigits(8);
    }
    return std::nullopt;
}

platform::TreeRemoval::Result remove(const std::string& path) {
    return platform::TreeRemoval::remove(path);
}

} // namespace tarvik::services::MoveWorkFolder
