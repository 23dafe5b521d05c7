/*
 * Builds the main window on the shared widget application, shows it, and checks its title, that
 * its minimum size and shown width reach at least 960 by 620, and that it has a central widget.
 */
#include "views/shell/MainWindow.h"

#include "ViewsTestKit.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace tarvik::views {
namespace {

void application() {
    testing::widgetApplication();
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
