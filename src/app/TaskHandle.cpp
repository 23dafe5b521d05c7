#include "app/TaskHandle.h"

#include <utility>

namespace tarvik::app {

TaskHandle::~TaskHandle() {
    requestStop();
    join();
}

void TaskHandle::start(std::function<void(std::stop_token)> work) {
    m_threads.emplace_back([work = std::move(work), stop = m_stop.get_token()] { work(stop); });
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
