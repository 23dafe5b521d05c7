/*
 * Builds the sheet's identifier from the prompt's kind and freed count.
 */
#include "app/SupportPrompt.h"

namespace tarvik::app {

QString SupportPrompt::id() const {
    if (!m_afterCleanup) {
        return QStringLiteral("manual");
    }
    return QStringLiteral("cleanup-") + QString::number(m_freed);
}

} // namespace tarvik::app
