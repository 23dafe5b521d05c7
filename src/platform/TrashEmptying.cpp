// Finding this user's trash folders and emptying them, for the Trash of Trash.h.

#include "platform/DescriptorBudget.h"
#include "platform/EntryLock.h"
#include "platform/FolderReader.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"
#include "platform/Trash.h"
#include "platform/TrashInfoFile.h"
#include "platform/TreeRemoval.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform {

namespace {

bool isOwnRealFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid();
}

struct Problem {
    std::string item = {}; // the entry's name in the trash, or the trash folder
    Trash::Left reason = Trash::Left::systemError;
    int error = 0;
    std::string mountPoint = {};
};

Trash::Left leftFor(TreeRemoval::Problem problem) {
    switch (problem) {
    case TreeRemoval::Problem::systemError:
        return Trash::Left::systemError;
    case TreeRemoval::Problem::changed:
        return Trash::Left::changed;
    case TreeRemoval::Problem::otherDisk:
        return Trash::Left::otherDisk;
    case TreeRemoval::Problem::mounted:
        return Trash::Left::mounted;
    case TreeRemoval::Problem::mountUnknown:
        return Trash::Left::mountUnknown;
    }
    return Trash::Left::systemError;
}

// What a removal of name left, as a problem of the emptying.
Problem problemOf(const std::string& name, const TreeRemoval::Result& removal) {
    return {.item = name,
            .reason = leftFor(*removal.problem),
            .error = removal.error,
            .mountPoint = removal.mountPoint};
}

// What an emptying ran into.
struct Emptying {
    std::vector<Problem> problems;
    // errno of the first part of a trash folder that couldn't be opened or listed in full.
    int unreadable = 0;

    void cantRead(int error) {
        if (unreadable == 0) {
            unreadable = error != 0 ? error : EIO;
        }
    }
};

// Restore information written this recently may be another program's whose item is still on
// its way: it stays for a later emptying.
constexpr auto kSettling = std::chrono::minutes(1);

bool isRecent(const struct stat& status) {
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(status.st_mtim.tv_sec) +
            std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    const auto age = std::chrono::system_clock::now() - written;
    return age < kSettling && age > -kSettling;
}

// The same file, unchanged: a name given to a new file (even one on a reused inode) or a changed
// file differs in its change time.
bool isSameUnchanged(const struct stat& before, const struct stat& now) {
    return before.st_dev == now.st_dev && before.st_ino == now.st_ino &&
           before.st_size == now.st_size && before.st_mtim.tv_sec == now.st_mtim.tv_sec &&
           before.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
           before.st_ctim.tv_sec == now.st_ctim.tv_sec &&
           before.st_ctim.tv_nsec == now.st_ctim.tv_nsec;
}

