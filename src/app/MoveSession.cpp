/*
 * Holds the mover's latest progress and outcome for the move sheet, emitting each signal only when
 * its value changes.
 */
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

void MoveSession::setProgress(std::int64_t copied, std::int64_t total) {
    // Whether each value changed is noted before the stores overwrite the old values.
    const bool copiedChanges = copied != m_copied;
    const bool totalChanges = total != m_total;
    m_copied = copied;
    m_total = total;
    // Announced once both are set: a reader never sees one report's bytes with another's total.
    if (copiedChanges) {
        Q_EMIT copiedChanged();
    }
    if (totalChanges) {
        Q_EMIT totalChanged();
    }
}

void MoveSession::setOutcome(services::Mover::Outcome outcome) {
    // An empty optional differs from any outcome, so the first outcome always emits.
    if (m_outcome != outcome) {
        m_outcome = std::move(outcome);
        Q_EMIT outcomeChanged();
    }
}

} // namespace tarvik::app
