/*
 * Writes only to the clipboard mode, and does nothing when no clipboard is available.
 */
#include "app/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tarvik::app {

void SystemClipboard::setText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text, QClipboard::Clipboard);
    }
}

} // namespace tarvik::app
