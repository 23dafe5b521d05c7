#pragma once
// The settings store on the interface thread, with a signal for each of its fields. Screens
// change the settings through store(); every change that takes a different value is signalled,
// including one read from the settings file after someone else saved it (found by any write to
// the defaults, this store's or not).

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
    // The defaults were read again after someone else saved them: the fields that changed were
    // signalled above; other values kept in the defaults may have changed too.
    void readAgain();

private:
    services::SettingsStore m_store;
    // Released first, so that no handler reaches a model being destroyed.
    platform::UserDefaults::Subscription m_readAgain;
};

} // namespace tarvik::app
