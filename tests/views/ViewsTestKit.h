#pragma once
// The widget tests' application and waits. A failing QTRY_/QCOMPARE inside a GoogleTest test is
// silently ignored: wait with QTest::qWaitFor, then assert with GoogleTest.

#include "support/HangGuard.h"

#include <QApplication>
#include <QTest>

#define TRY_EXPECT_EQ(actual, expected)                                                            \
    do {                                                                                           \
        static_cast<void>(QTest::qWaitFor([&] { return (actual) == (expected); },                  \
                                          ::tarvik::testing::kHangGuardMs));                       \
        EXPECT_EQ(actual, expected);                                                               \
    } while (false)

#define TRY_EXPECT_TRUE(condition)                                                                 \
    do {                                                                                           \
        static_cast<void>(QTest::qWaitFor([&] { return static_cast<bool>(condition); },            \
                                          ::tarvik::testing::kHangGuardMs));                       \
        EXPECT_TRUE(condition);                                                                    \
    } while (false)

namespace tarvik::testing {

// The process's one offscreen QApplication with the application's look installed. Kept to the
// end of the process: destroying it at exit after shown windows crashes inside Qt's cleanup.
QApplication& widgetApplication();

// The visible widget of type T whose objectName is name, anywhere under root (or null).
template <typename T> T* findVisible(QWidget& root, const QString& name) {
    for (T* widget : root.findChildren<T*>(name)) {
        if (widget->isVisibleTo(&root)) {
            return widget;
        }
    }
    return nullptr;
}

// A click where the desktop puts it: on whatever window shows at point, after the window
// manager made window active again.
void desktopClick(QWidget& window, QPoint point);
// A key as the desktop sends it: to the active window, whose focus widget takes it.
void desktopKey(Qt::Key key);

} // namespace tarvik::testing
