#include "app/StatsModel.h"

#include <utility>

namespace tarvik::app {

StatsModel::StatsModel(platform::UserDefaults& defaults, services::StatsStore::Clock clock,
                       QObject* parent)
    : QObject(parent), m_store(defaults, std::move(clock)) {
    m_store.setChangeHandler([this] { Q_EMIT statsChanged(); });
    // The store is used on this object's thread only: a write on another one reads it later.
    m_readAgain = defaults.whenReadAgain(
        [this] { QMetaObject::invokeMethod(this, [this] { m_store.readAgain(); }); });
}

} // namespace tarvik::app
