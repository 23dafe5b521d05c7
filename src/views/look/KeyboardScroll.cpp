/*
 * Makes a scroll area take no focus and scroll to the keyboard-focused widgets inside it.
 */
#include "views/look/KeyboardScroll.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScrollArea>

namespace tarvik::views {

void scrollToKeyboardFocus(QScrollArea& area) {
    area.setFocusPolicy(Qt::NoFocus);
    QObject::connect(qApp, &QApplication::focusChanged, &area, [&area](QWidget*, QWidget* now) {
        // The connection ends with area, its context object, so the captured reference never
        // outlives it.
        if (now && area.widget() && area.widget()->isAncestorOf(now) &&
            QGuiApplication::mouseButtons() == Qt::NoButton) {
            area.ensureWidgetVisible(now);
        }
    });
}

} // namespace tarvik::views
