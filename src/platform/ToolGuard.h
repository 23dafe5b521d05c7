#pragma once
// The tool guard: a small shell that outlives this process to end the process groups of the tools
// this process started, and the table of those groups kept for it in shared memory. Used by
// Spawn.cpp only; Spawn.h says what the guard covers and what it doesn't.

#include "platform/ChildPlan.h"
#include "platform/Spawn.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace tarvik::platform {

// The guard process of this process and the table it reads, started on first need and again
// after it went away. A start costs it nothing: the child writes its group into a line of the
// table (shared memory), and the guard is never woken before this process ends.
class ToolGuard {
public:
    // Starts a child the way tools are started (on the spawner's thread) and returns once its
    // exec worked or failed: how the guard gets itself started.
    using Launch = std::function<Spawned(ChildPlan&)>;

    explicit ToolGuard(Launch launch) : m_launch(std::move(launch)) {}

    // A free line of the table for the next start, starting a guard when none runs; null when
    // none can be started or the table is full. The caller holds mutex() until started().
    char* slotForStart();

    // The child that was given slot runs as pid (0 when it didn't start).
    void started(char* slot, pid_t pid);

    void forget(pid_t group);

    std::mutex& mutex() { return m_mutex; }
    pid_t pid() const { return m_pid; }

    // In a process forked from this one: the parent's end of the guard's input, which must not
    // keep its guard from seeing the parent's end.
    void abandon();

private:
    bool isRunning();
    bool start();

    Launch m_launch;
    std::mutex m_mutex;
    UniqueFd m_end; // the write end of the guard's input, never written
    pid_t m_pid = 0;
    char* m_table = nullptr;
    std::vector<std::size_t> m_free; // free lines, the next one last
    std::map<pid_t, std::size_t> m_slots;
};

} // namespace tarvik::platform
