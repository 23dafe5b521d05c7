/*
 * Wraps the settings store, turning its field-change callbacks into Qt signals and reloading the
 * store on this object's thread when the defaults are read again.
 */
#include "app/SettingsModel.h"

#include <utility>

namespace tarvik::app {

SettingsModel::SettingsModel(platform::UserDefaults& defaults, std::string home,
                             services::SettingsStore::Clock clock, QObject* parent)
    : QObject(parent), m_store(defaults, std::move(home), std::move(clock)) {
    // One signal per field. The switch has no default, so a field not listed here emits nothing.
    m_store.setChangeHandler([this](services::SettingsStore::Field field) {
        switch (field) {
        case services::SettingsStore::Field::scanRoots:
            Q_EMIT scanRootsChanged();
            break;
        case services::SettingsStore::Field::safeItems:
            Q_EMIT safeItemsChanged();
            break;
        case services::SettingsStore::Field::safeFolders:
            Q_EMIT safeFoldersChanged();
            break;
        case services::SettingsStore::Field::safeItemInfo:
            Q_EMIT safeItemInfoChanged();
            break;
        }
    });
    // At once when the write was made on this thread (the store is used on this one only).
    m_readAgain = defaults.whenReadAgain([this] {
        // The call is queued to this object's thread when the callback comes from elsewhere. The
        // store reloads before readAgain is emitted.
        QMetaObject::invokeMethod(this, [this] {
            m_store.readAgainIfReplaced();
            Q_EMIT readAgain();
        });
    });
}

} // namespace tarvik::app
