/*
 * Reports the estimated progress of a copy from a jthread that polls the destination's free bytes
 * every interval and passes the estimate to the callback until stop or destruction.
 */
#include "services/MoveProgress.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace tarvik::services {

MoveProgress::MoveProgress(std::string destination, std::int64_t start, std::int64_t total,
                           FreeBytes freeBytes, Callback callback,
                           std::chrono::milliseconds interval)
    : m_thread([destination = std::move(destination), start, total,
                freeBytes = std::move(freeBytes), callback = std::move(callback),
                interval](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          while (!stop.stop_requested()) {
              if (const auto now = freeBytes(destination)) {
                  // Free space can also grow (something else deleted files), hence the floor.
                  const std::int64_t copied =
                      std::clamp<std::int64_t>(start - *now, 0, std::max<std::int64_t>(total, 0));
                  callback(copied, total);
              }
              std::unique_lock lock(mutex);
              // The predicate is never true, so the wait ends only on the interval's timeout or on
              // a stop request, which wakes it at once.
              wake.wait_for(lock, stop, interval, [] { return false; });
          }
      }) {}

void MoveProgress::stop() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

} // namespace tarvik::services
