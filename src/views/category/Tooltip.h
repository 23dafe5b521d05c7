#pragma once
// Tooltips of the category screens: any text, data included, shown as the characters it holds
// on as many lines as it has. (Escaped text alone is read as plain text unless "&lt;" appears
// on its first line, so "&" would show as "&amp;".)

#include <QString>

namespace tarvik::views {

inline QString tooltipOf(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

} // namespace tarvik::views
