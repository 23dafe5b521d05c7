#pragma once
// Counts what happens on other threads, for a test to wait until it happened so many times; the
// hang guard is the only limit of a wait.

#include "support/HangGuard.h"

#include <condition_variable>
#include <mutex>

namespace tarvik::testing {

class Occurrences {
public:
    void add() {
        {
            const std::lock_guard lock(m_mutex);
            ++m_count;
        }
        m_changed.notify_all();
    }

    int count() const {
        const std::lock_guard lock(m_mutex);
        return m_count;
    }

    // False when the count wasn't reached before the hang guard.
    bool waitFor(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kHangGuard, [&] { return m_count >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

} // namespace tarvik::testing
