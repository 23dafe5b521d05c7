#pragma once
// The statistics store on the interface thread, with a signal after every record that changed
// it, and after the statistics were read again from the settings file (another window recorded
// there; found by any write to the defaults). Full scans, cleanups, moves and storage runs
// record through store().

#include "services/StatsStore.h"

#include <QObject>

namespace tarvik::app {

class StatsModel : public QObject {
    Q_OBJECT

public:
    // defaults must outlive this object.
    StatsModel(platform::UserDefaults& defaults, services::StatsStore::Clock clock,
               QObject* parent = nullptr);

    services::StatsStore& store() { return m_store; }
    const services::StatsStore& store() const { return m_store; }
    const services::StatsStore::Stats& stats() const { return m_store.stats(); }

Q_SIGNALS:
    void statsChanged();

private:
    services::StatsStore m_store;
    // Released first, so that no handler reaches a model being destroyed.
    platform::UserDefaults::Subscription m_readAgain;
};

} // namespace tarvik::app
