#pragma once
// Watching the processes a test starts: whether one still runs, and the pid a script wrote down.

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <sys/types.h>

namespace tarvik::testing {

// Alive and not a zombie waiting for its parent to reap it.
inline bool isRunning(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return false;
    }
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The pid a script writes to the file at path; nothing when none is there within a minute (a
// loaded machine may take seconds to start a shell; the limit only ends a test whose script
// never writes).
inline std::optional<pid_t> waitForPidFile(const std::string& path) {
    for (int attempt = 0; attempt < 6'000; ++attempt) {
        std::ifstream in(path);
        pid_t pid = 0;
        if (in >> pid && pid > 0) {
            return pid;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

} // namespace tarvik::testing
