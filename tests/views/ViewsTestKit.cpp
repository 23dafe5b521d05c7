#include "ViewsTestKit.h"

#include "../app/AppTestKit.h"

#include "views/look/Theme.h"

#include <QWindow>

#include <cstdlib>

namespace tarvik::testing {

QApplication& widgetApplication() {
    static QApplication* application = [] {
        if (!std::getenv("QT_QPA_PLATFORM")) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        static int argc = 1;
        static char name[] = "views_test";
        static char* argv[] = {name, nullptr};
        auto* created = new QApplication(argc, argv);
        views::Theme::install(*created);
        return created;
    }();
    return *application;
}

void desktopClick(QWidget& window, QPoint point) {
    window.activateWindow();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, point);
    flushPostedEvents();
}

void desktopKey(Qt::Key key) {
    if (QWindow* active = QGuiApplication::focusWindow()) {
        QTest::keyClick(active, key);
    }
}

} // namespace tarvik::testing
