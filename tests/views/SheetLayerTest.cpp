// A sheet belongs to its window: drawn inside it over a dimmed layer, it keeps the keys and the
// focus after clicks anywhere in the window, and nothing behind it can be clicked or reached.
// Clicks and keys go in through the window system, as a desktop delivers them.

#include "../app/AppTestKit.h"
#include "ViewsTestKit.h"

#include "views/look/Sheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace tarvik::views {
namespace {

// A window with a search field, a button and a Return shortcut of its own, like the dashboard
// behind a sheet.
struct LayerFixture : ::testing::Test {
    QApplication& application = testing::widgetApplication();
    QWidget window;
    QLineEdit* behindField = new QLineEdit(&window);
    QPushButton* behindButton = new QPushButton(QStringLiteral("Behind"), &window);
    QShortcut* behindShortcut = new QShortcut(QKeySequence(Qt::Key_Return), &window);
    int behindClicks = 0;
    int behindShortcuts = 0;
    int okClicks = 0;

    void SetUp() override {
        window.resize(1000, 700);
        behindField->setGeometry(20, 20, 300, 28);
        behindButton->setGeometry(20, 640, 120, 32);
        QObject::connect(behindButton, &QPushButton::clicked, &window, [this] { ++behindClicks; });
        QObject::connect(behindShortcut, &QShortcut::activated, &window,
                         [this] { ++behindShortcuts; });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testing::kHangGuardMs));
        behindField->setFocus();
    }

    // A sheet with a field, "Cancel" and the default "OK", which closes it.
    QPointer<Sheet> open(bool dismissable = true) {
        auto* sheet = new Sheet(&window);
        sheet->setObjectName(QStringLiteral("sheet"));
        auto* column = new QVBoxLayout(sheet);
        column->addWidget(new QLineEdit(sheet));
        auto* buttons = new QHBoxLayout;
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
        cancel->setAutoDefault(false);
        auto* ok = new QPushButton(QStringLiteral("OK"), sheet);
        ok->setAutoDefault(false);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, sheet, [this, sheet] {
            ++okClicks;
            sheet->dismiss();
        });
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        column->addLayout(buttons);
        sheet->setCanDismiss([dismissable] { return dismissable; });
        sheet->open();
        return sheet;
    }

    bool focusIsIn(const QWidget* sheet) const {
        QWidget* focus = QApplication::focusWidget();
        return sheet && focus && (focus == sheet || sheet->isAncestorOf(focus));
    }

    void clickWindowAt(QPoint point) { testing::desktopClick(window, point); }
    static void desktopKey(Qt::Key key) { testing::desktopKey(key); }
};

TEST_F(LayerFixture, ASheetIsDrawnInsideItsWindowAndFollowsItsSize) {
    QPointer<Sheet> sheet = open();
    ASSERT_TRUE(sheet);
    TRY_EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->isWindow());
    EXPECT_EQ(sheet->window(), &window);
    EXPECT_TRUE(focusIsIn(sheet));
    for (const QSize size : {QSize(1000, 700), QSize(1500, 900), QSize(700, 500)}) {
        SCOPED_TRACE(size.width());
        window.resize(size);
        const auto centred = [&] {
            const QRect shown(sheet->mapTo(&window, QPoint(0, 0)), sheet->size());
            return window.rect().contains(shown) &&
                   std::abs(shown.center().x() - window.rect().center().x()) <= 1;
        };
        TRY_EXPECT_TRUE(centred());
    }

    // Taller than the window: it keeps its size and the layer scrolls to its end.
    sheet->setMinimumHeight(1200);
    QScrollArea* layer = nullptr;
    for (QWidget* above = sheet->parentWidget(); above && !layer; above = above->parentWidget()) {
        layer = qobject_cast<QScrollArea*>(above);
    }
    ASSERT_TRUE(layer);
    TRY_EXPECT_TRUE(sheet->height() >= 1200 && layer->verticalScrollBar()->isVisible());
    layer->verticalScrollBar()->setValue(layer->verticalScrollBar()->maximum());
    const QRect shown(sheet->mapTo(&window, QPoint(0, 0)), sheet->size());
    EXPECT_LE(shown.bottom(), window.height());
}

