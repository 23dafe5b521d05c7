#include "ViewsTestKit.h"

#include "views/look/Theme.h"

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

} // namespace tarvik::testing
