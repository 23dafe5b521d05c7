#include "app/MoveSession.h"

#include <utility>

namespace tarvik::app {

MoveSession::MoveSession(model::CleanupItem item, QString destination, QObject* parent)
    : QObject(parent), m_item(std::move(item)), m_destination(std::move(destination)) {}

} // namespace tarvik::app
