#include "app/CleanupSession.h"

#include <utility>

namespace tarvik::app {

CleanupSession::CleanupSession(std::vector<model::CleanupItem> items, QObject* parent)
    : QObject(parent), m_items(std::move(items)) {}

void CleanupSession::setPhase(Phase phase) {
    if (phase == m_phase) {
        return;
    }
    m_phase = phase;
    Q_EMIT phaseChanged();
}

} // namespace tarvik::app
