#pragma once
// One long job of the application (a scan, a rescan, a storage run, a measurement): the stop
// source its workers share, the threads it runs, and whether it has ended. Shared and compared by
// identity; the owner keeps it after the job ends until the next one replaces it.

#include <atomic>
#include <functional>
#include <stop_token>
#include <thread>
#include <vector>

namespace tarvik::app {

class TaskHandle {
public:
    TaskHandle() = default;
    // Asks every thread to stop, then waits for them.
    ~TaskHandle();
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;

    // Runs work on a new thread of this task with the task's stop token. Main thread only. False
    // when the system can't start a thread: work was not run.
    [[nodiscard]] bool start(std::function<void(std::stop_token)> work);
    // start, or when no thread can be had, work run on the calling thread before this returns:
    // slower, but every result the work posts still comes. Only for short work: long work on
    // the main thread would freeze the window, Stop included.
    void startOrRun(std::function<void(std::stop_token)> work);

    // Safe from any thread; stopping an ended task does nothing.
    void requestStop() noexcept { m_stop.request_stop(); }
    bool isStopRequested() const noexcept { return m_stop.stop_requested(); }
    std::stop_token stopToken() const noexcept { return m_stop.get_token(); }

    // Set by the owner on the main thread once the job's last step has run.
    void markDone() noexcept { m_done.store(true, std::memory_order_release); }
    bool isDone() const noexcept { return m_done.load(std::memory_order_acquire); }

    // Waits for every thread started so far. Main thread only; the owner calls it once each
    // worker has handed back its last result, so it only waits for the threads to exit.
    void join();

private:
    std::stop_source m_stop;
    std::vector<std::jthread> m_threads;
    std::atomic<bool> m_done{false};
};

} // namespace tarvik::app
