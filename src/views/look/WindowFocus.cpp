#include "views/look/WindowFocus.h"

#include <QApplication>
#include <QWidget>

namespace tarvik::views {

void takeBackKeys(QWidget* widget) {
    QWidget* window = widget ? widget->window() : nullptr;
    if (!window || !window->isVisible()) {
        return;
    }
    // A window that has just closed may still count as active until the window system says
    // otherwise: it holds no keys.
    const QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible()) {
        return;
    }
    window->raise();
    window->activateWindow();
}

} // namespace tarvik::views
