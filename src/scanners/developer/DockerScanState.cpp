#include "scanners/developer/DockerScanState.h"

namespace tarvik::scanners {

std::optional<std::string> DockerScanState::scannedHost() const {
    const std::lock_guard lock(m_hostLock);
    return m_host;
}

void DockerScanState::setScannedHost(std::optional<std::string> host) {
    const std::lock_guard lock(m_hostLock);
    m_host = std::move(host);
}

std::optional<DockerScanState::TimePoint> DockerScanState::scannedAt() const {
    const std::lock_guard lock(m_timeLock);
    return m_time;
}

void DockerScanState::setScannedAt(TimePoint time) {
    const std::lock_guard lock(m_timeLock);
    m_time = time;
}

} // namespace tarvik::scanners
