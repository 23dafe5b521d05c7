#include "views/shell/MainWindow.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace tarvik::views {
namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "views_test";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

TEST(MainWindow, OpensTitledTarvikWithItsMinimumSize) {
    application();
    MainWindow window;
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarvik"));
    EXPECT_GE(window.minimumWidth(), 960);
    EXPECT_GE(window.minimumHeight(), 620);
    EXPECT_GE(window.width(), 960);
    ASSERT_NE(window.centralWidget(), nullptr);
}

} // namespace
} // namespace tarvik::views
