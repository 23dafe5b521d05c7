#pragma once
// Running the user's git, read-only: no shell, no hooks, no file-system monitor, no filter
// driver, no network and no optional locks, so that a repository's own configuration can never
// run a program, reach the network or change the repository while a scan asks it something.

#include "model/ProcessRunner.h"
#include "platform/ToolPaths.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners {

class Git {
public:
    // The first executable regular file among the tool table's "git" candidates, in order;
    // nothing when git is installed in none of them.
    static std::optional<Git> find(const platform::ToolPaths& tools);

    // git at this absolute path (tests pass a fake or a chosen git).
    explicit Git(std::string executable);

    const std::string& executable() const { return m_executable; }

    // Whether a run of this git (or of a copy of it) couldn't start for want of descriptors,
    // processes or memory: what it would have said is unknown, not "nothing".
    bool wasShortOfResources() const { return m_wasShort->load(); }

    // Runs git with safetyArguments() first, then arguments unchanged, in the process runner's
    // cleaned environment plus safetyEnvironment(). A non-zero status, a time-out or a stop is an
    // Output; only a git that can't be started is a Failure. Filter drivers are not switched off
    // here: a command that may read the content of tracked files (status, ls-files --modified,
    // diff) must pass filtersOff() before its other arguments.
    model::ProcessRunner::Result run(const std::vector<std::string>& arguments,
                                     std::chrono::milliseconds timeout,
                                     std::stop_token stop = {}) const;

    // "-c core.fsmonitor=false -c core.hooksPath=/dev/null -c protocol.allow=never" and the
    // other switches that keep every command read-only and local.
    static const std::vector<std::string>& safetyArguments();
    // GIT_OPTIONAL_LOCKS=0, GIT_TERMINAL_PROMPT=0 and the like.
    static const std::map<std::string, std::string>& safetyEnvironment();

    // The "-c" arguments that switch off every filter driver (clean, smudge, process, required)
    // that git would apply in the working folder, to pass before a command that may read file
    // contents (status). Empty when none is configured; nothing when git couldn't tell (start
    // failure, time-out, unexpected status) or a driver name can't be passed safely.
    std::optional<std::vector<std::string>> filtersOff(const std::string& workingFolder,
                                                       std::stop_token stop = {}) const;

    // The "-c" arguments of filtersOff() from the output of "git config --name-only
    // --get-regexp" over the filter keys; nothing when a driver name can't be passed safely.
    static std::optional<std::vector<std::string>> filterSwitches(std::string_view configOutput);

    // How many files git tracks at name inside folder ("ls-files -z -- name" run in folder, 30
    // seconds); 0 when git fails, exits non-zero or times out.
    std::int64_t trackedFiles(const std::string& folder, const std::string& name,
                              std::stop_token stop = {}) const;

    // How many files git tracks at each of paths (relative to folder), from one "ls-files -z"
    // run in folder over all of them taken literally (30 seconds); all 0 when git fails, exits
    // non-zero or times out, all -1 when it couldn't start for want of resources.
    std::vector<std::int64_t> trackedFiles(const std::string& folder,
                                           const std::vector<std::string>& paths,
                                           std::stop_token stop = {}) const;

    // For each of paths, the names in "ls-files -z" output that are that path or lie below it.
    static std::vector<std::int64_t> countsBelow(std::string_view output,
                                                 const std::vector<std::string>& paths);

    // The git folder of a working copy: folder + "/.git" when that is a folder; otherwise the
    // path that its ".git" file names on a "gitdir: " line (relative paths joined to folder),
    // read with the bounded, non-following, non-blocking open; folder + "/.git" when that file
    // can't be read or names none. Never runs git.
    static std::string gitFolder(const std::string& folder);
    // The git folder that the text of folder's ".git" file names, as gitFolder() reads it.
    static std::string gitFolderNamed(const std::string& folder, std::string_view dotGitText);

    // The number of non-empty NUL-separated names in the output of "ls-files -z".
    static std::int64_t nulSeparatedCount(std::string_view output);

    // The lines of a tool's output: the pieces between line breaks (LF, VT, FF, CR, CR LF as
    // one, U+0085, U+2028, U+2029), empty pieces dropped.
    static std::vector<std::string_view> lines(std::string_view text);

private:
    std::string m_executable;
    std::shared_ptr<std::atomic<bool>> m_wasShort = std::make_shared<std::atomic<bool>>(false);
};

} // namespace tarvik::scanners
