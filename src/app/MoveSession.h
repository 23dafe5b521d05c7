#pragma once
// One move of a found item to another disk: the item and the chosen folder. The progress and
// the outcome are added with the move run.

#include "model/CleanupItem.h"

#include <QObject>
#include <QString>

namespace tarvik::app {

class MoveSession : public QObject {
    Q_OBJECT

public:
    MoveSession(model::CleanupItem item, QString destination, QObject* parent = nullptr);

    const model::CleanupItem& item() const { return m_item; }
    const QString& destination() const { return m_destination; }

private:
    const model::CleanupItem m_item;
    const QString m_destination;
};

} // namespace tarvik::app
