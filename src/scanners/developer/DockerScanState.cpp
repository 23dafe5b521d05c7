/*
 * Keeps the host and time of the last Docker scan under one mutex, so each accessor reads or
 * writes both values as a single unit.
 */
#include "scanners/developer/DockerScanState.h"

namespace tarvik::scanners {

DockerScanState::Scan DockerScanState::lastScan() const {
    const std::lock_guard lock(m_lock);
    return m_scan;
}

void DockerScanState::forgetHost() {
    const std::lock_guard lock(m_lock);
    m_scan.scannedHost.reset();
}

void DockerScanState::confirm(std::string host, TimePoint time) {
    const std::lock_guard lock(m_lock);
    m_scan.scannedHost = std::move(host);
    m_scan.scannedAt = time;
}

} // namespace tarvik::scanners