// Removes an entry of the info folder whose item (if it names one) is gone before and after a
// lock on it, unless a move of ours holds that lock. Information written in the last minute stays
// (its item may be on its way, after another emptying took the one before it), unless it is the
// very information read, unchanged, before this emptying removed its item (readBefore). An entry
// that can't be opened or locked now (the process is out of descriptors, say) stays for a later
// emptying.
void removeOrphan(int files, int info, const std::string& name, const struct stat* readBefore,
                  std::vector<Problem>& problems, const std::stop_token& stop) {
    const std::optional<std::string> item = TrashInfoFile::itemOf(name);
    if (item && !TrashInfoFile::hasNoItem(files, *item)) {
        return;
    }
    struct stat status {};
    if (::fstatat(info, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        // A folder or link someone put there: nothing writes restore information that way.
        const TreeRemoval::Result removal = TreeRemoval::removeAt(info, name);
        if (removal.problem) {
            problems.push_back(problemOf(name, removal));
        }
        return;
    }
    EntryLock::Entry entry;
    if (EntryLock::lockAt(info, name, EntryLock::Kind::file, &entry, stop) !=
            EntryLock::Result::locked ||
        (item && !TrashInfoFile::hasNoItem(files, *item))) {
        return;
    }
    if (isRecent(entry.status) &&
        (readBefore == nullptr || !isSameUnchanged(*readBefore, entry.status))) {
        return;
    }
    if (::unlinkat(info, name.c_str(), 0) != 0 && errno != ENOENT) {
        const int error = errno;
        problems.push_back({.item = name, .reason = Trash::Left::systemError, .error = error});
    }
}

// Opens a part of a trash folder for listing: an empty descriptor when it doesn't exist, nothing
// (with the problem noted) when it can't be opened. Only a link, another kind of entry, a folder
// of someone else or of another disk is "not a folder of yours"; any other failure (out of
// descriptors once the wait for them is over, out of memory) is a trash that can't be read.
std::optional<UniqueFd> openPart(int root, const std::string& trash, const char* part, dev_t device,
                                 Emptying& emptying, const std::stop_token& stop) {
    UniqueFd folder(DescriptorBudget::patiently(
        [&] { return ::openat(root, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); },
        stop));
    struct stat status {};
    if (!folder) {
        const int error = errno;
        // Out of descriptors or memory, an open fails before the name is looked up.
        if (error == ENOENT ||
            (::fstatat(root, part, &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)) {
            return UniqueFd();
        }
        if (error == ELOOP || error == ENOTDIR) {
            emptying.problems.push_back(
                {.item = childPath(trash, part), .reason = Trash::Left::notOwnFolder});
        } else {
            emptying.cantRead(error);
        }
        return std::nullopt;
    }
    if (::fstat(folder.get(), &status) != 0) {
        emptying.cantRead(errno);
        return std::nullopt;
    }
    if (status.st_dev != device || status.st_uid != ::geteuid()) {
        emptying.problems.push_back(
            {.item = childPath(trash, part), .reason = Trash::Left::notOwnFolder});
        return std::nullopt;
    }
    return folder;
}

// The names in an open part, read through a descriptor of its own so that the part's descriptor
// keeps its position; nothing when they can't be read in full (noted). Names read before a
// listing broke off are still given: each is there.
std::vector<std::string> entryNames(int folder, Emptying& emptying, const std::stop_token& stop,
                                    bool* isWhole = nullptr) {
    FolderNames listing = readFolderNamesAt(folder, ".", FolderReader::FinalLink::refuse, stop);
    if (!listing.isWhole) {
        emptying.cantRead(listing.openError != 0 ? listing.openError : listing.readError);
    }
    if (isWhole != nullptr) {
        *isWhole = listing.isWhole;
    }
    return std::move(listing.names);
}

// Removes name and all it holds from folder unless stopped; whether it is gone.
bool removeEntry(int folder, const std::string& name, std::vector<Problem>& problems,
                 const std::stop_token& stop) {
    if (stop.stop_requested()) {
        return false;
    }
    // Another file system mounted inside is not entered; our own read-only folders are opened
    // up first. A stop inside one large tree leaves the rest of it.
    const TreeRemoval::Result removal = TreeRemoval::removeAt(folder, name, stop);
    if (removal.problem) {
        problems.push_back(problemOf(name, removal));
    }
    return removal.isComplete();
}

// Removes the items of a trash folder and, by name, the restore information of each that went.
// The restore information is listed first: information whose item was gone before the emptying
// began goes too. When it can't be listed, no item of this trash goes, as whether each one's
// information can go can't be told.
void emptyItems(int root, const std::string& trash, dev_t device, Emptying& emptying,
                const std::stop_token& stop) {
    std::optional<UniqueFd> info = openPart(root, trash, "info", device, emptying, stop);
    std::set<std::string> infoBefore;
    if (!info) {
        return;
    }
    if (*info) {
        bool isWhole = false;
        for (std::string& name : entryNames(info->get(), emptying, stop, &isWhole)) {
            infoBefore.insert(std::move(name));
        }
        if (!isWhole) {
            return;
        }
    }
    std::optional<UniqueFd> files = openPart(root, trash, "files", device, emptying, stop);
    // Each item that went, with its restore information as it was looked at right before.
    std::map<std::string, std::optional<struct stat>> removed;
    if (files && *files) {
        for (const auto& name : entryNames(files->get(), emptying, stop)) {
            std::optional<struct stat> before;
            struct stat status {};
            const std::string infoName = name + std::string(TrashInfoFile::kInfoSuffix);
            if (*info &&
                ::fstatat(info->get(), infoName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
                before = status;
            }
            if (removeEntry(files->get(), name, emptying.problems, stop)) {
                removed.emplace(name, before);
            }
        }
    }
    if (!*info) {
        return;
    }
    // Once stopped, what is left stays, its restore information too; the information of what
    // went is still removed, which takes no time.
    const int filesFd = files && *files ? files->get() : -1;
    for (const auto& [item, before] : removed) {
        removeOrphan(filesFd, info->get(), item + std::string(TrashInfoFile::kInfoSuffix),
                     before ? &*before : nullptr, emptying.problems, stop);
    }
    if (!files) {
        return;
    }
    for (const std::string& name : infoBefore) {
        const std::optional<std::string> item = TrashInfoFile::itemOf(name);
        if (!item || !removed.contains(*item)) {
            removeOrphan(filesFd, info->get(), name, nullptr, emptying.problems, stop);
        }
    }
}

// Items can be moved in while this runs, by us or by a file manager: only the restore
// information of what this emptying removed goes, and information that was there before it
// began for an item already gone. Information written right before its item moves in stays.
void emptyFolder(const std::string& trash, Emptying& emptying, const std::stop_token& stop) {
    UniqueFd root(::open(trash.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!root || ::fstat(root.get(), &status) != 0 || status.st_uid != ::geteuid()) {
        emptying.problems.push_back({.item = trash, .reason = Trash::Left::folderChanged});
        return;
    }
    const dev_t device = status.st_dev;
    emptyItems(root.get(), trash, device, emptying, stop);
    if (std::optional<UniqueFd> expunged =
            openPart(root.get(), trash, "expunged", device, emptying, stop);
        expunged && *expunged) {
        for (const auto& name : entryNames(expunged->get(), emptying, stop)) {
            removeEntry(expunged->get(), name, emptying.problems, stop);
        }
    }
}

} // namespace

std::vector<std::string> Trash::folders() const {
    std::vector<std::string> found;
    const auto add = [&found](const std::string& path) {
        if (std::find(found.begin(), found.end(), path) == found.end() && isOwnRealFolder(path)) {
            found.push_back(path);
        }
    };
    if (!m_homeTrash.empty()) {
        add(m_homeTrash);
    }
    const std::string uid = std::to_string(::getuid());
    for (const auto& point : MountTable::points()) {
        const bool underRoot =
            std::any_of(m_mountRoots.begin(), m_mountRoots.end(), [&](const std::string& root) {
                return !root.empty() && (point == root || point.starts_with(root + "/"));
            });
        if (!underRoot) {
            continue;
        }
        add(childPath(point, ".Trash-" + uid));
        struct stat shared {};
        const std::string sharedTrash = childPath(point, ".Trash");
        if (::lstat(sharedTrash.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
            (shared.st_mode & S_ISVTX) != 0) {
            add(sharedTrash + "/" + uid);
        }
    }
    return found;
}

std::optional<Trash::EmptyingFailure> Trash::emptyFolders(std::stop_token stop) const {
    Emptying emptying;
    std::vector<Problem>& problems = emptying.problems;
    struct stat status {};
    if (!m_homeTrash.empty()) {
        if (::lstat(m_homeTrash.c_str(), &status) != 0) {
            // Behind a folder that can't be searched the home trash may well hold items: not
            // seeing it is no empty Trash.
            if (errno != ENOENT && errno != ENOTDIR) {
                emptying.cantRead(errno);
            }
        } else if (!isOwnRealFolder(m_homeTrash)) {
            problems.push_back(
                {.item = m_homeTrash,
                 .reason = S_ISLNK(status.st_mode) ? Left::symbolicLink : Left::notOwnFolder});
        }
    }
    for (const auto& trash : folders()) {
        emptyFolder(trash, emptying, stop);
    }
    if (stop.stop_requested()) {
        return EmptyingFailure{.kind = EmptyingFailure::Kind::stopped};
    }
    // What couldn't be read wasn't even tried: that comes first.
    if (emptying.unreadable != 0) {
        return EmptyingFailure{.kind = EmptyingFailure::Kind::unreadable,
                               .error = emptying.unreadable};
    }
    if (problems.empty()) {
        return std::nullopt;
    }
    Problem& first = problems.front();
    return EmptyingFailure{.kind = EmptyingFailure::Kind::left,
                           .error = first.error,
                           .count = static_cast<std::int64_t>(problems.size()),
                           .item = std::move(first.item),
                           .reason = first.reason,
                           .mountPoint = std::move(first.mountPoint)};
}

} // namespace tarvik::platform
