#pragma once
// Facts about running processes that stopping a tool needs: who a process is (number and start
// time, so a reused number is never mistaken for the process seen before) and its descendants.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace tarvik::platform::ProcessInfo {

// One process as observed at one moment. The start time is in clock ticks since boot; two
// observations of one number with different start times are different processes.
struct Identity {
    pid_t pid = 0;
    std::uint64_t startTime = 0;
    friend bool operator==(const Identity&, const Identity&) = default;
};

// The start time (field 22) of a /proc/PID/stat line; the command name in parentheses may hold
// spaces and ")" itself, so fields are counted after the last ")". Nothing when malformed.
std::optional<std::uint64_t> parseStartTime(std::string_view statLine);

// The identity of pid now; nothing when it has ended or can't be read.
std::optional<Identity> identify(pid_t pid);

// Sends signal only when the process still has the recorded start time; false when it has
// ended, its number now belongs to another process, or kill fails.
bool signalIfSame(const Identity& identity, int signal);

// The direct children of pid, at most limit of them, in the order the system lists them.
std::vector<pid_t> children(pid_t pid, std::size_t limit = 4096);

// Every descendant of pid, each listed after all of its own descendants; pid itself is not
// included. A process that left its parent (a detached daemon) is not found.
std::vector<pid_t> descendants(pid_t pid);

// The processes of process group group, in the order the system lists them. The caller makes
// sure the number can't name another group meanwhile (its leader is our unreaped child).
std::vector<pid_t> groupMembers(pid_t group);

// A descriptor that becomes readable (poll) when the child pid has ended, without reaping it;
// -1 when the system offers none (the caller then checks from time to time). It is also the
// process's handle for signalThrough.
int openExitNotifier(pid_t pid);

// A handle (pidfd) on the process identity names, opened only while that very process still
// runs under its number; -1 when it ended, the number was reused or the system offers none.
int openHandle(const Identity& identity);

// Sends signal to the process behind handle, which can't be another process that reused its
// number; false when it has ended or the signal could not be sent.
bool signalThrough(int handle, int signal);

// The path of the program this process runs. When the file was replaced since it started (an
// update renamed a new one into place), the program now at that path; nothing when neither
// can be found.
std::optional<std::string> runningExecutable();

// The process number of this process's parent now. Once the parent has ended, this process
// belongs to another (init or a subreaper), so a number that was the parent's no longer matches.
pid_t parentProcess();

} // namespace tarvik::platform::ProcessInfo
