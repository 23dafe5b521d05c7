/*
 * Wraps the user's git executable so that every run starts with the safety switches and
 * environment, and answers the scanners' questions from its output. run is the single way to start
 * git; filtersOff, trackedFiles and the parsing helpers build on it and turn failures into nothing
 * or zero counts. The shared flag records runs that couldn't start for want of resources, and
 * every copy of a Git object sees the same flag. A caller must put filtersOff's arguments ahead of
 * any command that may read tracked file contents.
 */
#include "scanners/developer/Git.h"

#include "platform/SafeFile.h"

#include <algorithm>
#include <set>
#include <utility>

#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

using model::ProcessRunner::Output;
using model::ProcessRunner::Result;

constexpr std::chrono::seconds kConfigTimeout{20};
constexpr std::chrono::seconds kLsFilesTimeout{30};
// A ".git" file is one short line; anything larger is not git's.
constexpr std::size_t kGitFileCap = 64 * 1024;

// The output of a run that ended with one of the accepted statuses and did not time out.
const Output* accepted(const Result& result, std::initializer_list<std::int32_t> statuses) {
    // A failure to start git is not an Output, so it, a time-out or an unlisted status all give
    // null.
    const auto* output = std::get_if<Output>(&result);
    if (output == nullptr || output->timedOut ||
        std::find(statuses.begin(), statuses.end(), output->status) == statuses.end()) {
        return nullptr;
    }
    return output;
}

bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string_view trimmedSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The driver name of a key such as "filter.lfs.clean" (a driver name may hold dots); nothing
// when the key has fewer than three parts.
std::optional<std::string> driverName(std::string_view key) {
    // For "filter.a.b.clean" the first dot is at 6 and the last at 10, so the driver is "a.b";
    // "filter.clean" has one dot and gives nothing.
    const auto first = key.find('.');
    const auto last = key.rfind('.');
    if (first == std::string_view::npos || first == last) {
        return std::nullopt;
    }
    return std::string(key.substr(first + 1, last - first - 1));
}

} // namespace

std::optional<Git> Git::find(const platform::ToolPaths& tools) {
    auto path = model::ProcessRunner::firstExecutable(tools.candidates("git"));
    if (!path) {
        return std::nullopt;
    }
    return Git(std::move(*path));
}

Git::Git(std::string executable) : m_executable(std::move(executable)) {}

const std::vector<std::string>& Git::safetyArguments() {
    // Each of these is also settable by a repository's own configuration; "-c" wins over it.
    static const std::vector<std::string> arguments = {
        "-c",
        "core.fsmonitor=false", // a monitor is a program of the repository's choosing
        "-c",
        "core.hooksPath=/dev/null",
        "-c",
        "protocol.allow=never", // no transport at all, so no lazy fetch of a partial clone
        "--no-pager",
    };
    return arguments;
}

const std::map<std::string, std::string>& Git::safetyEnvironment() {
    static const std::map<std::string, std::string> environment = {
        {"GIT_OPTIONAL_LOCKS", "0"},  // status must not refresh and write the index
        {"GIT_TERMINAL_PROMPT", "0"}, // never wait for a password
        {"GIT_NO_LAZY_FETCH", "1"},   // newer gits: never fetch missing objects
        {"GIT_PAGER", "cat"},
    };
    return environment;
}

Result Git::run(const std::vector<std::string>& arguments, std::chrono::milliseconds timeout,
                std::stop_token stop) const {
    // The safety switches must come before the subcommand in arguments, because git reads "-c" and
    // "--no-pager" only ahead of it.
    std::vector<std::string> all = safetyArguments();
    all.insert(all.end(), arguments.begin(), arguments.end());
    Result result =
        model::ProcessRunner::run(m_executable, all, timeout, safetyEnvironment(), std::move(stop));
    // The flag is written through the shared pointer, which is how a const run can set it and how
    // copies of this object see the result.
    if (model::ProcessRunner::isShortage(result)) {
        *m_wasShort = true;
    }
    return result;
}

std::optional<std::vector<std::string>> Git::filtersOff(const std::string& workingFolder,
                                                        std::stop_token stop) const {
    const Result result = run({"-C", workingFolder, "config", "--name-only", "--get-regexp",
                               R"(^filter\..+\.(clean|smudge|process|required)$)"},
                              kConfigTimeout, std::move(stop));
    // Status 1 is git's answer when no key matches.
    const Output* output = accepted(result, {0, 1});
    if (output == nullptr) {
        return std::nullopt;
    }
    return filterSwitches(output->output);
}

std::optional<std::vector<std::string>> Git::filterSwitches(std::string_view configOutput) {
    std::set<std::string> drivers;
    // Each printed key names one driver; any key that gives no driver or whose driver holds "="
    // fails the whole answer rather than leaving one driver switched on.
    for (const std::string_view line : lines(configOutput)) {
        auto driver = driverName(line);
        if (!driver || driver->find('=') != std::string::npos) {
            return std::nullopt;
        }
        drivers.insert(std::move(*driver));
    }
    std::vector<std::string> arguments;
    // The set removes drivers named by several keys and sorts them; "filter.lfs.clean" and
    // "filter.lfs.smudge" give one driver and eight arguments, "-c" before each of its four
    // settings.
    for (const std::string& driver : drivers) {
        // Each driver's clean, smudge and process commands are set empty and its required flag to
        // false.
        for (const char* setting : {".clean=", ".smudge=", ".process=", ".required=false"}) {
            arguments.emplace_back("-c");
            arguments.push_back("filter." + driver + setting);
        }
    }
    return arguments;
}

