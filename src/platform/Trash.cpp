#include "platform/Trash.h"

#include "platform/EntryLock.h"
#include "platform/FileWriting.h"
#include "platform/FolderReader.h"
#include "platform/PathText.h"
#include "platform/RaceHooks.h"
#include "platform/TrashInfoFile.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform {

namespace {

constexpr int kNameAttempts = 10000;

using Failure = Trash::Failure;
using Kind = Trash::Failure::Kind;

Failure failure(Kind kind, int error, std::string folder = {}) {
    return Failure{.kind = kind, .error = error, .folder = std::move(folder)};
}

Failure refusedBy(std::string words) {
    return Failure{.kind = Kind::refused, .error = 0, .refusal = std::move(words)};
}

// Gone, or the entry couldn't be looked at.
Failure unseen(int error) {
    return failure(error == ENOENT ? Kind::gone : Kind::notLookedAt, error);
}

std::string uidText() {
    return std::to_string(::getuid());
}

// The device of path, or of its nearest existing ancestor.
std::optional<dev_t> deviceOfNearest(std::string path) {
    struct stat status {};
    while (!path.empty()) {
        if (::stat(path.c_str(), &status) == 0) {
            return status.st_dev;
        }
        if (path == "/") {
            break;
        }
        path = parentFolder(path);
    }
    return std::nullopt;
}

// The highest folder above (and including) folder that is still on device: the top of the
// file system as far as rename can reach.
std::string topOfFileSystem(std::string folder, dev_t device) {
    struct stat status {};
    while (folder != "/") {
        const std::string up = parentFolder(folder);
        if (::stat(up.c_str(), &status) != 0 || status.st_dev != device) {
            break;
        }
        folder = up;
    }
    return folder;
}

// Opens (creating it 0700 first when asked) the folder name inside parent, refusing a link,
// anything but a folder, a folder of another user and one on another device.
std::optional<UniqueFd> openOwnFolder(int parent, const std::string& name,
                                      const std::string& shownPath, dev_t device, bool create,
                                      Failure* why) {
    if (create && ::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        *why = failure(Kind::trashFolderNotCreated, error, shownPath);
        return std::nullopt;
    }
    UniqueFd fd(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!fd) {
        const int error = errno;
        const bool isLink = ::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISLNK(status.st_mode);
        *why = failure(isLink ? Kind::trashFolderIsLink : Kind::trashFolderNotOpened, error,
                       shownPath);
        return std::nullopt;
    }
    if (::fstat(fd.get(), &status) != 0) {
        const int error = errno;
        *why = failure(Kind::trashFolderUnreadable, error, shownPath);
        return std::nullopt;
    }
    if (status.st_uid != ::geteuid()) {
        *why = failure(Kind::trashFolderOfOtherUser, EPERM, shownPath);
        return std::nullopt;
    }
    if (status.st_dev != device) {
        *why = failure(Kind::trashFolderOnOtherDisk, EXDEV, shownPath);
        return std::nullopt;
    }
    return fd;
}

struct OpenTrash {
    std::string root; // the trash folder, for messages and the "already in it" test
    std::string base; // what a relative Path= in its .trashinfo files starts from
    bool absolutePaths = true;
    UniqueFd files;
    UniqueFd info;
};

std::optional<OpenTrash> openTrashAt(int parent, const std::string& parentPath,
                                     const std::string& name, dev_t device, Failure* why) {
    OpenTrash trash;
    trash.root = childPath(parentPath, name);
    auto root = openOwnFolder(parent, name, trash.root, device, true, why);
    if (!root) {
        return std::nullopt;
    }
    auto files = openOwnFolder(root->get(), "files", trash.root + "/files", device, true, why);
    auto info = files ? openOwnFolder(root->get(), "info", trash.root + "/info", device, true, why)
                      : std::nullopt;
    if (!info) {
        return std::nullopt;
    }
    trash.files = std::move(*files);
    trash.info = std::move(*info);
    return trash;
}

// "$topdir/.Trash/$uid" when "$topdir/.Trash" is a real folder with the sticky bit and our
// folder in it can be made; otherwise "$topdir/.Trash-$uid".
std::optional<OpenTrash> openTopTrash(const std::string& top, dev_t device, Failure* why) {
    UniqueFd topFd(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!topFd || ::fstat(topFd.get(), &status) != 0 || status.st_dev != device) {
        const int error = errno;
        *why = failure(Kind::diskTopNotOpened, error, top);
        return std::nullopt;
    }
    std::optional<OpenTrash> trash;
    if (::fstatat(topFd.get(), ".Trash", &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0) {
        UniqueFd shared(
            ::openat(topFd.get(), ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        Failure ignored;
        if (shared) {
            trash =
                openTrashAt(shared.get(), childPath(top, ".Trash"), uidText(), device, &ignored);
        }
    }
    if (!trash) {
        trash = openTrashAt(topFd.get(), top, ".Trash-" + uidText(), device, why);
    }
    if (trash) {
        trash->base = top;
        trash->absolutePaths = false;
    }
    return trash;
}

// Removes the restore information of items that never arrived because a move of ours was
// killed between writing it and the rename, and what such a move left while writing it.
// Nothing else is touched: another program's information, written right before its own
// rename, has no mark of ours. A stop ends it soon (also a wait for descriptors). False when it
// was stopped or couldn't list them all: some may be left.
bool removeUnfinishedInfo(const OpenTrash& trash, const std::stop_token& stop) {
    const auto listing =
        readFolderNamesAt(trash.info.get(), ".", FolderReader::FinalLink::refuse, stop);
    for (const std::string& name : listing.names) {
        if (stop.stop_requested()) {
            return false;
        }
        EntryLock::Entry entry;
        if (name.starts_with(TrashInfoFile::kPendingPrefix)) {
            // Locked from its creation by the move writing it: unlocked, it is a dead one's.
            if (EntryLock::lockAt(trash.info.get(), name, EntryLock::Kind::file, &entry, stop) ==
                    EntryLock::Result::locked &&
                entry.status.st_uid == ::geteuid()) {
                ::unlinkat(trash.info.get(), name.c_str(), 0);
            }
            continue;
        }
        const std::optional<std::string> item = TrashInfoFile::itemOf(name);
        if (!item || !TrashInfoFile::hasNoItem(trash.files.get(), *item)) {
            continue;
        }
        // Looked at again once locked: a move that finished meanwhile has its item there.
        if (EntryLock::lockAt(trash.info.get(), name, EntryLock::Kind::file, &entry, stop) ==
                EntryLock::Result::locked &&
            TrashInfoFile::isUnfinished(entry) &&
            TrashInfoFile::hasNoItem(trash.files.get(), *item)) {
            ::unlinkat(trash.info.get(), name.c_str(), 0);
        }
    }
    return listing.isWhole && !stop.stop_requested();
}

// The name in the trash for the attempt-th try: the name itself, then "stem.2.ext",
// "stem.3.ext", ...; shortened (at a character boundary) so that its .trashinfo fits NAME_MAX.
std::string candidateName(const std::string& name, int attempt) {
    std::string stem = name;
    std::string extension;
    const auto dot = name.find_last_of('.');
    if (attempt > 1 && dot != std::string::npos && dot > 0 && name.size() - dot <= 16) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    // Appended rather than concatenated: GCC's -O2 restrict check misreads "." + to_string.
    std::string number;
    if (attempt > 1) {
        number.append(".").append(std::to_string(attempt));
    }
    const std::size_t room =
        NAME_MAX - TrashInfoFile::kInfoSuffix.size() - number.size() - extension.size();
    if (stem.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        stem.resize(cut);
    }
    return stem + number + extension;
}

// After a rename into the trash: what arrived as candidate must pass arrived; otherwise it goes
// back to name in parent (never replacing what took that name meanwhile) and its restore
// information goes, or, when it can't go back, it stays in the trash with that information.
std::optional<Failure> checkArrival(const OpenTrash& trash, int parent, const std::string& name,
                                    const std::string& candidate, const std::string& infoName,
                                    const Trash::EntryCheck& arrived) {
    RaceHooks::afterLook(trash.files.get(), candidate.c_str());
    struct stat entry {};
    if (::fstatat(trash.files.get(), candidate.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        // Gone from the trash at once: nothing there to judge or put back.
        return failure(Kind::movedOut, errno);
    }
    auto refusal = arrived(entry);
    if (!refusal) {
        return std::nullopt;
    }
    Failure refused = refusedBy(std::move(*refusal));
    if (::renameat2(trash.files.get(), candidate.c_str(), parent, name.c_str(), RENAME_NOREPLACE) ==
        0) {
        ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        return refused;
    }
    refused.keptInTrashAs = trash.root + "/files/" + candidate;
    return refused;
}

// Writes the restore information first, then renames without replacing anything; a name taken
// in either folder moves on to the next name.
std::optional<Failure> moveInto(const OpenTrash& trash, int parent, const std::string& name,
                                const std::string& originalPath, const Trash::EntryCheck& check,
                                const Trash::EntryCheck& arrived) {
    std::string recorded = originalPath;
    if (!trash.absolutePaths && trash.base != "/") {
        recorded = originalPath.substr(trash.base.size() + 1);
    } else if (!trash.absolutePaths) {
        recorded = originalPath.substr(1);
    }
    const std::string text = TrashInfoFile::text(recorded);
    TrashInfoFile::Pending pending;
    // A pending file left unused (every name taken, a failure) goes with this move.
    const struct Discard {
        int folder;
        TrashInfoFile::Pending& pending;
        ~Discard() {
            if (pending.fd && !pending.pendingName.empty()) {
                ::unlinkat(folder, pending.pendingName.c_str(), 0);
            }
        }
    } discard{trash.info.get(), pending};
    bool withoutName = true;
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        const std::string candidate = candidateName(name, attempt);
        const std::string infoName = candidate + std::string(TrashInfoFile::kInfoSuffix);
        UniqueFd info;
        int written = 0;
        for (int tries = 0; tries < 4 && !info; ++tries) {
            if (!pending.fd && (written = TrashInfoFile::prepare(trash.info.get(), text,
                                                                 withoutName, &pending)) != 0) {
                break;
            }
            written = TrashInfoFile::publish(trash.info.get(), infoName, pending, &info);
            if (written == ENOENT) {
                pending = TrashInfoFile::Pending{};
                withoutName = false;
            } else if (written != 0) {
                break;
            }
        }
        if (written == EEXIST) {
            continue;
        }
        if (!info) {
            return failure(Kind::infoNotWritten, written, trash.root);
        }
        // The restore information is on disk before the item moves, so a crash can't leave
        // an item in the trash that nothing says how to restore.
        static_cast<void>(syncFolder(trash.info.get()));
        if (check) {
            struct stat entry {};
            std::optional<Failure> refused;
            if (::fstatat(parent, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
                refused = unseen(errno);
            } else if (auto refusal = check(entry)) {
                refused = refusedBy(std::move(*refusal));
            }
            if (refused) {
                ::unlinkat(trash.info.get(), infoName.c_str(), 0);
                return refused;
            }
        }
        RaceHooks::afterLook(parent, name.c_str());
        if (::renameat2(parent, name.c_str(), trash.files.get(), candidate.c_str(),
                        RENAME_NOREPLACE) == 0) {
            return arrived ? checkArrival(trash, parent, name, candidate, infoName, arrived)
                           : std::nullopt;
        }
        const int error = errno;
        ::unlinkat(trash.info.get(), infoName.c_str(), 0);
        if (error == EEXIST) {
            continue;
        }
        if (error == EXDEV) {
            return failure(Kind::needsCopy, error, trash.root);
        }
        if (error == ENOENT) {
            return failure(Kind::gone, error);
        }
        return failure(Kind::notMoved, error);
    }
    return failure(Kind::noFreeName, EEXIST, trash.root);
}

} // namespace

struct Trash::Opened {
    std::mutex mutex;
    std::set<std::pair<dev_t, ino_t>> infoFolders;
};

Trash::Trash(std::string home, std::string dataHome, std::vector<std::string> mountRoots)
    : m_home(std::move(home)), m_mountRoots(std::move(mountRoots)),
      m_opened(std::make_shared<Opened>()) {
    while (dataHome.size() > 1 && dataHome.back() == '/') {
        dataHome.pop_back();
    }
    if (!dataHome.empty() && dataHome.front() == '/' && dataHome != "/") {
        m_homeTrash = dataHome + "/Trash";
    }
}

Trash Trash::standard(const std::string& home, std::vector<std::string> mountRoots) {
    std::string dataHome;
    if (const char* fromEnvironment = std::getenv("XDG_DATA_HOME");
        fromEnvironment != nullptr && fromEnvironment[0] == '/') {
        dataHome = fromEnvironment;
    } else if (!home.empty() && home.front() == '/') {
        dataHome = home + "/.local/share";
    }
    return Trash(home, std::move(dataHome), std::move(mountRoots));
}

std::optional<Trash::Failure> Trash::trashItem(const std::string& path) const {
    if (!isPlainAbsolutePath(path)) {
        return failure(Kind::notPlainPath, EINVAL);
    }
    const std::string name = lastComponent(path);
    const std::string parentPath = parentFolder(path);
    // Only the folder that holds the item is trusted from here on: a link swapped in for it
    // later can't redirect the move.
    UniqueFd parent(::open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat folder {};
    if (!parent || ::fstat(parent.get(), &folder) != 0) {
        const int error = errno;
        return failure(error == ENOENT ? Kind::gone : Kind::folderNotOpened, error);
    }
    struct stat item {};
    if (::fstatat(parent.get(), name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
        return unseen(errno);
    }
    char resolved[PATH_MAX];
    struct stat check {};
    if (::realpath(parentPath.c_str(), resolved) == nullptr || ::stat(resolved, &check) != 0 ||
        check.st_dev != folder.st_dev || check.st_ino != folder.st_ino) {
        return failure(Kind::folderChanged, ENOENT);
    }
    return trashEntry(parent.get(), name, childPath(resolved, name));
}

std::optional<Trash::Failure> Trash::trashEntry(int parent, const std::string& name,
                                                const std::string& originalPath,
                                                const EntryCheck& check, const EntryCheck& arrived,
                                                const std::stop_token& stop) const {
    if (!isPlainAbsolutePath(originalPath) || lastComponent(originalPath) != name) {
        return failure(Kind::notPlainPath, EINVAL);
    }
    struct stat item {};
    struct stat folder {};
    if (::fstat(parent, &folder) != 0) {
        return failure(Kind::folderNotOpened, errno);
    }
    if (::fstatat(parent, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
        return unseen(errno);
    }
    if (S_ISDIR(item.st_mode) && item.st_dev != folder.st_dev) {
        return failure(Kind::mountedDisk, EBUSY);
    }
    const std::string parentPath = parentFolder(originalPath);

    Failure why;
    std::optional<OpenTrash> trash;
    if (!m_homeTrash.empty() && deviceOfNearest(m_homeTrash) == item.st_dev) {
        const std::string dataHome = parentFolder(m_homeTrash);
        UniqueFd dataFd;
        if (makeFolders(dataHome)) {
            dataFd.reset(::open(dataHome.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        if (!dataFd) {
            const int error = errno;
            return failure(Kind::dataFolderNotOpened, error, dataHome);
        }
        trash = openTrashAt(dataFd.get(), dataHome, "Trash", item.st_dev, &why);
    } else {
        trash = openTopTrash(topOfFileSystem(parentPath, item.st_dev), item.st_dev, &why);
    }
    if (!trash) {
        return why;
    }
    char trashResolved[PATH_MAX];
    const std::string trashRoot =
        ::realpath(trash->root.c_str(), trashResolved) != nullptr ? trashResolved : trash->root;
    if (originalPath == trashRoot || originalPath.starts_with(trashRoot + "/")) {
        return failure(Kind::alreadyInTrash, EINVAL);
    }
    if (trashRoot.starts_with(originalPath + "/")) {
        return failure(Kind::holdsTrash, EINVAL);
    }
    struct stat infoFolder {};
    if (::fstat(trash->info.get(), &infoFolder) == 0) {
        bool isFirstOpening = false;
        {
            const std::lock_guard lock(m_opened->mutex);
            isFirstOpening =
                m_opened->infoFolders.emplace(infoFolder.st_dev, infoFolder.st_ino).second;
        }
        if (isFirstOpening && !removeUnfinishedInfo(*trash, stop)) {
            // Cut short: a later opening finishes it.
            const std::lock_guard lock(m_opened->mutex);
            m_opened->infoFolders.erase({infoFolder.st_dev, infoFolder.st_ino});
        }
    }
    return moveInto(*trash, parent, name, originalPath, check, arrived);
}

} // namespace tarvik::platform
