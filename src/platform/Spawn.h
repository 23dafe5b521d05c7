#pragma once
// Starting a program without a shell: signals at their defaults and none blocked, whatever this
// process set, no descriptor inherited beyond standard input, output and error, and (unless
// asked otherwise) no life beyond this process's, for the program and whatever it starts.
//
// A start costs the same however much memory this process holds: the child shares this
// process's memory (clone with CLONE_VM | CLONE_VFORK, as posix_spawn does) and only makes
// system calls until its exec, instead of copying the page tables as fork would.
//
// How a tool that ends with this process really ends with it:
// - The tool itself gets SIGKILL from the kernel when this process ends in any way (its
//   parent-death signal; children are started on one thread that lives as long as the process,
//   since the kernel sends that signal when the starting thread ends).
// - The tool leads a process group of its own, so that everything it starts can be ended with
//   it: a stop or time-out of the process runner signals the whole group.
// - For an end this process can't notice (SIGKILL, a crash), a guard process (ToolGuard.h)
//   watches the groups: a small shell started once (exec'd, so it shares no memory with this
//   process) that waits for the end of a pipe whose write end only this process holds
//   (close-on-exec, never inherited by a tool), then kills every group listed in a table this
//   process keeps in a shared memory file. The child writes its group into the table before its
//   exec (the guard is never woken for it, so a start costs nothing more), and the runner clears
//   the line once the tool has ended, before reaping it, so that a group number is never reused
//   while the table still holds it.
// What remains: a process that leaves the tool's group (a daemon that calls setsid or setpgid)
// is not reached this way; nor is a process of the group that outlives the tool itself when
// this process is killed before the runner's SIGKILL reaches it (a stopped tool's group gets
// SIGTERM at once and SIGKILL from the reaper a few seconds later; a tool that ended on its own
// leaves its background children running, as a shell would). While the guard can't be started
// (no descriptors or processes to spare) tools run unguarded; each start tries again. A guard
// that went away (killed by a signal it doesn't ignore, such as SIGKILL) is replaced at the next
// start with a new table: the tools started before keep their lines in the old one, which no guard
// reads any more, so once this process is killed their groups live on (each tool itself still gets
// its death signal). Without /proc the guard starts as usual but can't open its table (it reads it
// through /proc/$$/fd/1) and ends without killing any group: every tool runs unguarded. After
// this process is killed, a tool whose group has emptied by itself is reaped by init before the
// guard acts: its number could then only name a new group after the kernel has handed out every
// other process number in between.

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tarvik::platform {

struct SpawnRequest {
    std::string executable;             // absolute path, run as it is
    std::vector<std::string> arguments; // argv, the program's own name first
    // NAME=value entries; nothing passes this process's environment on.
    std::optional<std::vector<std::string>> environment;
    // Descriptors that become standard input, output and error; -1 keeps this process's.
    int input = -1;
    int output = -1;
    int error = -1;
    // A session of its own: no terminal signals shared with this process.
    bool isNewSession = false;
    // A tool's work is of no use once this process is gone, however it ended (SIGKILL
    // included): it and its process group are ended then (see above). A new instance of the
    // application outlives us, in this process's group.
    enum class Lifetime { endsWithThisProcess, outlivesThisProcess };
    Lifetime lifetime = Lifetime::endsWithThisProcess;
};

// The started process's number, or the system's error number when it could not be started
// (a missing or non-executable file counts: a failed exec is reported here, its child reaped).
// A program that ends with this process leads a process group numbered as it is.
struct Spawned {
    pid_t pid = 0;
    int error = 0;
};

Spawned spawnProcess(const SpawnRequest& request);

// Sends signal to every process of the group a tool leads. Only while the tool is not yet
// reaped: until then its number can't name another group. False when none got it.
bool signalGroup(pid_t group, int signal);

// Tells the guard that the group of a tool that has ended needs no ending any more. Call it once
// the tool has ended and before reaping it.
void forgetGroup(pid_t group);

// For tests: while error is not 0, every start fails at once with it, as a system out of
// descriptors or processes (or a failed exec) makes it fail.
void failStartsWith(int error);

// For tests: the guard's process number, starting it when none runs; 0 when it can't be started.
pid_t guardProcess();

} // namespace tarvik::platform
