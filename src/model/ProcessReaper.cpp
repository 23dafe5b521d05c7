#include "model/ProcessReaper.h"

#include "platform/ProcessInfo.h"

#include <csignal>
#include <system_error>

namespace tarvik::model {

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
    for (const platform::UniqueFd& process : processes) {
        platform::ProcessInfo::signalThrough(process.get(), SIGKILL);
    }
    processes.clear();
}

} // namespace tarvik::model
