#pragma once
// What a Docker scan leaves for the removals that follow it: the local docker host it used and
// when it last reached a daemon. One object, made by its owner and shared with the scanner and
// the removal engine; each value has its own lock, held only to copy it in or out.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace tarvik::scanners {

class DockerScanState {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // The "unix://" host of the last scan; empty from the moment a scan found docker until it
    // reached a daemon, and after a scan that reached none.
    std::optional<std::string> scannedHost() const;
    void setScannedHost(std::optional<std::string> host);

    // When the last scan that reached a daemon confirmed it; never cleared again.
    std::optional<TimePoint> scannedAt() const;
    void setScannedAt(TimePoint time);

private:
    mutable std::mutex m_hostLock;
    std::optional<std::string> m_host;
    mutable std::mutex m_timeLock;
    std::optional<TimePoint> m_time;
};

} // namespace tarvik::scanners
