// Finding this user's trash folders and emptying them, for the Trash of Trash.h.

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
#include <cstring>
#include <optional>
#include <set>
#include <stop_token>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform {

namespace {

constexpr const char* kStopped = "Emptying the Trash was stopped.";

bool isOwnRealFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid();
}

struct Problem {
    std::string item; // the entry's name in the trash, or the trash folder
    std::string reason;
};

// The names in an open folder, read through a descriptor of its own so that the caller's
// descriptor keeps its position.
std::vector<std::string> entryNames(int folder) {
    return readFolderNamesAt(folder, ".", FolderReader::FinalLink::refuse).names;
}

// Whether the trash's files folder (-1 when it has none) holds no entry named item.
bool hasNoItem(int files, const std::string& item) {
    struct stat status {};
    if (files < 0) {
        return true;
    }
    return ::fstatat(files, item.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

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

enum class Orphan { ofRemovedItem, foundBefore };

// Removes an entry of the info folder whose item (if it names one) is gone before and after a
// lock on it, unless a move of ours holds that lock. Information found before the emptying began
// also stays while it is recent. An entry that can't be opened or locked now (the process is out
// of descriptors, say) stays for a later emptying.
void removeOrphan(int files, int info, const std::string& name, Orphan orphan,
                  std::vector<Problem>& problems, const std::stop_token& stop) {
    const std::optional<std::string> item = TrashInfoFile::itemOf(name);
    if (item && !hasNoItem(files, *item)) {
        return;
    }
    struct stat status {};
    if (::fstatat(info, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        // A folder or link someone put there: nothing writes restore information that way.
        TreeRemoval::Result removal = TreeRemoval::removeAt(info, name);
        if (removal.problem) {
            problems.push_back({name, std::move(*removal.problem)});
        }
        return;
    }
    EntryLock::Entry entry;
    if (EntryLock::lockAt(info, name, EntryLock::Kind::file, &entry, stop) !=
            EntryLock::Result::locked ||
        (item && !hasNoItem(files, *item)) ||
        (orphan == Orphan::foundBefore && isRecent(entry.status))) {
        return;
    }
    if (::unlinkat(info, name.c_str(), 0) != 0 && errno != ENOENT) {
        problems.push_back({name, std::strerror(errno)});
    }
}

std::optional<UniqueFd> openPart(int root, const std::string& trash, const char* part, dev_t device,
                                 std::vector<Problem>& problems) {
    UniqueFd folder(::openat(root, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!folder && errno == ENOENT) {
        return UniqueFd();
    }
    if (!folder || ::fstat(folder.get(), &status) != 0 || status.st_dev != device ||
        status.st_uid != ::geteuid()) {
        problems.push_back({childPath(trash, part), "It is not a folder of yours."});
        return std::nullopt;
    }
    return folder;
}

// Removes name and all it holds from folder unless stopped; whether it is gone.
bool removeEntry(int folder, const std::string& name, std::vector<Problem>& problems,
                 const std::stop_token& stop) {
    if (stop.stop_requested()) {
        return false;
    }
    // Another file system mounted inside is not entered; our own read-only folders are opened
    // up first. A stop inside one large tree leaves the rest of it.
    TreeRemoval::Result removal = TreeRemoval::removeAt(folder, name, stop);
    if (removal.problem) {
        problems.push_back({name, std::move(*removal.problem)});
    }
    return removal.isComplete();
}

// Items can be moved in while this runs, by us or by a file manager: only the restore
// information of what this emptying removed goes, and information that was there before it
// began for an item already gone. Information written right before its item moves in stays.
void emptyFolder(const std::string& trash, std::vector<Problem>& problems,
                 const std::stop_token& stop) {
    UniqueFd root(::open(trash.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!root || ::fstat(root.get(), &status) != 0 || status.st_uid != ::geteuid()) {
        problems.push_back({trash, "The Trash folder changed while it was being emptied."});
        return;
    }
    const dev_t device = status.st_dev;
    std::optional<UniqueFd> files = openPart(root.get(), trash, "files", device, problems);
    std::optional<UniqueFd> info = openPart(root.get(), trash, "info", device, problems);
    std::set<std::string> infoBefore;
    if (info && *info) {
        for (std::string& name : entryNames(info->get())) {
            infoBefore.insert(std::move(name));
        }
    }
    std::set<std::string> removed;
    if (files && *files) {
        for (const auto& name : entryNames(files->get())) {
            if (removeEntry(files->get(), name, problems, stop)) {
                removed.insert(name);
            }
        }
    }
    // Once stopped, what is left stays, its restore information too; the information of what
    // went is still removed, which takes no time.
    if (info && *info) {
        const int filesFd = files && *files ? files->get() : -1;
        for (const auto& name : entryNames(info->get())) {
            const std::optional<std::string> item = TrashInfoFile::itemOf(name);
            if (item && removed.contains(*item)) {
                removeOrphan(filesFd, info->get(), name, Orphan::ofRemovedItem, problems, stop);
            } else if (files && infoBefore.contains(name)) {
                removeOrphan(filesFd, info->get(), name, Orphan::foundBefore, problems, stop);
            }
        }
    }
    if (std::optional<UniqueFd> expunged =
            openPart(root.get(), trash, "expunged", device, problems);
        expunged && *expunged) {
        for (const auto& name : entryNames(expunged->get())) {
            removeEntry(expunged->get(), name, problems, stop);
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

std::optional<std::string> Trash::empty(std::stop_token stop) const {
    std::vector<Problem> problems;
    struct stat status {};
    if (!m_homeTrash.empty() && ::lstat(m_homeTrash.c_str(), &status) == 0 &&
        !isOwnRealFolder(m_homeTrash)) {
        problems.push_back(
            {m_homeTrash, S_ISLNK(status.st_mode)
                              ? "It is a symbolic link, so it was left alone."
                              : "It is not a folder of yours, so it was left alone."});
    }
    for (const auto& trash : folders()) {
        emptyFolder(trash, problems, stop);
    }
    if (stop.stop_requested()) {
        return std::string(kStopped);
    }
    if (problems.empty()) {
        return std::nullopt;
    }
    const Problem& first = problems.front();
    const std::string ending = first.reason.ends_with('.') ? "" : ".";
    if (problems.size() == 1) {
        return "Couldn't remove " + quoted(first.item) + " from the Trash: " + first.reason +
               ending;
    }
    return "Couldn't remove " + std::to_string(problems.size()) +
           " items from the Trash. The first, " + quoted(first.item) + ": " + first.reason + ending;
}

} // namespace tarvik::platform
