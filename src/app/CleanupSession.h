#pragma once
// One cleanup, from its confirmation through the run to the result: the items and the phase.
// The run's counters and operations are added with the cleanup run.

#include "model/CleanupItem.h"

#include <QObject>

#include <vector>

namespace tarvik::app {

class CleanupSession : public QObject {
    Q_OBJECT

public:
    // Only moves forward: confirming, then running, then finished.
    enum class Phase { confirming, running, finished };

    explicit CleanupSession(std::vector<model::CleanupItem> items, QObject* parent = nullptr);

    // In the order in which they are removed.
    const std::vector<model::CleanupItem>& items() const { return m_items; }

    Phase phase() const { return m_phase; }
    void setPhase(Phase phase);

Q_SIGNALS:
    void phaseChanged();

private:
    const std::vector<model::CleanupItem> m_items;
    Phase m_phase = Phase::confirming;
};

} // namespace tarvik::app
