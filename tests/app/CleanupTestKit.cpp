/*
 * Implements the fake removal engine and two item builders. Every member of FakeRemover takes the
 * one mutex, so a test thread can set outcomes, hold and release while the model's worker threads
 * call remove and anyUnchanged. Held removals block on the condition variable that release and
 * releaseOne notify.
 */
#include "CleanupTestKit.h"

#include "model/Removal.h"

#include <utility>

namespace tarvik::testing {

void FakeRemover::setOutcome(const std::string& id, services::Remover::Outcome outcome) {
    std::lock_guard lock(m_mutex);
    m_outcomes[id] = std::move(outcome);
}

void FakeRemover::setUnchanged(bool unchanged) {
    std::lock_guard lock(m_mutex);
    m_unchanged = unchanged;
}

void FakeRemover::hold() {
    std::lock_guard lock(m_mutex);
    m_held = true;
}

// Notifying after the lock scope has ended lets woken removals take the mutex at once; clearing
// the flag lets every waiting and later removal through.
void FakeRemover::release() {
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_released.notify_all();
}

// A pass is banked rather than tied to a waiter: called with no one waiting, it lets the next held
// removal through without blocking.
void FakeRemover::releaseOne() {
    {
        std::lock_guard lock(m_mutex);
        ++m_passes;
    }
    m_released.notify_all();
}

void FakeRemover::setScanFoldersOnOtherDisks(std::vector<std::string>) {
    std::lock_guard lock(m_mutex);
    ++m_shares;
}

bool FakeRemover::anyUnchanged(const std::vector<model::FileTarget>& targets, std::stop_token) {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> paths;
    for (const model::FileTarget& target : targets) {
        paths.push_back(target.path);
    }
    m_checked.push_back(std::move(paths));
    return !targets.empty() && m_unchanged;
}

services::Remover::Outcome FakeRemover::remove(const model::CleanupItem& item,
                                               std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    // The id is recorded before any hold, so removed() already lists an item that is still
    // waiting.
    m_removed.push_back(item.id);
    if (m_held) {
        ++m_waiting;
        // Returns once release clears the hold, a pass is banked, or a stop is requested; on a
        // stop the predicate may still be false.
        m_released.wait(lock, stop, [&] { return !m_held || m_passes > 0; });
        --m_waiting;
        // A pass is consumed only while still held, so passes left over after release() stay
        // banked.
        if (m_held && m_passes > 0) {
            --m_passes;
        }
        // Only a held removal notices a stop; an unheld one goes on to its outcome whatever the
        // token says.
        if (stop.stop_requested()) {
            m_sawStop = true;
            return services::Remover::Failed{"Stopped."};
        }
    }
    if (const auto found = m_outcomes.find(item.id); found != m_outcomes.end()) {
        return found->second;
    }
    if (std::holds_alternative<model::TrashRemoval>(item.removal)) {
        return services::Remover::MovedToTrash{};
    }
    return services::Remover::RemovedByTool{};
}

std::vector<std::string> FakeRemover::removed() const {
    std::lock_guard lock(m_mutex);
    return m_removed;
}

std::vector<std::vector<std::string>> FakeRemover::checked() const {
    std::lock_guard lock(m_mutex);
    return m_checked;
}

int FakeRemover::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

int FakeRemover::shares() const {
    std::lock_guard lock(m_mutex);
    return m_shares;
}

bool FakeRemover::sawStop() const {
    std::lock_guard lock(m_mutex);
    return m_sawStop;
}

model::CleanupItem dockerItem(const std::string& id, model::DockerOperation operation,
                              std::int64_t size) {
    model::CleanupItem item;
    item.id = id;
    item.category = model::CategoryID::docker;
    item.title = id;
    item.size = size;
    item.removal = model::DockerRemoval{std::move(operation)};
    return item;
}

model::CleanupItem simulatorItem(const std::string& id, std::int64_t size) {
    model::CleanupItem item;
    item.id = id;
    item.category = model::CategoryID::simulators;
    item.title = id;
    item.size = size;
    item.removal = model::SimulatorDevice{id, std::nullopt};
    return item;
}

} // namespace tarvik::testing