TEST_F(LayerFixture, AfterAClickAnywhereInTheWindowEscapeAndReturnReachTheSheet) {
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        okClicks = 0;
        QPointer<Sheet> sheet = open();
        TRY_EXPECT_TRUE(sheet && sheet->isVisible());
        clickWindowAt(behindButton->geometry().center());
        clickWindowAt(behindField->geometry().center());
        clickWindowAt(sheet->mapTo(&window, QPoint(4, 4)));
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(focusIsIn(sheet));
        desktopKey(key);
        TRY_EXPECT_TRUE(!sheet || !sheet->isVisible());
        EXPECT_EQ(okClicks, key == Qt::Key_Return ? 1 : 0);
    }
    EXPECT_EQ(behindClicks, 0);
    EXPECT_EQ(behindShortcuts, 0);

    // Escape leaves a sheet that refuses to go.
    QPointer<Sheet> kept = open(false);
    clickWindowAt(behindButton->geometry().center());
    desktopKey(Qt::Key_Escape);
    testing::flushPostedEvents();
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->isVisible());
    kept->dismiss();
}

TEST_F(LayerFixture, NothingBehindTheSheetTakesClicksOrTheFocus) {
    QPointer<Sheet> sheet = open();
    TRY_EXPECT_TRUE(sheet && sheet->isVisible());
    clickWindowAt(behindButton->geometry().center());
    clickWindowAt(behindField->geometry().center());
    EXPECT_EQ(behindClicks, 0);
    EXPECT_TRUE(focusIsIn(sheet));
    EXPECT_FALSE(behindField->hasFocus());

    // Tab and Shift+Tab go round the sheet's own widgets.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        for (int press = 0; press < 6; ++press) {
            desktopKey(key);
            EXPECT_TRUE(focusIsIn(sheet)) << press;
        }
    }
    // Focus moved from code comes back too.
    behindField->setFocus();
    TRY_EXPECT_TRUE(focusIsIn(sheet));

    // When the sheet goes, the window gets its focus back.
    sheet->dismiss();
    TRY_EXPECT_TRUE(!sheet);
    EXPECT_TRUE(behindField->hasFocus());
    clickWindowAt(behindButton->geometry().center());
    EXPECT_EQ(behindClicks, 1);
}

// A sheet changing to another state takes away the widget with the focus (the cleanup sheet
// replaces its page, a button hides): the keys go to the new state's default button at once,
// not to the window behind until something is clicked.
TEST_F(LayerFixture, AfterAStateChangeTheNewDefaultButtonTakesTheKeys) {
    struct Change {
        const char* name;
        // Takes the focused button's state away and shows done.
        std::function<void(QWidget* page, QPushButton* focused, QWidget* done)> apply;
    };
    const std::vector<Change> changes = {
        {"its page replaced",
         [](QWidget* page, QPushButton*, QWidget* done) {
             page->hide();
             page->deleteLater();
             done->show();
         }},
        {"the focused button deleted",
         [](QWidget*, QPushButton* focused, QWidget* done) {
             delete focused;
             done->show();
         }},
        {"the focused button hidden",
         [](QWidget*, QPushButton* focused, QWidget* done) {
             focused->hide();
             done->show();
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        auto* sheet = new Sheet(&window);
        auto* frame = new QVBoxLayout(sheet);
        auto* page = new QWidget(sheet);
        auto* row = new QHBoxLayout(page);
        row->addWidget(new QLineEdit(page));
        auto* go = new QPushButton(QStringLiteral("Go"), page);
        go->setAutoDefault(false);
        row->addWidget(go);
        frame->addWidget(page);
        // The next state's button, built as a sheet builds it: hidden until the state comes.
        auto* done = new QPushButton(QStringLiteral("Done"), sheet);
        done->setAutoDefault(false);
        done->setDefault(true);
        done->hide();
        frame->addWidget(done);
        int doneClicks = 0;
        QObject::connect(done, &QPushButton::clicked, sheet, [&doneClicks, sheet] {
            ++doneClicks;
            sheet->dismiss();
        });
        QPointer<Sheet> shown = sheet;
        sheet->open();
        go->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(go->hasFocus());

        change.apply(page, go, done);
        TRY_EXPECT_TRUE(done->hasFocus());
        desktopKey(Qt::Key_Return);
        TRY_EXPECT_TRUE(!shown);
        EXPECT_EQ(doneClicks, 1);
        EXPECT_EQ(behindShortcuts, 0);
    }
}

} // namespace
} // namespace tarvik::views
