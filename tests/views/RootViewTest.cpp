// The window root over a real model: every Tab stop on each screen shows it has the keys and
// Tab into a screen shows what it reaches, the navigation guard from each of its callers with the
// question's three answers, the sheets' dismissal rules, the donation sheet's wait, Ctrl+Return
// on every screen, the toast and the Trash alert, and data shown as plain text.

#include "ScreenFixtures.h"
#include "ShellTestKit.h"

#include "app/CleanupSession.h"
#include "app/MoveSession.h"
#include "platform/ThreadBudget.h"
#include "views/category/CategoryView.h"
#include "views/look/Sheet.h"
#include "views/look/Texts.h"
#include "views/settings/AboutView.h"
#include "views/shell/MainWindow.h"
#include "views/shell/OverviewView.h"
#include "views/shell/SelectionBar.h"
#include "views/shell/SidebarView.h"
#include "views/shell/Toast.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace tarvik::views {
namespace {

using app::SidebarDestination;
using model::CategoryID;

// Finds a prompt button by its object name. It returns null when no prompt is open, so callers
// wait for the prompt before calling click().
QPushButton* promptButton(SheetHost& sheets, const char* name) {
    return sheets.prompt() ? sheets.prompt()->findChild<QPushButton*>(QString::fromLatin1(name))
                           : nullptr;
}

// Searches every menu under the menu bar for an action whose text matches exactly, including the
// ellipsis character. The first match wins, and null comes back when there is none.
QAction* menuAction(MainWindow& window, const QString& title) {
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            if (action->text() == title) {
                return action;
            }
        }
    }
    return nullptr;
}

