#include "model/ProcessReaper.h"

#include "platform/ProcessInfo.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace tarvik::model {
namespace {

// The number of the process a handle refers to, while it hasn't been reaped (the kernel writes
// -1 for one that has); nothing for a handle that isn't a process handle.
std::optional<pid_t> runningPidOf(int handle) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(handle));
    std::string line;
    while (std::getline(info, line)) {
        if (line.rfind("Pid:", 0) == 0) {
            const long pid = std::strtol(line.c_str() + 4, nullptr, 10);
            return pid > 0 ? std::optional<pid_t>(static_cast<pid_t>(pid)) : std::nullopt;
        }
    }
    return std::nullopt;
}

// Handles on the descendants a process has now. A shell may start its command after the stop
// took its handles; once the shell is killed that command would be nobody's to end.
std::vector<platform::UniqueFd> lateDescendants(int handle) {
    std::vector<platform::UniqueFd> handles;
    const std::optional<pid_t> pid = runningPidOf(handle);
    if (!pid) {
        return handles;
    }
    std::vector<pid_t> found = platform::ProcessInfo::descendants(*pid);
    // Not reaped yet: the group it leads (if any) can't be another's.
    for (const pid_t member : platform::ProcessInfo::groupMembers(*pid)) {
        if (member != *pid && std::find(found.begin(), found.end(), member) == found.end()) {
            found.push_back(member);
        }
    }
    // Still running after the look: the number was still this process's, not a reused one.
    if (!platform::ProcessInfo::signalThrough(handle, 0)) {
        return handles;
    }
    for (const pid_t descendant : found) {
        if (const auto identity = platform::ProcessInfo::identify(descendant)) {
            if (platform::UniqueFd late(platform::ProcessInfo::openHandle(*identity)); late) {
                handles.push_back(std::move(late));
            }
        }
    }
    return handles;
}

} // namespace

ProcessReaper::ProcessReaper(std::chrono::milliseconds delay) : m_delay(delay) {}

ProcessReaper::~ProcessReaper() {
    finish();
}

void ProcessReaper::killLater(std::vector<platform::UniqueFd> processes) {
    if (processes.empty()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        if (!m_isFinished) {
            if (!m_thread.joinable()) {
                try {
                    m_thread = std::thread([this] { run(); });
                } catch (const std::system_error&) {
                    // Without a thread for the delay, end them now rather than never.
                }
            }
            if (m_thread.joinable()) {
                m_batches.push_back(
                    {std::chrono::steady_clock::now() + m_delay, std::move(processes)});
                m_changed.notify_all();
                return;
            }
        }
    }
    killAll(processes);
}

void ProcessReaper::finish() {
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        m_isFinished = true;
        thread = std::move(m_thread);
        m_changed.notify_all();
    }
    if (thread.joinable()) {
        thread.join();
    }
}

std::size_t ProcessReaper::pendingCount() const {
    std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    for (const Batch& batch : m_batches) {
        count += batch.processes.size();
    }
    return count;
}

void ProcessReaper::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_batches.empty()) {
            if (m_isFinished) {
                return;
            }
            m_changed.wait(lock);
            continue;
        }
        if (!m_isFinished && std::chrono::steady_clock::now() < m_batches.front().due) {
            m_changed.wait_until(lock, m_batches.front().due);
            continue;
        }
        // Due, or the owner is finishing: no delay left for anything pending.
        Batch batch = std::move(m_batches.front());
        m_batches.pop_front();
        lock.unlock();
        killAll(batch.processes);
        lock.lock();
    }
}

void ProcessReaper::killAll(std::vector<platform::UniqueFd>& processes) {
    std::vector<platform::UniqueFd> late;
    for (const platform::UniqueFd& process : processes) {
        for (platform::UniqueFd& handle : lateDescendants(process.get())) {
            late.push_back(std::move(handle));
        }
    }
    for (const platform::UniqueFd& process : processes) {
        platform::ProcessInfo::signalThrough(process.get(), SIGKILL);
    }
    for (const platform::UniqueFd& process : late) {
        platform::ProcessInfo::signalThrough(process.get(), SIGKILL);
    }
    processes.clear();
}

} // namespace tarvik::model
