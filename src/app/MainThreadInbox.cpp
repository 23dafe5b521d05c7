#include "app/MainThreadInbox.h"

#include <utility>

namespace tarvik::app {

void MainThreadInbox::post(std::function<void()> operation) {
    {
        const std::lock_guard lock(m_mutex);
        m_operations.push_back(std::move(operation));
    }
    // By name: the call Qt queues holds nothing of ours, so it may end on either thread.
    QMetaObject::invokeMethod(this, "runNext", Qt::QueuedConnection);
}

void MainThreadInbox::runNext() {
    std::function<void()> operation;
    {
        const std::lock_guard lock(m_mutex);
        if (m_operations.empty()) {
            return;
        }
        operation = std::move(m_operations.front());
        m_operations.pop_front();
    }
    operation();
}

} // namespace tarvik::app
