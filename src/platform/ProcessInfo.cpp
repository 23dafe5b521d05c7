/*
 * Reads facts about processes from /proc text files. Stat lines are split into fields after their
 * last ")", and a process is identified by its number plus its start time, so later checks can
 * tell a reused number apart. Children come from each thread's "children" file when the kernel
 * provides them, or else from one pass over every process's stat line that builds a
 * parent-to-children map. descendants walks either source depth first and keeps a set of the
 * numbers already seen. Signals go either through kill after a fresh identity check or through a
 * pidfd handle that stays bound to one process.
 */
#include "platform/ProcessInfo.h"

#include "platform/DescriptorBudget.h"
#include "platform/FolderReader.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <map>
#include <set>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvik::platform::ProcessInfo {

namespace {

// Field numbers follow proc(5) counting: 22 is the start time, 4 the parent's number and 5 the
// process group. kChildLimit caps each parent's list of children.
constexpr std::size_t kStartTimeField = 22;
constexpr std::size_t kParentField = 4;
constexpr std::size_t kGroupField = 5;
constexpr std::size_t kChildLimit = 4096;

// The whole of a small /proc file; nothing when it can't be opened.
std::optional<std::string> readProcFile(const std::string& path) {
    UniqueFd fd(
        DescriptorBudget::patiently([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!fd) {
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    // Stops asking for more once at least 1 MiB (1U << 20) is held, so the text can end up to 4095
    // bytes past that bound.
    while (content.size() < (1U << 20)) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        // An interrupted read is retried; any other failure drops the whole content.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    return content;
}

template <typename Number> std::optional<Number> parseNumber(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12x", "" and out-of-range values give nothing.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Field `field` (counted from 1 as in proc(5)) of a stat line; fields 1 and 2 are not served.
std::optional<std::string_view> statField(std::string_view line, std::size_t field) {
    const std::size_t close = line.rfind(')');
    if (close == std::string_view::npos || field < 3) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(close + 1);
    // Fields 1 and 2, the number and the name in parentheses, end at that ")", so the first piece
    // after it is field 3. For field 4 the loop returns the second piece, the parent's number.
    std::size_t current = 2;
    while (true) {
        // Pieces are split on spaces and newlines; a line that ends before the asked field gives
        // nothing.
        const std::size_t start = rest.find_first_not_of(" \n");
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
        if (++current == field) {
            return rest.substr(0, end);
        }
        rest.remove_prefix(end);
    }
}

std::vector<pid_t> parsePidList(std::string_view text) {
    std::vector<pid_t> pids;
    while (!text.empty()) {
        const std::size_t start = text.find_first_not_of(" \n");
        if (start == std::string_view::npos) {
            break;
        }
        text.remove_prefix(start);
        const std::size_t end = std::min(text.find_first_of(" \n"), text.size());
        // Pieces that are not a positive number are skipped rather than ending the list.
        if (const auto pid = parseNumber<pid_t>(text.substr(0, end)); pid && *pid > 0) {
            pids.push_back(*pid);
        }
        text.remove_prefix(end);
    }
    return pids;
}

// The numeric entries of a /proc folder, in the order the folder lists them.
std::vector<pid_t> numericEntries(const std::string& folder) {
    std::vector<pid_t> numbers;
    FolderReader reader = FolderReader::open(folder, FolderReader::FinalLink::follow);
    while (const char* name = reader.nextName()) {
        // Names such as "self" fail to parse and are skipped, as are 0 and negative numbers.
        if (const auto number = parseNumber<pid_t>(name); number && *number > 0) {
            numbers.push_back(*number);
        }
    }
    return numbers;
}

// Kernels built without CONFIG_PROC_CHILDREN have no "children" files; the parent field of
// every process's stat line then gives the same answer.
bool hasChildrenFiles() {
    return ::access("/proc/thread-self/children", F_OK) == 0;
}

using ChildMap = std::map<pid_t, std::vector<pid_t>>;

ChildMap childrenFromStatLines() {
    ChildMap map;
    for (const pid_t pid : numericEntries("/proc")) {
        const auto line = readProcFile("/proc/" + std::to_string(pid) + "/stat");
        if (!line) {
            continue;
        }
        const auto parentText = statField(*line, kParentField);
        const auto parent = parentText ? parseNumber<pid_t>(*parentText) : std::nullopt;
        // A parent of 0, or a line whose field doesn't parse, adds nothing; children are appended
        // in the order /proc lists them.
        if (parent && *parent > 0) {
            map[*parent].push_back(pid);
        }
    }
    return map;
}

template <typename ListChildren>
void appendDescendants(pid_t pid, const ListChildren& listChildren, std::set<pid_t>& seen,
                       std::vector<pid_t>& out) {
    for (const pid_t child : listChildren(pid)) {
        // A number reused while we read could otherwise make a loop.
        if (!seen.insert(child).second) {
            continue;
        }
        // Depth first: a child's own descendants are added before the child itself. For 10 → 11 →
        // 12, descendants(10) gives [12, 11].
        appendDescendants(child, listChildren, seen, out);
        out.push_back(child);
    }
}

} // namespace

std::optional<std::uint64_t> parseStartTime(std::string_view statLine) {
    const auto field = statField(statLine, kStartTimeField);
    return field ? parseNumber<std::uint64_t>(*field) : std::nullopt;
}

std::optional<Identity> identify(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const auto line = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    if (!line) {
        return std::nullopt;
    }
    const auto startTime = parseStartTime(*line);
    if (!startTime) {
        return std::nullopt;
    }
    return Identity{pid, *startTime};
}

bool signalIfSame(const Identity& identity, int signal) {
    const auto now = identify(identity.pid);
    // The process is read afresh, and kill is sent only when both the number and the start time
    // match the recorded ones.
    if (!now || *now != identity) {
        return false;
    }
    return ::kill(identity.pid, signal) == 0;
}

std::vector<pid_t> children(pid_t pid, std::size_t limit) {
    std::vector<pid_t> result;
    if (pid <= 0) {
        return result;
    }
    // Without children files the whole of /proc is read to answer for one pid; a pid with no
    // children gets an empty list through the map's default entry.
    if (!hasChildrenFiles()) {
        ChildMap map = childrenFromStatLines();
        result = std::move(map[pid]);
    } else {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        // A thread's children file lists only the children that thread started, so every thread
        // under task is read and the lists are joined in thread order.
        for (const pid_t task : numericEntries(tasks)) {
            const auto list = readProcFile(tasks + "/" + std::to_string(task) + "/children");
            if (list) {
                const std::vector<pid_t> some = parsePidList(*list);
                result.insert(result.end(), some.begin(), some.end());
            }
        }
    }
    // The limit cuts the joined list, so the children of later threads are the ones dropped.
    if (result.size() > limit) {
        result.resize(limit);
    }
    return result;
}

std::vector<pid_t> descendants(pid_t pid) {
    std::vector<pid_t> out;
    // pid is in seen from the start, so a reused number equal to it is never listed as its own
    // descendant.
    std::set<pid_t> seen{pid};
    if (pid <= 0) {
        return out;
    }
    if (hasChildrenFiles()) {
        // Each parent here costs one read of each of its threads' children files, capped at
        // kChildLimit.
        appendDescendants(
            pid, [](pid_t parent) { return children(parent, kChildLimit); }, seen, out);
    } else {
        // One pass over /proc serves the whole tree.
        const ChildMap map = childrenFromStatLines();
        appendDescendants(
            pid,
            [&map](pid_t parent) {
                const auto found = map.find(parent);
                if (found == map.end()) {
                    return std::vector<pid_t>{};
                }
                // The found list is copied and capped at kChildLimit, the same cap children() is
                // given above.
                std::vector<pid_t> list = found->second;
                if (list.size() > kChildLimit) {
                    list.resize(kChildLimit);
                }
                return list;
            },
            seen, out);
    }
    return out;
}

std::vector<pid_t> groupMembers(pid_t group) {
    std::vector<pid_t> members;
    if (group <= 0) {
        return members;
    }
    for (const pid_t pid : numericEntries("/proc")) {
        const auto line = readProcFile("/proc/" + std::to_string(pid) + "/stat");
        // An unreadable or malformed stat line leaves a process out; a number that doesn't parse
        // never equals group.
        const auto field = line ? statField(*line, kGroupField) : std::nullopt;
        if (field && parseNumber<pid_t>(*field) == group) {
            members.push_back(pid);
        }
    }
    return members;
}

int openExitNotifier(pid_t pid) {
    // A pidfd (Linux 5.3), close-on-exec by definition. Called through syscall because
    // glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    // Any failure of the call comes back as -1, whatever its errno.
    return fd < 0 ? -1 : static_cast<int>(fd);
}

int openHandle(const Identity& identity) {
    // UniqueFd closes the handle on every failed check, and release() hands it to the caller only
    // when all checks pass. Signal 0 sends nothing; it only tests that the handle's process can
    // still be signalled.
    UniqueFd handle(openExitNotifier(identity.pid));
    // Opened first, checked second: a handle names one process for good, so when that process
    // still has the recorded start time afterwards, the handle is on the recorded process.
    if (!handle || identify(identity.pid) != identity || !signalThrough(handle.get(), 0)) {
        return -1;
    }
    return handle.release();
}

bool signalThrough(int handle, int signal) {
    // A negative handle gives false without calling the kernel.
    return handle >= 0 && ::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0) == 0;
}

std::optional<std::string> runningExecutable() {
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so the length marks the text. stat on /proc/self/exe
    // reaches the running file itself, even after it lost that name.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    struct stat running {};
    if (length <= 0 || ::stat("/proc/self/exe", &running) != 0) {
        return std::nullopt;
    }
    std::string path(buffer, static_cast<std::size_t>(length));
    struct stat onDisk {};
    // The named path is the answer only when it is the very file that runs, compared by device and
    // inode.
    if (::stat(path.c_str(), &onDisk) == 0 && onDisk.st_dev == running.st_dev &&
        onDisk.st_ino == running.st_ino) {
        return path;
    }
    // The kernel names a replaced program "<path> (deleted)"; the new one is at <path>.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
        // Any regular file at the shortened path is taken as the new program; a differing path
        // without the " (deleted)" ending gives nothing.
        if (::stat(path.c_str(), &onDisk) == 0 && S_ISREG(onDisk.st_mode)) {
            return path;
        }
    }
    return std::nullopt;
}

pid_t parentProcess() {
    return ::getppid();
}

} // namespace tarvik::platform::ProcessInfo
