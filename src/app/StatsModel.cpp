#include "app/StatsModel.h"

#include <utility>

namespace tarvik::app {

StatsModel::StatsModel(platform::UserDefaults& defaults, services::StatsStore::Clock clock,
                       QObject* parent)
    : QObject(parent), m_store(defaults, std::move(clock)) {
    m_store.setChangeHandler([this] { Q_EMIT statsChanged(); });
}

} // namespace tarvik::app
