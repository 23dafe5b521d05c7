#pragma once
// One cleanup, from its confirmation through the run to the result: the items, the phase, the
// counters the run fills item by item, and the failures. The session removes nothing itself.

#include "app/TaskHandle.h"
#include "model/CleanupItem.h"
#include "services/Remover.h"

#include <QObject>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::app {

class CleanupSession : public QObject {
    Q_OBJECT

public:
    // Only moves forward: confirming, then running, then finished.
    enum class Phase { confirming, running, finished };

    // One item that was not removed.
    struct Failure {
        QUuid id;
        std::string title;
        std::string reason; // shown to the user unchanged
        friend bool operator==(const Failure&, const Failure&) = default;
    };

    explicit CleanupSession(std::vector<model::CleanupItem> items, QObject* parent = nullptr);

    // In the order in which they are removed.
    const std::vector<model::CleanupItem>& items() const { return m_items; }

    Phase phase() const { return m_phase; }
    void setPhase(Phase phase);
    // The title of the item being removed now.
    const std::string& current() const { return m_current; }
    void setCurrent(std::string title);
    // Items handed to record() so far.
    std::int64_t processed() const { return m_processed; }
    std::int64_t movedToTrash() const { return m_movedToTrash; }
    std::int64_t removedByTools() const { return m_removedByTools; }
    const std::vector<Failure>& failures() const { return m_failures; }
    bool stopRequested() const { return m_stopRequested; }
    void setStopRequested(bool value);
    bool stopped() const { return m_stopped; }
    void setStopped(bool value);
    bool trashEmptied() const { return m_trashEmptied; }
    void setTrashEmptied(bool value);
    const std::optional<std::int64_t>& freeBefore() const { return m_freeBefore; }
    void setFreeBefore(std::optional<std::int64_t> bytes);
    const std::optional<std::int64_t>& freeAfter() const { return m_freeAfter; }
    void setFreeAfter(std::optional<std::int64_t> bytes);
    // True once the run removed a docker container, alone or with an image.
    bool removedContainers() const { return m_removedContainers; }

    // The run's task: done once the run's last step has run. Not observed.
    const std::shared_ptr<TaskHandle>& task() const { return m_task; }
    void setTask(std::shared_ptr<TaskHandle> task) { m_task = std::move(task); }

    // Counts one handled item with the removal engine's outcome.
    void record(const model::CleanupItem& item, const services::Remover::Outcome& outcome);

    // The items that go to the Trash (or empty it), in order.
    std::vector<model::CleanupItem> trashItems() const;
    // The items that docker or the simulator tool remove for good, in order.
    std::vector<model::CleanupItem> permanentItems() const;
    // Stopped containers that image removals take along without being items of this cleanup.
    std::int64_t extraContainers() const;

Q_SIGNALS:
    void phaseChanged();
    void currentChanged();
    void processedChanged();
    void movedToTrashChanged();
    void removedByToolsChanged();
    void failuresChanged();
    void stopRequestedChanged();
    void stoppedChanged();
    void trashEmptiedChanged();
    void freeBeforeChanged();
    void freeAfterChanged();
    void removedContainersChanged();

private:
    const std::vector<model::CleanupItem> m_items;
    Phase m_phase = Phase::confirming;
    std::string m_current;
    std::int64_t m_processed = 0;
    std::int64_t m_movedToTrash = 0;
    std::int64_t m_removedByTools = 0;
    std::vector<Failure> m_failures;
    bool m_stopRequested = false;
    bool m_stopped = false;
    bool m_trashEmptied = false;
    std::optional<std::int64_t> m_freeBefore;
    std::optional<std::int64_t> m_freeAfter;
    bool m_removedContainers = false;
    std::shared_ptr<TaskHandle> m_task;
};

} // namespace tarvik::app