std::int64_t Git::trackedFiles(const std::string& folder, const std::string& name,
                               std::stop_token stop) const {
    const Result result =
        run({"-C", folder, "ls-files", "-z", "--", name}, kLsFilesTimeout, std::move(stop));
    const Output* output = accepted(result, {0});
    if (output == nullptr) {
        // No distinction is made here between a failed run and a path git doesn't track: both
        // count 0.
        return 0;
    }
    return nulSeparatedCount(output->output);
}

std::vector<std::int64_t> Git::trackedFiles(const std::string& folder,
                                            const std::vector<std::string>& paths,
                                            std::stop_token stop) const {
    if (paths.empty()) {
        return {};
    }
    std::vector<std::string> arguments{"-C", folder, "ls-files", "-z", "--"};
    for (const std::string& path : paths) {
        // Literal: a folder name may hold characters that are patterns to git.
        arguments.push_back(":(literal)" + path);
    }
    const Result result = run(arguments, kLsFilesTimeout, std::move(stop));
    const Output* output = accepted(result, {0});
    if (output == nullptr) {
        // A shortage gives -1 for every path so callers can tell an unknown count from a real
        // zero.
        return std::vector<std::int64_t>(paths.size(),
                                         model::ProcessRunner::isShortage(result) ? -1 : 0);
    }
    return countsBelow(output->output, paths);
}

std::vector<std::int64_t> Git::countsBelow(std::string_view output,
                                           const std::vector<std::string>& paths) {
    std::vector<std::int64_t> counts(paths.size(), 0);
    std::string_view rest = output;
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        const std::string_view name = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (name.empty()) {
            continue;
        }
        for (std::size_t index = 0; index < paths.size(); ++index) {
            const std::string_view path = paths[index];
            // The name must equal the path or continue with "/": for "node_modules",
            // "node_modules/a" counts and "node_modules2/b" does not. A name counts once for every
            // path it lies under.
            if (name.starts_with(path) &&
                (name.size() == path.size() || name[path.size()] == '/')) {
                ++counts[index];
            }
        }
    }
    return counts;
}

std::int64_t Git::nulSeparatedCount(std::string_view output) {
    std::int64_t count = 0;
    std::string_view rest = output;
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        const std::string_view part = rest.substr(0, end);
        // Empty pieces, such as the one after a final NUL, aren't counted, so "a\0b\0" gives 2.
        count += part.empty() ? 0 : 1;
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return count;
}

std::string Git::gitFolder(const std::string& folder) {
    const std::string dotGit = folder + "/.git";
    // lstat is used, so a ".git" that is a link is not taken as a folder here and is read as a
    // file instead.
    if (isDirectory(dotGit)) {
        return dotGit;
    }
    const auto text = platform::readSmallFile(dotGit, kGitFileCap);
    // An unreadable ".git" falls back to folder + "/.git", the same answer as a plain working
    // copy.
    if (!text) {
        return dotGit;
    }
    return gitFolderNamed(folder, *text);
}

std::string Git::gitFolderNamed(const std::string& folder, std::string_view dotGitText) {
    const std::string dotGit = folder + "/.git";
    for (std::string_view rest = dotGitText; !rest.empty();) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        constexpr std::string_view kPrefix = "gitdir: ";
        // Only the first "gitdir: " line counts; other lines are skipped.
        if (line.substr(0, kPrefix.size()) != kPrefix) {
            continue;
        }
        const std::string_view named = trimmedSpacesAndTabs(line.substr(kPrefix.size()));
        if (!named.empty() && named.front() == '/') {
            return std::string(named);
        }
        // A relative path is joined to folder without normalising, so "../.git/worktrees/x" gives
        // folder + "/../.git/worktrees/x".
        return folder + "/" + std::string(named);
    }
    return dotGit;
}

std::vector<std::string_view> Git::lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    std::size_t index = 0;
    // Pushes the piece before a break only when it is non-empty, then moves past the break of the
    // given length, so "\n\n" gives no lines.
    auto cut = [&](std::size_t breakLength) {
        if (index > start) {
            result.push_back(text.substr(start, index - start));
        }
        index += breakLength;
        start = index;
    };
    while (index < text.size()) {
        const auto byte = static_cast<unsigned char>(text[index]);
        const std::string_view ahead = text.substr(index);
        // CR LF is checked before a lone CR so the pair is one break: "a\r\nb\rc" gives "a", "b"
        // and "c".
        if (byte == '\r' && ahead.substr(0, 2) == "\r\n") {
            cut(2);
        } else if (byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r') {
            cut(1);
        } else if (ahead.substr(0, 2) == "\xC2\x85") {
            cut(2);
        } else if (ahead.substr(0, 3) == "\xE2\x80\xA8" || ahead.substr(0, 3) == "\xE2\x80\xA9") {
            cut(3);
        } else {
            ++index;
        }
    }
    // The text after the last break is a line even without a break at its end.
    if (index > start) {
        result.push_back(text.substr(start, index - start));
    }
    return result;
}

} // namespace tarvik::scanners
