// Finding this user's trash folders and emptying them, for the Trash of Trash.h.

#include "platform/FolderReader.h"
#include "platform/Trash.h"
#include "platform/TreeRemoval.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stop_token>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform {

namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr const char* kStopped = "Emptying the Trash was stopped.";

std::string quoted(std::string_view text) {
    return "\u201C" + std::string(text) + "\u201D";
}

std::string joined(const std::string& folder, std::string_view name) {
    return (folder == "/" ? "" : folder) + "/" + std::string(name);
}

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// Mount points as /proc/self/mountinfo lists them (fifth field, octal escapes decoded).
std::vector<std::string> mountPoints() {
    std::vector<std::string> points;
    std::ifstream mountInfo("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mountInfo, line)) {
        std::size_t start = 0;
        for (int field = 0; field < 4 && start != std::string::npos; ++field) {
            start = line.find(' ', start);
            start = start == std::string::npos ? start : start + 1;
        }
        if (start == std::string::npos) {
            continue;
        }
        const std::string raw = line.substr(start, line.find(' ', start) - start);
        std::string decoded;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 3 < raw.size() && isOctal(raw[i + 1]) &&
                isOctal(raw[i + 2]) && isOctal(raw[i + 3])) {
                decoded += static_cast<char>(((raw[i + 1] - '0') << 6) | ((raw[i + 2] - '0') << 3) |
                                             (raw[i + 3] - '0'));
                i += 3;
            } else {
                decoded += raw[i];
            }
        }
        points.push_back(std::move(decoded));
    }
    return points;
}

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

void emptyFolder(const std::string& trash, std::vector<Problem>& problems,
                 const std::stop_token& stop) {
    UniqueFd root(::open(trash.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!root || ::fstat(root.get(), &status) != 0 || status.st_uid != ::geteuid()) {
        problems.push_back({trash, "The Trash folder changed while it was being emptied."});
        return;
    }
    const dev_t device = status.st_dev;
    std::vector<std::string> keptInfo;
    for (const char* part : {"files", "info", "expunged"}) {
        UniqueFd folder(
            ::openat(root.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder && errno == ENOENT) {
            continue;
        }
        if (!folder || ::fstat(folder.get(), &status) != 0 || status.st_dev != device ||
            status.st_uid != ::geteuid()) {
            problems.push_back({joined(trash, part), "It is not a folder of yours."});
            continue;
        }
        const bool isInfo = std::string_view(part) == "info";
        for (const auto& name : entryNames(folder.get())) {
            if (isInfo && std::find(keptInfo.begin(), keptInfo.end(), name) != keptInfo.end()) {
                continue;
            }
            // Once stopped, what is left stays, its restore information too; the information
            // of what went is still removed, which takes no time.
            if (!isInfo && stop.stop_requested()) {
                if (std::string_view(part) == "files") {
                    keptInfo.push_back(name + std::string(kInfoSuffix));
                }
                continue;
            }
            // Another file system mounted inside is not entered; our own read-only folders
            // are opened up first. A stop inside one large tree leaves the rest of it.
            TreeRemoval::Result removal = TreeRemoval::removeAt(folder.get(), name, stop);
            if (removal.problem) {
                problems.push_back({name, std::move(*removal.problem)});
            }
            if (!removal.isComplete() && std::string_view(part) == "files") {
                keptInfo.push_back(name + std::string(kInfoSuffix));
            }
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
    for (const auto& point : mountPoints()) {
        const bool underRoot =
            std::any_of(m_mountRoots.begin(), m_mountRoots.end(), [&](const std::string& root) {
                return !root.empty() && (point == root || point.starts_with(root + "/"));
            });
        if (!underRoot) {
            continue;
        }
        add(joined(point, ".Trash-" + uid));
        struct stat shared {};
        const std::string sharedTrash = joined(point, ".Trash");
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
