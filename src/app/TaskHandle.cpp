#include "app/TaskHandle.h"

#include "platform/ThreadBudget.h"

#include <memory>
#include <utility>

namespace tarvik::app {

TaskHandle::~TaskHandle() {
    requestStop();
    join();
}

bool TaskHandle::start(std::function<void(std::stop_token)> work) {
    std::jthread thread;
    if (!platform::ThreadBudget::tryStart(
            thread, [work = std::move(work), stop = m_stop.get_token()]() mutable {
                work(stop);
                // Whatever the work holds goes here, on its own thread, not wherever the last
                // reference to the thread's callable happens to be dropped.
                work = nullptr;
            })) {
        return false;
    }
    m_threads.push_back(std::move(thread));
    return true;
}

void TaskHandle::startOrRun(std::function<void(std::stop_token)> work) {
    auto shared = std::make_shared<std::function<void(std::stop_token)>>(std::move(work));
    if (!start([shared](std::stop_token stop) { (*shared)(stop); })) {
        (*shared)(m_stop.get_token());
    }
}

void TaskHandle::join() {
    for (std::jthread& thread : m_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    m_threads.clear();
}

} // namespace tarvik::app
