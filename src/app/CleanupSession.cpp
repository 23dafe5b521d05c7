/*
 * Keeps the state of one cleanup for the interface. The setters store a value and emit its signal
 * only when it changed. record() folds each removal outcome into the counters and the failure
 * list. The item list is fixed at construction, so the queries always split and inspect the same
 * list in its own order.
 */
#include "app/CleanupSession.h"

#include <set>
#include <type_traits>
#include <utility>

namespace tarvik::app {

namespace {

// Shared by every setter. A value equal to the stored one emits nothing, so repeated sets stay
// silent. Otherwise the field is replaced first and then the member signal is emitted on session,
// so receivers read the new value.
template <typename T, typename Signal>
void assign(CleanupSession& session, T& field, T value, Signal signal) {
    if (field == value) {
        return;
    }
    field = std::move(value);
    Q_EMIT(session.*signal)();
}

// Docker removals, simulator devices and simulator runtimes are removed for good by their tools.
// Every other removal goes with the Trash items.
bool isPermanent(const model::Removal& removal) {
    return std::holds_alternative<model::DockerRemoval>(removal) ||
           std::holds_alternative<model::SimulatorDevice>(removal) ||
           std::holds_alternative<model::SimulatorRuntime>(removal);
}

} // namespace

CleanupSession::CleanupSession(std::vector<model::CleanupItem> items, QObject* parent)
    : QObject(parent), m_items(std::move(items)) {}

void CleanupSession::setPhase(Phase phase) {
    assign(*this, m_phase, phase, &CleanupSession::phaseChanged);
}

void CleanupSession::setCurrent(std::string title) {
    assign(*this, m_current, std::move(title), &CleanupSession::currentChanged);
}

void CleanupSession::setStopRequested(bool value) {
    assign(*this, m_stopRequested, value, &CleanupSession::stopRequestedChanged);
}

void CleanupSession::setStopped(bool value) {
    assign(*this, m_stopped, value, &CleanupSession::stoppedChanged);
}

void CleanupSession::setTrashEmptied(bool value) {
    assign(*this, m_trashEmptied, value, &CleanupSession::trashEmptiedChanged);
}

void CleanupSession::setFreeBefore(std::optional<std::int64_t> bytes) {
    assign(*this, m_freeBefore, bytes, &CleanupSession::freeBeforeChanged);
}

void CleanupSession::setFreeAfter(std::optional<std::int64_t> bytes) {
    assign(*this, m_freeAfter, bytes, &CleanupSession::freeAfterChanged);
}

void CleanupSession::record(const model::CleanupItem& item,
                            const services::Remover::Outcome& outcome) {
    // processed grows for every outcome, failures included, before the outcome is classified.
    ++m_processed;
    Q_EMIT processedChanged();
    if (std::holds_alternative<services::Remover::MovedToTrash>(outcome)) {
        m_movedToTrash += item.size;
        Q_EMIT movedToTrashChanged();
    } else if (std::holds_alternative<services::Remover::RemovedByTool>(outcome)) {
        m_removedByTools += item.size;
        Q_EMIT removedByToolsChanged();
        // A container removal, or an image removal that takes stopped containers with it, sets the
        // flag. assign emits only for the first such item.
        if (const auto* docker = std::get_if<model::DockerRemoval>(&item.removal)) {
            const auto* image = std::get_if<model::DockerImage>(&docker->operation);
            if (std::holds_alternative<model::DockerContainer>(docker->operation) ||
                (image && !image->stoppedContainers.empty())) {
                assign(*this, m_removedContainers, true, &CleanupSession::removedContainersChanged);
            }
        }
    } else {
        const auto& failed = std::get<services::Remover::Failed>(outcome);
        // Each failure gets a fresh id, so two failures with the same title and reason stay
        // distinct entries.
        m_failures.push_back(Failure{QUuid::createUuid(), item.title, failed.reason});
        Q_EMIT failuresChanged();
    }
}

std::vector<model::CleanupItem> CleanupSession::trashItems() const {
    std::vector<model::CleanupItem> items;
    for (const model::CleanupItem& item : m_items) {
        if (!isPermanent(item.removal)) {
            items.push_back(item);
        }
    }
    return items;
}

std::vector<model::CleanupItem> CleanupSession::permanentItems() const {
    std::vector<model::CleanupItem> items;
    for (const model::CleanupItem& item : m_items) {
        if (isPermanent(item.removal)) {
            items.push_back(item);
        }
    }
    return items;
}

// Counts distinct container ids that image removals take along and that no container item names.
// Example: a container item c1, image A taking c1 and c2, and image B taking c2 and c3 give
// takenAlong {c1, c2, c3}. c1 is already an item, so the result is 2.
std::int64_t CleanupSession::extraContainers() const {
    std::set<std::string> containers;
    std::set<std::string> takenAlong;
    for (const model::CleanupItem& item : m_items) {
        const auto* docker = std::get_if<model::DockerRemoval>(&item.removal);
        if (!docker) {
            continue;
        }
        if (const auto* container = std::get_if<model::DockerContainer>(&docker->operation)) {
            containers.insert(container->id);
        } else if (const auto* image = std::get_if<model::DockerImage>(&docker->operation)) {
            takenAlong.insert(image->stoppedContainers.begin(), image->stoppedContainers.end());
        }
    }
    std::int64_t count = 0;
    for (const std::string& id : takenAlong) {
        count += containers.contains(id) ? 0 : 1;
    }
    return count;
}

} // namespace tarvik::app
