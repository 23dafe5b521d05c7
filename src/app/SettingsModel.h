#pragma once
// The settings store on the interface thread, with a signal for each of its fields. Screens
// change the settings through store(); every change that takes a different value is signalled.

#include "services/SettingsStore.h"

#include <QObject>

#include <string>

namespace tarvik::app {

class SettingsModel : public QObject {
    Q_OBJECT

public:
    // defaults must outlive this object.
    SettingsModel(platform::UserDefaults& defaults, std::string home,
                  services::SettingsStore::Clock clock, QObject* parent = nullptr);

    services::SettingsStore& store() { return m_store; }
    const services::SettingsStore& store() const { return m_store; }

Q_SIGNALS:
    void scanRootsChanged();
    void safeItemsChanged();
    void safeFoldersChanged();
    void safeItemInfoChanged();

private:
    services::SettingsStore m_store;
};

} // namespace tarvik::app
