#include "app/MoveSession.h"

#include <utility>

namespace tarvik::app {

MoveSession::MoveSession(model::CleanupItem item, QString destination, QObject* parent)
    : QObject(parent), m_item(std::move(item)), m_destination(std::move(destination)) {}

void MoveSession::setCopied(std::int64_t bytes) {
    if (bytes != m_copied) {
        m_copied = bytes;
        Q_EMIT copiedChanged();
    }
}

void MoveSession::setTotal(std::int64_t bytes) {
    if (bytes != m_total) {
        m_total = bytes;
        Q_EMIT totalChanged();
    }
}

void MoveSession::setOutcome(services::Mover::Outcome outcome) {
    if (m_outcome != outcome) {
        m_outcome = std::move(outcome);
        Q_EMIT outcomeChanged();
    }
}

} // namespace tarvik::app
