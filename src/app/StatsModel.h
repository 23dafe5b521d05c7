#pragma once
// The statistics store on the interface thread, with a signal after every record that changed
// it. Full scans, cleanups, moves and storage runs record through store().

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
};

} // namespace tarvik::app
