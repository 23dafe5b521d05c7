#pragma once
// The progress of a move to another disk, estimated from how much the destination's free space
// has shrunk since the copy began, reported about once a second from a thread of its own.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace tarvik::services {

class MoveProgress {
public:
    using Callback = std::function<void(std::int64_t copied, std::int64_t total)>;
    using FreeBytes = std::function<std::optional<std::int64_t>(const std::string& path)>;

    // Starts reporting at once: copied = start minus the free bytes now, kept within 0 and
    // total. A reading that fails is skipped.
    MoveProgress(std::string destination, std::int64_t start, std::int64_t total,
                 FreeBytes freeBytes, Callback callback, std::chrono::milliseconds interval);
    ~MoveProgress() { stop(); }
    MoveProgress(const MoveProgress&) = delete;
    MoveProgress& operator=(const MoveProgress&) = delete;

    // Ends the reports and waits for the thread: once it returns, the callback is not called
    // from here again, so a report made after it is the last one the caller sees.
    void stop();

private:
    std::jthread m_thread;
};

} // namespace tarvik::services
