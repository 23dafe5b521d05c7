/*
 * Every accessor takes the one mutex. Scanners on several threads can add entries and set the
 * folder while screens read a consistent copy.
 */
#include "model/ScanProgress.h"

#include <utility>

namespace tarvik::model {

void ScanProgress::addEntries(std::int64_t count) {
    std::lock_guard lock(m_mutex);
    m_snapshot.entries += count;
}

void ScanProgress::setFolder(std::string folder) {
    std::lock_guard lock(m_mutex);
    m_snapshot.currentFolder = std::move(folder);
}

ScanProgress::Snapshot ScanProgress::read() const {
    std::lock_guard lock(m_mutex);
    // The snapshot is returned by value, so the caller keeps it after the lock is released.
    return m_snapshot;
}

void ScanProgress::reset() {
    std::lock_guard lock(m_mutex);
    // Assigns a fresh Snapshot: zero entries and an empty folder.
    m_snapshot = Snapshot{};
}

} // namespace tarvik::model
