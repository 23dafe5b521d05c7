#pragma once
// What a Docker scan leaves for the removals that follow it: the local docker host it used and
// when it last reached a daemon. One object, made by its owner and shared with the scanner and
// the removal engine; both values sit under one lock, so a reader never sees the host of one
// scan with the time of another.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace tarvik::scanners {

class DockerScanState {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    struct Scan {
        // The "unix://" host of the last scan; empty from the moment a scan found docker until
        // it reached a daemon, and after a scan that reached none.
        std::optional<std::string> scannedHost;
        // When the last scan that reached a daemon confirmed it; never cleared again.
        std::optional<TimePoint> scannedAt;
        friend bool operator==(const Scan&, const Scan&) = default;
    };

    // Both values, as one moment left them.
    Scan lastScan() const;

    // A scan found docker and looks for its daemon: the host is forgotten, the time kept.
    void forgetHost();

    // A scan reached the daemon of host at time.
    void confirm(std::string host, TimePoint time);

private:
    mutable std::mutex m_lock;
    Scan m_scan;
};

} // namespace tarvik::scanners
