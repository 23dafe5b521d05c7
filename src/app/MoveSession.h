#pragma once
// One move of a found item to another disk: the item and the chosen folder. The progress and
// the outcome are added with the move run.

#include "app/TaskHandle.h"
#include "model/CleanupItem.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tarvik::app {

class MoveSession : public QObject {
    Q_OBJECT

public:
    MoveSession(model::CleanupItem item, QString destination, QObject* parent = nullptr);

    const model::CleanupItem& item() const { return m_item; }
    const QString& destination() const { return m_destination; }

    bool hasOutcome() const { return m_hasOutcome; }

    // The task that runs the move; a stop of it stops the move.
    const std::shared_ptr<TaskHandle>& task() const { return m_task; }
    void setTask(std::shared_ptr<TaskHandle> task) { m_task = std::move(task); }

private:
    const model::CleanupItem m_item;
    const QString m_destination;
    bool m_hasOutcome = false;
    std::shared_ptr<TaskHandle> m_task;
};

} // namespace tarvik::app
