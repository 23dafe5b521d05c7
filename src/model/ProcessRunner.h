#pragma once
// Runs one installed command-line tool without a shell: nothing on standard input, both output
// streams collected, a cleaned environment, a time-out, and a stop that ends the tool together
// with every process it started.

#include "model/ProcessReaper.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace tarvik::model::ProcessRunner {

// The reaper of every run that is given none. The application finishes it when it quits, so
// that no stopped tool outlives it.
ProcessReaper& defaultReaper();

// Each output stream is kept up to this many bytes; the rest is read and dropped.
inline constexpr std::size_t kOutputLimit = 64 * 1024 * 1024;

struct Output {
    // The exit status, or the number of the signal that ended the tool (see signalled).
    std::int32_t status = 0;
    std::string output;      // standard output, UTF-8 with invalid bytes as U+FFFD
    std::string errorOutput; // standard error, the same way
    bool timedOut = false;   // the time-out fired while the tool ran and the runner stopped it
    bool signalled = false;  // a signal ended the tool: status is its number, not an exit status

    // One line for the user: the time-out text, else the trimmed error output, else the trimmed
    // output (each cut to 300 user-perceived characters), else "Exit code N" or, when a signal
    // ended the tool, "Ended by signal N".
    std::string errorMessage() const;

    friend bool operator==(const Output&, const Output&) = default;
};

// The tool could not be started. reason is the system's description ("No such file or
// directory"); other callers may carry a text of their own. error is the system's error number,
// 0 when there is none.
struct Failure {
    std::string reason;
    int error = 0;
    const std::string& description() const { return reason; }
    // The system was short of descriptors, processes or memory: nothing is known about the tool
    // or what it would have answered, and a later try may work.
    bool isShortage() const;
    friend bool operator==(const Failure&, const Failure&) = default;
};

// A run ends in an Output (also for a non-zero status, a time-out or a stop) or, only when the
// tool could not be started, in a Failure.
using Result = std::variant<Output, Failure>;

// Whether the run couldn't start the tool for want of descriptors, processes or memory.
bool isShortage(const Result& result);

// Runs the tool at the absolute path executable with arguments passed unchanged. The environment
// is this process's, without variables beginning "DYLD_", "LD_", "GIT_" or "BUILDX_" and with a
// fixed PATH, merged with extraEnvironment (whose entries replace same names and are not
// filtered). The working folder is inherited.
//
// The tool runs in a process group of its own (see platform/Spawn.h for how it ends with this
// process). When timeout runs out while the tool runs, or stop is requested, the tool, its
// descendants and its group get SIGTERM (through process handles where the system has them);
// whichever of them still runs when the reaper's
// delay (five seconds) has passed, or when its owner finishes it, gets SIGKILL. A stop
// requested before the call starts nothing and gives the Output of a tool ended by SIGTERM.
// The call returns once the tool has ended and its output pipes have closed, or at most about
// two seconds after it ended (at once after a stop) with what was read by then. Blocks the
// calling thread throughout.
Result run(const std::string& executable, const std::vector<std::string>& arguments,
           std::chrono::milliseconds timeout,
           const std::map<std::string, std::string>& extraEnvironment, std::stop_token stop,
           ProcessReaper& reaper = defaultReaper());

// The first candidate that is an executable regular file (links followed), in list order.
std::optional<std::string> firstExecutable(const std::vector<std::string>& candidates);

// The environment every run starts from, built from entries (NAME=value, null-terminated) and the
// home folder. run() builds it once per process; exposed so its rules can be tested.
std::map<std::string, std::string> cleanedEnvironment(const char* const* entries,
                                                      const std::string& home);

} // namespace tarvik::model::ProcessRunner
