#pragma once
// Starting a program without a shell: signals at their defaults and none blocked, whatever this
// process set, no descriptor inherited beyond standard input, output and error, and (unless
// asked otherwise) no life beyond this process's.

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
    // included): the kernel kills it then. A new instance of the application outlives us.
    enum class Lifetime { endsWithThisProcess, outlivesThisProcess };
    Lifetime lifetime = Lifetime::endsWithThisProcess;
};

// The started process's number, or the system's error number when it could not be started
// (a missing or non-executable file counts: a failed exec is reported here, its child reaped).
struct Spawned {
    pid_t pid = 0;
    int error = 0;
};

Spawned spawnProcess(const SpawnRequest& request);

} // namespace tarvik::platform
