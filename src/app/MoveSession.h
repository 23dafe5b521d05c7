#pragma once
// One move of a found item to another disk: the item, the chosen folder, the bytes copied so
// far and, once the mover returned, its outcome. The move sheet shows it while it is open.

#include "app/TaskHandle.h"
#include "model/CleanupItem.h"
#include "services/Mover.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tarvik::app {

class MoveSession : public QObject {
    Q_OBJECT

public:
    MoveSession(model::CleanupItem item, QString destination, QObject* parent = nullptr);

    const model::CleanupItem& item() const { return m_item; }
    const QString& destination() const { return m_destination; }

    // As the mover last reported them.
    std::int64_t copied() const { return m_copied; }
    void setCopied(std::int64_t bytes);
    std::int64_t total() const { return m_total; }
    void setTotal(std::int64_t bytes);
    // Both figures of one report of the mover.
    void setProgress(std::int64_t copied, std::int64_t total);

    // Nothing while the move runs.
    const std::optional<services::Mover::Outcome>& outcome() const { return m_outcome; }
    void setOutcome(services::Mover::Outcome outcome);
    bool hasOutcome() const { return m_outcome.has_value(); }

    // The task that runs the move: a stop of it stops the move (the sheet's Stop, quitting);
    // done once the move's last step has run. Not observed.
    const std::shared_ptr<TaskHandle>& task() const { return m_task; }
    void setTask(std::shared_ptr<TaskHandle> task) { m_task = std::move(task); }

Q_SIGNALS:
    void copiedChanged();
    void totalChanged();
    void outcomeChanged();

private:
    const model::CleanupItem m_item;
    const QString m_destination;
    std::int64_t m_copied = 0;
    std::int64_t m_total = 0;
    std::optional<services::Mover::Outcome> m_outcome;
    std::shared_ptr<TaskHandle> m_task;
};

} // namespace tarvik::app