// Clicks the centre of the row's visual rectangle in the list's viewport, so the sidebar's own
// mouse handling runs. The ASSERT returns only from this helper.
void clickRow(SidebarView& sidebar, const SidebarDestination& destination) {
    QListView* list = sidebar.list();
    const QModelIndex index = sidebar.indexOf(destination);
    ASSERT_TRUE(index.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// One way of asking for another screen: a name for the trace, the action that asks, and the
// destination that should then be held as pending.
struct Caller {
    const char* name;
    std::function<void(WindowFixture&)> ask;
    SidebarDestination wanted;
};

// Four routes into the navigation guard: a sidebar row, the about toolbar button, a menu action,
// and the model request the dashboard uses. The toolbar and the menu both ask for about.
std::vector<Caller> callers() {
    return {
        {"sidebar",
         [](WindowFixture& f) { clickRow(*f.root().sidebar(), SidebarDestination::storage()); },
         SidebarDestination::storage()},
        {"toolbar",
         [](WindowFixture& f) {
             f.root().findChild<QToolButton*>(QStringLiteral("root.about"))->click();
         },
         SidebarDestination::about()},
        {"menu",
         [](WindowFixture& f) {
             menuAction(f.window(), QStringLiteral("Check for Updates…"))->trigger();
         },
         SidebarDestination::about()},
        {"dashboard line",
         [](WindowFixture& f) {
             f.model->requestDestination(SidebarDestination::category(CategoryID::appCaches));
         },
         SidebarDestination::category(CategoryID::appCaches)},
    };
}

// escape closes the question with the key rather than with one of the three buttons.
enum class Answer { cancel, clear, clean, escape };

// A screen of the main window over a scan with rows, a storage analysis that found large folders
// and a safe list with entries.
struct Screen {
    const char* name;
    SidebarDestination destination;
    // The scroll area that holds the screen.
    const char* scroll;
};

class RootViewScreens : public WindowFixture, public ::testing::WithParamInterface<Screen> {
public:
    // Twelve log items of 200,000,000 + row bytes each, every one with its own path under
    // /home/tester.
    RootViewScreens() {
        // Rows that the size filter shows, enough for the category screen to scroll in the
        // smallest window.
        std::vector<model::CleanupItem> logs;
        for (int row = 0; row < 12; ++row) {
            const std::string id = "log" + std::to_string(row);
            logs.push_back(testing::trashItem(id, CategoryID::logs, {"/home/tester/" + id},
                                              200'000'000 + row));
        }
        // The scan of the logs category returns these items.
        caches.setOutputs({{CategoryID::logs, testing::outputOf(std::move(logs))}});
        // Replaces storage analysis with one that ignores its request, progress and stop token and
        // returns a fixed large-folders report stamped with the environment's clock.
        configure = [](app::AppEnvironment& environment) {
            environment.analyzeStorage =
                [now = environment.now](const services::StorageAnalyzer::Request&,
                                        model::ScanProgress&, std::stop_token) {
                    return testing::largeFoldersReport("/home/tester", now());
                };
        };
    }

    // Scans, waits for the storage analysis to end, fills the safe list and then moves to the
    // parameter's screen. Flushing posted events lets the screen build before the test goes on.
    void open() {
        scan();
        model->analyzeStorage();
        ASSERT_TRUE(testing::waitFor([&] { return !model->isAnalyzingStorage(); }));
        testing::fillSafeList(*model);
        model->setDestination(GetParam().destination);
        testing::flushPostedEvents();
    }

    // Finds the screen's scroll area by the object name given in the parameter.
    QAbstractScrollArea* scroll() {
        return root().findChild<QAbstractScrollArea*>(QString::fromLatin1(GetParam().scroll));
    }
};

// Every stop of Tab on the screen and around it shows that it has the keys: the widget looks
// different when Tab brings the focus to it from the stop before. A stop that looks the same
// would take Return and Space unseen.
TEST_P(RootViewScreens, EveryTabStopShowsThatItHasTheFocus) {
    open();
    // Tall enough that the screen never scrolls to show the widget with the focus.
    window().resize(1200, 1600);
    testing::flushPostedEvents();
    const auto name = [](const QWidget* widget) {
        return widget->objectName().toStdString() + " (" + widget->metaObject()->className() + ")";
    };
    std::vector<QPointer<QWidget>> stops;
    // Presses Tab until the focus comes back to a widget already seen, recording each stop in
    // order. The 100-step bound stops a cycle that never closes.
    for (int step = 0; step < 100; ++step) {
        testing::desktopKey(Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        if (std::find(stops.begin(), stops.end(), focus) != stops.end()) {
            break;
        }
        stops.emplace_back(focus);
    }
    // Any cycle must have more than three stops, so a focus stuck on a few widgets fails here.
    ASSERT_GT(stops.size(), 3u);
    const auto looks = [&](const QWidget& widget) {
        return window().grab(QRect(widget.mapTo(&window(), QPoint()), widget.size())).toImage();
    };
    for (std::size_t index = 0; index < stops.size(); ++index) {
        // The previous stop in the cycle. For index 0 it wraps to the last one: with five stops,
        // index 0 pairs with index 4.
        QWidget* before = stops[(index + stops.size() - 1) % stops.size()];
        QWidget* stop = stops[index];
        ASSERT_TRUE(before && stop);
        // Focusing the previous stop captures this stop without the focus, and the one Tab that
        // follows moves exactly one step.
        before->setFocus(Qt::TabFocusReason);
        testing::flushPostedEvents();
        const QImage unfocused = looks(*stop);
        testing::desktopKey(Qt::Key_Tab);
        // Tab from the previous stop must land on this stop again, which confirms that the
        // recorded order holds.
        ASSERT_EQ(QApplication::focusWidget(), stop) << name(stop);
        testing::flushPostedEvents();
        // The image with the focus must differ from the one without it in at least one pixel.
        EXPECT_NE(looks(*stop), unfocused) << name(stop) << " after " << name(before);
    }
}

// Tab into the screen from the toolbar or the sidebar shows the stop it reaches, however the
// screen was scrolled.
TEST_P(RootViewScreens, TabIntoTheScreenScrollsToTheStopItReaches) {
    open();
    // The smallest window makes the screen tall enough to scroll.
    window().resize(MainWindow::kMinimumWidth, MainWindow::kMinimumHeight);
    QAbstractScrollArea* screen = scroll();
    auto* about = root().findChild<QToolButton*>(QStringLiteral("root.about"));
    ASSERT_TRUE(screen && about);
    QScrollBar* bar = screen->verticalScrollBar();
    // Waits for the scroll bar to get a range. A screen that fits would make the scroll check pass
    // without testing anything.
    TRY_EXPECT_TRUE(bar->maximum() > 0);
    // The stop outside the screen that Tab (or Shift+Tab) leaves for one inside it.
    const auto stopBefore = [&](QWidget* start, Qt::KeyboardModifiers modifiers) -> QWidget* {
        start->setFocus(Qt::TabFocusReason);
        // Up to 20 presses. It returns the widget that held the focus just before the first entry
        // into the screen, or null if the screen is never entered.
        for (int step = 0; step < 20; ++step) {
            QWidget* from = QApplication::focusWidget();
            testing::desktopKey(Qt::Key_Tab, modifiers);
            if (screen->isAncestorOf(QApplication::focusWidget())) {
                return from;
            }
        }
        return nullptr;
    };
    // In sight; a stop taller than the screen at least in part.
    const auto shown = [&](const QWidget* widget) {
        const QRect rect(widget->mapTo(screen->viewport(), QPoint()), widget->size());
        const QRect sight = screen->viewport()->rect();
        // A widget counts as shown when it fits wholly in the viewport, or, if it is taller than
        // the viewport, when it overlaps it.
        return sight.contains(rect) || (rect.height() > sight.height() && sight.intersects(rect));
    };
    struct Case {
        const char* name;
        QWidget* from;
        Qt::KeyboardModifiers modifiers;
        int scrolledTo;
    };
    // Both stopBefore calls run while the list is built, before the loop. Forward Tab starts
    // scrolled to the bottom and Shift+Tab starts scrolled to the top, so the reached stop must be
    // brought into sight.
    for (const Case& entry :
         {Case{"from the toolbar", stopBefore(about, Qt::NoModifier), Qt::NoModifier,
               bar->maximum()},
          Case{"from the sidebar", stopBefore(root().sidebar()->list(), Qt::ShiftModifier),
               Qt::ShiftModifier, 0}}) {
        SCOPED_TRACE(entry.name);
        ASSERT_TRUE(entry.from);
        bar->setValue(entry.scrolledTo);
        entry.from->setFocus(Qt::TabFocusReason);
        testing::desktopKey(Qt::Key_Tab, entry.modifiers);
        QWidget* reached = QApplication::focusWidget();
        ASSERT_TRUE(reached);
        ASSERT_TRUE(screen->isAncestorOf(reached)) << reached->objectName().toStdString();
        TRY_EXPECT_TRUE(shown(reached));
    }
}

// Each screen is its own test case, named after it, and its scroll area is found by the object
// name listed here.
INSTANTIATE_TEST_SUITE_P(
    Each, RootViewScreens,
    ::testing::Values(Screen{"Dashboard", SidebarDestination::overview(), "dashboard"},
                      Screen{"Category", SidebarDestination::category(CategoryID::logs),
                             "category.scroll"},
                      Screen{"Storage", SidebarDestination::storage(), "screen.scroll"},
                      Screen{"LargeFolders", SidebarDestination::largeFolders(), "screen.scroll"},
                      Screen{"SafeList", SidebarDestination::safeList(), "screen.scroll"},
                      Screen{"About", SidebarDestination::about(), "screen.scroll"}),
    [](const ::testing::TestParamInfo<Screen>& screen) { return std::string(screen.param.name); });

using RootView_ = WindowFixture;

// Four callers times four answers makes sixteen rounds, each starting on the logs category with
// "a" ticked.
TEST_F(RootView_, TheGuardAsksFromEveryCallerAndEachAnswerDoesItsPart) {
    scan();
    const SidebarDestination start = SidebarDestination::category(CategoryID::logs);
    for (const Caller& caller : callers()) {
        for (Answer answer : {Answer::cancel, Answer::clear, Answer::clean, Answer::escape}) {
            SCOPED_TRACE(::testing::Message() << caller.name << " answer " << int(answer));
            model->setDestination(start);
            tick("a");
            caller.ask(*this);
            TRY_EXPECT_TRUE(sheets().prompt() && sheets().prompt()->isVisible());
            ASSERT_TRUE(sheets().prompt());
            EXPECT_EQ(sheets().prompt()->text(), QStringLiteral("Clean the selected items?"));
            EXPECT_EQ(sheets().prompt()->informativeText(),
                      byteCount(5'000) +
                          QStringLiteral(" is selected here. Clean it now, or clear the "
                                         "selection and go on."));
            // While the question is open, the request is held as pending and the shown screen
            // stays the same.
            EXPECT_EQ(model->pendingDestination(), caller.wanted);
            EXPECT_EQ(model->destination(), start);
            // The old row stays highlighted while the request is held.
            TRY_EXPECT_EQ(root().sidebar()->list()->currentIndex(),
                          root().sidebar()->indexOf(start));

            switch (answer) {
            case Answer::cancel:
                promptButton(sheets(), "prompt.cancel")->click();
                break;
            case Answer::clear:
                promptButton(sheets(), "prompt.clear")->click();
                break;
            case Answer::clean:
                promptButton(sheets(), "prompt.clean")->click();
                break;
            case Answer::escape:
                QTest::keyClick(sheets().prompt(), Qt::Key_Escape);
                break;
            }
            // Every answer closes the question and drops the pending request.
            TRY_EXPECT_TRUE(!sheets().prompt());
            EXPECT_EQ(model->pendingDestination(), std::nullopt);
            // Only clear empties the selection and goes on to the wanted screen. Cancel, clean and
            // escape all stay put with "a" still ticked.
            if (answer == Answer::clear) {
                EXPECT_TRUE(model->selection().empty());
                EXPECT_EQ(model->destination(), caller.wanted);
            } else {
                EXPECT_EQ(model->destination(), start);
                EXPECT_EQ(model->selection(), app::AppModel::Selection{"a"});
            }
            // Clean also opens the cleanup sheet. It is closed again so the next round starts
            // without a cleanup.
            if (answer == Answer::clean) {
                TRY_EXPECT_TRUE(sheets().cleanupSheet() && sheets().cleanupSheet()->isVisible());
                EXPECT_TRUE(model->cleanup());
                model->closeCleanup();
                TRY_EXPECT_TRUE(!sheets().cleanupSheet());
            } else {
                EXPECT_FALSE(model->cleanup());
            }
            // Clears the ticks so the next round starts from an empty selection.
            model->setSelection({});
        }
    }
}

// Asking for the screen already shown, through the toolbar, the model or the sidebar, raises no
// question even with "a" ticked.
TEST_F(RootView_, AskingForTheScreenShownDoesNothingEvenWithTicks) {
    scan();
    tick("a");
    model->setDestination(SidebarDestination::about());
    root().findChild<QToolButton*>(QStringLiteral("root.about"))->click();
    model->requestDestination(SidebarDestination::about());
    // About has no sidebar row, so the list has no current index.
    EXPECT_EQ(root().sidebar()->list()->currentIndex(), QModelIndex()); // no row for about

    model->setDestination(SidebarDestination::storage());
    clickRow(*root().sidebar(), SidebarDestination::storage());
    // The sidebar hands a click to the guard through a posted call: delivered now.
    testing::flushPostedEvents();
    EXPECT_FALSE(sheets().prompt());
    EXPECT_EQ(model->pendingDestination(), std::nullopt);
    EXPECT_EQ(model->destination(), SidebarDestination::storage());
}

TEST_F(RootView_, WithoutTicksTheSidebarAndToolbarChangeTheScreenAtOnce) {
    // Before any scan the dashboard is shown and both the selection bar and the toast are hidden.
    EXPECT_TRUE(qobject_cast<OverviewView*>(root().screen()));
    EXPECT_FALSE(root().selectionBar()->isVisible()); // no scan yet
    EXPECT_FALSE(root().toast()->isVisible());
    clickRow(*root().sidebar(), SidebarDestination::category(CategoryID::logs));
    TRY_EXPECT_EQ(model->destination(), SidebarDestination::category(CategoryID::logs));
    EXPECT_TRUE(qobject_cast<CategoryView*>(root().screen()));
    root().findChild<QToolButton*>(QStringLiteral("root.about"))->click();
    EXPECT_EQ(model->destination(), SidebarDestination::about());
    EXPECT_TRUE(qobject_cast<AboutView*>(root().screen()));
    // Moving to about leaves no sidebar row selected.
    EXPECT_FALSE(root().sidebar()->list()->selectionModel()->hasSelection());
}

// The search field shows only on category screens. Its text carries over from one category to the
// next, but is cleared after a visit to another kind of screen.
TEST_F(RootView_, TheCategorySearchStaysFromCategoryToCategoryOnly) {
    auto* field = root().findChild<QLineEdit*>(QStringLiteral("category.search"));
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->isVisibleTo(&root()));
    model->setDestination(SidebarDestination::category(CategoryID::logs));
    EXPECT_TRUE(field->isVisibleTo(&root()));
    QTest::keyClicks(field, QStringLiteral("cache"));
    model->setDestination(SidebarDestination::category(CategoryID::appCaches));
    auto* next = qobject_cast<CategoryView*>(root().screen());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->category(), CategoryID::appCaches);
    EXPECT_EQ(next->searchText(), QStringLiteral("cache"));
    EXPECT_EQ(field->text(), QStringLiteral("cache"));
    model->setDestination(SidebarDestination::overview());
    EXPECT_FALSE(field->isVisibleTo(&root()));
    model->setDestination(SidebarDestination::category(CategoryID::logs));
    next = qobject_cast<CategoryView*>(root().screen());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->searchText(), QString());
    EXPECT_EQ(field->text(), QString());
}

TEST_F(RootView_, TheWindowIsTitledByTheScreenShown) {
    struct Case {
        SidebarDestination destination;
        QString title;
    };
    // The window title follows each destination as soon as it is set.
    for (const Case& shown :
         {Case{SidebarDestination::category(CategoryID::logs), QStringLiteral("Logs")},
          Case{SidebarDestination::storage(), QStringLiteral("Storage")},
          Case{SidebarDestination::largeFolders(), QStringLiteral("Large Folders")},
          Case{SidebarDestination::safeList(), QStringLiteral("Safe List")},
          Case{SidebarDestination::about(), QStringLiteral("About Tarvik")},
          Case{SidebarDestination::overview(), QStringLiteral("Dashboard")}}) {
        model->setDestination(shown.destination);
        EXPECT_EQ(window().windowTitle(), shown.title);
    }
}

TEST_F(RootView_, TheSidebarColumnKeepsItsBounds) {
    SidebarView* sidebar = root().sidebar();
    // The sidebar starts at 250 pixels between bounds of 230 and 300, and the splitter cannot
    // collapse it.
    EXPECT_EQ(sidebar->minimumWidth(), 230);
    EXPECT_EQ(sidebar->maximumWidth(), 300);
    EXPECT_EQ(sidebar->width(), 250);
    EXPECT_FALSE(root().splitter()->childrenCollapsible());
}

TEST_F(RootView_, NoQuestionOverAnOpenSheetAndNoSecondCleanupWhileOneIsOpen) {
    scan();
    tick("a");
    model->setSupport(app::SupportPrompt::manual());
    TRY_EXPECT_TRUE(sheets().supportSheet());
    // With the support sheet open, a request made with ticks gets no question. It is dropped, not
    // held, and the dashboard stays.
    model->requestDestination(SidebarDestination::storage());
    testing::flushPostedEvents();
    EXPECT_FALSE(sheets().prompt());
    EXPECT_EQ(model->pendingDestination(), std::nullopt);
    EXPECT_EQ(model->destination(), SidebarDestination::overview());
    model->setSupport(std::nullopt);
    TRY_EXPECT_TRUE(!sheets().supportSheet());

    // The clean button is enabled before the cleanup sheet opens and disabled while it is open.
    auto* clean = root().findChild<QPushButton*>(QStringLiteral("selectionBar.clean"));
    EXPECT_TRUE(clean->isEnabled());
    model->prepareCleanup();
    TRY_EXPECT_TRUE(sheets().cleanupSheet());
    EXPECT_FALSE(clean->isEnabled());
    EXPECT_FALSE(root().selectionBar()->canClean());
}

TEST_F(RootView_, TheCleanupSheetRefusesEscapeWhileRunningAndReportsWhenItHasGone) {
    scan();
    tick("a");
    // Confirming: Escape closes, and the model hears the sheet has gone (nothing ran).
    model->prepareCleanup();
    TRY_EXPECT_TRUE(sheets().cleanupSheet() && sheets().cleanupSheet()->isVisible());
    QTest::keyClick(sheets().cleanupSheet(), Qt::Key_Escape);
    TRY_EXPECT_TRUE(!sheets().cleanupSheet());
    EXPECT_FALSE(model->cleanup());
    EXPECT_FALSE(model->support());

    // Running: Escape is refused.
    auto session = std::make_shared<app::CleanupSession>(std::vector{item("a")});
    session->setPhase(app::CleanupSession::Phase::running);
    app::AppModelTestAccess::setCleanup(*model, session);
    TRY_EXPECT_TRUE(sheets().cleanupSheet() && sheets().cleanupSheet()->isVisible());
    QTest::keyClick(sheets().cleanupSheet(), Qt::Key_Escape);
    // Lets the effects of the refused Escape arrive before checking that the sheet is still there.
    testing::flushPostedEvents();
    EXPECT_TRUE(sheets().cleanupSheet() && sheets().cleanupSheet()->isVisible());
    EXPECT_EQ(model->cleanup(), session);
    // Once the session has finished, Escape closes the sheet and the model drops the cleanup.
    session->setPhase(app::CleanupSession::Phase::finished);
    QTest::keyClick(sheets().cleanupSheet(), Qt::Key_Escape);
    TRY_EXPECT_TRUE(!sheets().cleanupSheet());
    EXPECT_FALSE(model->cleanup());
}

TEST_F(RootView_, TheDonationSheetOpensAfterTheFirstCleanupOnlyOnceItsSheetHasGone) {
    scan();
    tick("a");
    model->prepareCleanup();
    TRY_EXPECT_TRUE(sheets().cleanupSheet());
    // A request made while the cleanup sheet is up waits for it.
    model->setSupport(app::SupportPrompt::manual());
    model->startCleanup();
    TRY_EXPECT_TRUE(model->cleanup() &&
                    model->cleanup()->phase() == app::CleanupSession::Phase::finished);
    // Everything the cleanup hands back has been delivered.
    ASSERT_TRUE(testing::settle(*model));
    EXPECT_FALSE(sheets().supportSheet());
    sheets().cleanupSheet()->findChild<QPushButton*>(QStringLiteral("cleanup.done"))->click();
    TRY_EXPECT_TRUE(!sheets().cleanupSheet());
    // The first cleanup that freed bytes replaces the manual request.
    EXPECT_EQ(model->support(), app::SupportPrompt::afterCleanup(5'000));
    TRY_EXPECT_TRUE(sheets().supportSheet() && sheets().supportSheet()->isVisible());
    QTest::keyClick(sheets().supportSheet(), Qt::Key_Escape);
    TRY_EXPECT_TRUE(!sheets().supportSheet());
    EXPECT_FALSE(model->support());
}

TEST_F(RootView_, TheMoveSheetStaysUntilTheMoveHasItsOutcome) {
    scan();
    // A move of item "a" to a path, set straight into the model. Ticking "c" while its sheet is
    // open leaves the clean button disabled.
    auto session = std::make_shared<app::MoveSession>(item("a"), QStringLiteral("/media/x"));
    app::AppModelTestAccess::setMove(*model, session);
    TRY_EXPECT_TRUE(sheets().moveSheet() && sheets().moveSheet()->isVisible());
    tick("c");
    EXPECT_FALSE(root().findChild<QPushButton*>(QStringLiteral("selectionBar.clean"))->isEnabled());
    QTest::keyClick(sheets().moveSheet(), Qt::Key_Escape);
    testing::flushPostedEvents();
    EXPECT_TRUE(sheets().moveSheet() && sheets().moveSheet()->isVisible());
    // A failed outcome counts as an outcome, so Escape now closes the sheet and the clean button
    // comes back.
    session->setOutcome(services::Mover::Failed{"The disk is full."});
    QTest::keyClick(sheets().moveSheet(), Qt::Key_Escape);
    TRY_EXPECT_TRUE(!sheets().moveSheet());
    EXPECT_FALSE(model->move());
    EXPECT_TRUE(root().findChild<QPushButton*>(QStringLiteral("selectionBar.clean"))->isEnabled());
}

TEST_F(RootView_, CtrlReturnCleansOnEveryScreenOnlyWithTicks) {
    scan();
    // With nothing ticked, Ctrl+Return opens no cleanup.
    QTest::keyClick(&window(), Qt::Key_Return, Qt::ControlModifier);
    testing::flushPostedEvents();
    EXPECT_FALSE(model->cleanup()); // nothing ticked
    const std::vector<SidebarDestination> screens = {
        SidebarDestination::overview(),     SidebarDestination::storage(),
        SidebarDestination::largeFolders(), SidebarDestination::category(CategoryID::logs),
        SidebarDestination::safeList(),     SidebarDestination::about()};
    // Alternates between Ctrl+Return and Ctrl+keypad Enter from one screen to the next, so both
    // keys are tried across the six screens.
    bool keypad = false;
    for (const SidebarDestination& screen : screens) {
        SCOPED_TRACE(root().screen()->objectName().toStdString());
        model->setDestination(screen);
        tick("a");
        // Sent to the sidebar's list, a widget that takes Return for itself.
        QWidget* focus = root().sidebar()->list();
        if (keypad) {
            QTest::keyClick(focus, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        } else {
            QTest::keyClick(focus, Qt::Key_Return, Qt::ControlModifier);
        }
        keypad = !keypad;
        TRY_EXPECT_TRUE(sheets().cleanupSheet());
        model->closeCleanup();
        TRY_EXPECT_TRUE(!sheets().cleanupSheet());
        // The closed sheet is deleted before the next key goes to the window.
        testing::flushPostedEvents();
    }
}

TEST_F(RootView_, TheSelectionBarCountsTheTicksAndShowsTheScan) {
    // Holding the cache scan keeps the scan running, so the selection bar can be seen in its
    // scanning state until release.
    caches.hold();
    model->startScan();
    TRY_EXPECT_TRUE(root().selectionBar()->isVisible());
    auto* count = root().findChild<QLabel*>(QStringLiteral("selectionBar.count"));
    auto* size = root().findChild<QLabel*>(QStringLiteral("selectionBar.size"));
    auto* scanning = root().findChild<QLabel*>(QStringLiteral("selectionBar.scanning"));
    EXPECT_TRUE(scanning->isVisible());
    EXPECT_EQ(count->text(), QStringLiteral("Nothing selected"));
    EXPECT_EQ(size->text(), byteCount(0));
    caches.release();
    TRY_EXPECT_TRUE(!model->isBusyScanning());
    EXPECT_FALSE(scanning->isVisible());
    tick("a");
    // The count text changes between singular and plural: one tick reads "1 item", two read "2
    // items".
    EXPECT_EQ(count->text(), QStringLiteral("1 item selected"));
    tick("c");
    EXPECT_EQ(count->text(), QStringLiteral("2 items selected"));
    // Items "a" and "c" together come to 75,000 bytes.
    EXPECT_EQ(size->text(), byteCount(75'000));
}

TEST_F(RootView_, TheToastShowsTheNewestTextAsPlainText) {
    scan();
    model::CleanupItem named = item("b");
    // A title with markup and an ampersand must appear in the toast as the characters themselves.
    named.title = "<b>x</b> & y";
    model->addToSafeList(named);
    Toast* toast = root().toast();
    TRY_EXPECT_TRUE(toast->isVisible());
    EXPECT_TRUE(toast->text().contains(QStringLiteral("<b>x</b> & y")));
    // It comes to rest above the bottom of the screen area.
    TRY_EXPECT_EQ(toast->parentWidget()->height() - (toast->capsule().bottom() + 1),
                  Toast::kBottomGap);
    model->addToSafeList(item("c"));
    EXPECT_TRUE(toast->text().contains(QStringLiteral("\u201Cc\u201D")));
    EXPECT_FALSE(toast->isWarning());

    // What went wrong shows with the warning sign, not the check mark of a confirmation.
    TRY_EXPECT_TRUE(!model->isAnalyzingStorage());
    // Thread starts are refused only for this one call and allowed again at once, so the storage
    // analysis fails to start and the toast shows the failure as a warning.
    platform::ThreadBudget::refuseThreadStarts(true);
    model->analyzeStorage();
    platform::ThreadBudget::refuseThreadStarts(false);
    EXPECT_TRUE(toast->text().startsWith(QStringLiteral("The system couldn't start this work.")));
    EXPECT_TRUE(toast->isWarning());
    // The next confirmation clears the warning sign again.
    model->addToSafeList(item("a"));
    EXPECT_FALSE(toast->isWarning());
}

// The warning after a damaged settings file was set aside names it by a path longer than the
// window is wide: the toast wraps, so folder and file name can be read whole.
TEST_F(RootView_, AToastTooLongForOneLineWrapsAndShowsAllOfItsText) {
    Toast* toast = root().toast();
    QWidget* area = toast->parentWidget();
    // The %@ placeholder is filled with a path longer than the window is wide. The second argument
    // is the note for translators.
    const QString message = text(
        "Tarvik couldn't read its settings file and kept it as %@. Settings start over from their "
        "defaults.",
        "Toast at start: the settings file was damaged, so it was renamed and new settings were "
        "started; %@ is the path of the renamed file",
        {"~/.config/Tarvik/defaults.json.unreadable-2026-12-16T00-48-46Z"});
    toast->setText(message, true);
    TRY_EXPECT_EQ(area->height() - (toast->capsule().bottom() + 1), Toast::kBottomGap);
    const QStringList lines = toast->shownLines();
    EXPECT_GE(lines.size(), 2);
    QString shown = lines.join(QString());
    QString whole = message;
    // Spaces are removed on both sides because wrapping may drop or move them at line breaks.
    // Every other character must come through.
    EXPECT_EQ(shown.remove(QLatin1Char(' ')), whole.remove(QLatin1Char(' ')));
    EXPECT_FALSE(lines.join(QString()).contains(QChar(0x2026)));
    // The capsule stays within the screen area on both sides.
    EXPECT_GE(toast->geometry().left(), 0);
    EXPECT_LE(toast->geometry().right(), area->width() - 1);
}

TEST_F(RootView_, TheTrashAlertShowsItsTextVerbatimAndClearsItWhenDismissed) {
    // Two messages: one with markup, an ampersand and quotes, and an empty one. Both keep the
    // fixed title and show the message as it is.
    for (const QString& message : {QStringLiteral("<b>x</b> & \"Trash\" is busy"), QString()}) {
        model->setTrashMessage(message);
        TRY_EXPECT_TRUE(sheets().trashAlert() && sheets().trashAlert()->isVisible());
        QMessageBox* alert = sheets().trashAlert();
        EXPECT_EQ(alert->text(), QStringLiteral("Couldn't empty the Trash"));
        EXPECT_EQ(alert->informativeText(), message);
        // Every label in the alert must be plain text, so the markup is never interpreted.
        for (auto* label : alert->findChildren<QLabel*>()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        alert->findChild<QPushButton*>(QStringLiteral("trashAlert.ok"))->click();
        TRY_EXPECT_TRUE(!sheets().trashAlert());
        // Dismissing the alert clears the model's trash message.
        EXPECT_EQ(model->trashMessage(), std::nullopt);
    }
}

TEST_F(RootView_, TheQuestionBeforeLeavingTicksIsInTheWindowAndKeysReachItAfterAnyClick) {
    scan();
    const SidebarDestination start = SidebarDestination::category(CategoryID::logs);
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        model->setDestination(start);
        tick("a");
        model->requestDestination(SidebarDestination::storage());
        TRY_EXPECT_TRUE(sheets().prompt() && sheets().prompt()->isVisible());
        QPointer<QMessageBox> prompt = sheets().prompt();
        ASSERT_TRUE(prompt);
        // The question is a widget inside the main window, not a window of its own.
        EXPECT_FALSE(prompt->isWindow());
        EXPECT_EQ(prompt->window(), &window());
        QWidget* sidebar = root().sidebar();
        // Clicks on the sidebar behind the question and on the question's corner must leave the
        // keys with the question.
        testing::desktopClick(window(), sidebar->mapTo(&window(), sidebar->rect().center()));
        testing::desktopClick(window(), prompt->mapTo(&window(), QPoint(4, 4)));
        testing::desktopKey(key);
        // Both answer Cancel, its default.
        TRY_EXPECT_TRUE(!prompt);
        EXPECT_EQ(model->pendingDestination(), std::nullopt);
        EXPECT_EQ(model->destination(), start);
        EXPECT_EQ(model->selection(), app::AppModel::Selection{"a"});
    }
}

TEST_F(RootView_, TheTrashAlertHangsOnTheOpenSheetTakesItsKeysAndGoesWithIt) {
    scan();
    tick("a");
    model->prepareCleanup();
    TRY_EXPECT_TRUE(sheets().cleanupSheet() && sheets().cleanupSheet()->isVisible());
    // The QPointer shows later whether the sheet was deleted.
    QPointer<Sheet> sheet = sheets().cleanupSheet();
    ASSERT_TRUE(sheet);
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        model->setTrashMessage(QStringLiteral("Finder said no."));
        TRY_EXPECT_TRUE(sheets().trashAlert() && sheets().trashAlert()->isVisible());
        QPointer<QMessageBox> alert = sheets().trashAlert();
        ASSERT_TRUE(alert);
        EXPECT_FALSE(alert->isWindow());
        // The alert is a child of the open sheet, not of the window.
        EXPECT_TRUE(sheet->isAncestorOf(alert));
        // Clicks behind the sheet and on the sheet leave the keys with the alert.
        QWidget* sidebar = root().sidebar();
        // Clicks behind the sheet and on the sheet must leave the keys with the alert.
        testing::desktopClick(window(), sidebar->mapTo(&window(), sidebar->rect().center()));
        testing::desktopClick(window(), sheet->mapTo(&window(), QPoint(4, 4)));
        testing::desktopKey(key);
        TRY_EXPECT_TRUE(!alert);
        EXPECT_EQ(model->trashMessage(), std::nullopt);
        // The sheet behind got none of them: it neither closed nor started cleaning.
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        // The session is still confirming, which shows that Return did not start the cleanup.
        ASSERT_TRUE(model->cleanup());
        EXPECT_EQ(model->cleanup()->phase(), app::CleanupSession::Phase::confirming);
    }

    // The sheet takes an unanswered alert along; it shows again over the window.
    model->setTrashMessage(QStringLiteral("Finder said no."));
    TRY_EXPECT_TRUE(sheets().trashAlert() && sheets().trashAlert()->isVisible());
    QPointer<QMessageBox> first = sheets().trashAlert();
    // Dismissing the sheet deletes it and its unanswered alert. A new alert for the same message
    // then appears over the window.
    sheet->dismiss();
    TRY_EXPECT_TRUE(!sheet && !first);
    TRY_EXPECT_TRUE(sheets().trashAlert() && sheets().trashAlert()->isVisible());
    ASSERT_TRUE(sheets().trashAlert());
    EXPECT_FALSE(sheets().trashAlert()->isWindow());
    EXPECT_EQ(sheets().trashAlert()->window(), &window());
    // Escape sent to the window now reaches the alert, closes it and clears the message.
    testing::desktopKey(Qt::Key_Escape);
    TRY_EXPECT_TRUE(!sheets().trashAlert());
    EXPECT_EQ(model->trashMessage(), std::nullopt);
}

} // namespace
} // namespace tarvik::views
