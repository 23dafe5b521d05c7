#pragma once
// The widget tests' application and waits. A failing QTRY_/QCOMPARE inside a GoogleTest test is
// silently ignored: wait with QTest::qWaitFor, then assert with GoogleTest.

#include "support/HangGuard.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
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

// Puts back what tests start with after one installed another language: English texts and Qt
// texts, the English locale, and texts not set for display (plain digits and spaces).
void restoreEnglish();

// Delivers posted events until the geometry of root and every widget under it stays the same
// for a round: layouts settle one round of posted events per step, so a fixed wait can end
// between steps (on a loaded machine) and see a screen half laid out.
void settleLayouts(QWidget& root);

// The visible widgets under root whose right edge runs past their visible parent's, as
// "name (class) in the nearest named widget around it: right edge / parent's width".
QStringList widerThanTheirParents(QWidget& root);

// The visible labels and buttons under root whose text doesn't fit, as "class name: text": a
// label of one line narrower than its text, a wrapping label shorter than its lines or narrower
// than a word of it, a plain button whose label comes closer than 8 px to its edges, a painted
// button narrower than its label that doesn't shorten it with an ellipsis and show it whole as
// its tooltip.
QStringList cutTexts(QWidget& root);

// The lines a label draws at its present width, each without its outer spaces.
QStringList drawnLines(const QLabel& label);

// A click where the desktop puts it: on whatever window shows at point, after the window
// manager made window active again.
void desktopClick(QWidget& window, QPoint point);
// A key as the desktop sends it: to the active window, whose focus widget takes it.
void desktopKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace tarvik::testing
