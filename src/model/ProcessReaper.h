#pragma once
// Ends the tools that were asked to stop and didn't: each gets SIGKILL a while after its
// SIGTERM. The owner joins it at exit, which ends at once whatever is still pending, so no
// tool outlives the application because its kill was still waiting.

#include "platform/UniqueFd.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvik::model {

class ProcessReaper {
public:
    static constexpr std::chrono::milliseconds kDefaultDelay{5000};

    explicit ProcessReaper(std::chrono::milliseconds delay = kDefaultDelay);
    // Ends what is pending and joins the thread.
    ~ProcessReaper();
    ProcessReaper(const ProcessReaper&) = delete;
    ProcessReaper& operator=(const ProcessReaper&) = delete;

    // Each handle (a pidfd) gets SIGKILL once the delay has passed, unless its process ended
    // before. A handle names one process for good, so a reused number is never hit. After
    // finish(), and when no thread can be started, they get it at once.
    void killLater(std::vector<platform::UniqueFd> processes);

    // Sends SIGKILL to every pending process now and stops the thread. Safe to call again.
    void finish();

    // Processes still waiting for their SIGKILL.
    std::size_t pendingCount() const;

private:
    struct Batch {
        std::chrono::steady_clock::time_point due;
        std::vector<platform::UniqueFd> processes;
    };

    void run();
    static void killAll(std::vector<platform::UniqueFd>& processes);

    const std::chrono::milliseconds m_delay;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_batches; // in due order: one delay for all
    bool m_isFinished = false;
    std::thread m_thread; // started with the first batch
};

} // namespace tarvik::model
