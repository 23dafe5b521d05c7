// The menu commands over a real model, found by their texts, and the quit guard.

#include "views/shell/AppShell.h"

#include "../app/AppTestKit.h"
#include "../app/CleanupTestKit.h"
#include "ViewsTestKit.h"

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "views/shell/RootView.h"
#include "views/shell/SidebarView.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace tarvik::views {
namespace {

using model::CategoryID;

void application() {
    testing::widgetApplication();
}

// A command of one of the window's menus (not a menu's own title).
QAction* findAction(MainWindow& window, const QString& title) {
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            if (action->text() == title && !action->isSeparator()) {
                return action;
            }
        }
    }
    return nullptr;
}

struct ShellFixture : ::testing::Test {
    testing::FakeScanner scanner{
        {CategoryID::logs},
        {{CategoryID::logs,
          testing::outputOf({testing::trashItem("a", CategoryID::logs, {"/home/tester/a"}, 5)})}}};
    std::shared_ptr<testing::FakeRemover> remover = std::make_shared<testing::FakeRemover>();
    std::unique_ptr<app::AppModel> model;
    int asks = 0;
    bool answer = false;
    int quits = 0;
    std::unique_ptr<AppShell> shell;
    // The Trash: emptying waits while held, until released or stopped.
    std::atomic<bool> holdEmptying{false};
    std::atomic<int> emptyings{0};
    std::atomic<bool> emptyingStopped{false};

    // A shell that quits as the application does, its window showing the sheet of a cleanup that
    // has ended.
    void showFinishedCleanupSheet() {
        shell = std::make_unique<AppShell>(*model, [this](QWidget*) { return ++asks, false; });
        shell->mainWindow().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell->mainWindow()));
        model->startScan();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isScanning(); }, testing::kHangGuardMs));
        model->setSelection({"a"});
        model->prepareCleanup();
        model->startCleanup();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return model->cleanup()->phase() == app::CleanupSession::Phase::finished; },
            5000));
        auto* sheet = shell->mainWindow().findChild<QDialog*>(QStringLiteral("cleanupSheet"));
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, testing::kHangGuardMs));
    }

    // A cleanup whose first removal waits until the remover is released.
    void startHeldRemoval() {
        model->startScan();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isScanning(); }, testing::kHangGuardMs));
        model->setSelection({"a"});
        model->prepareCleanup();
        remover->hold();
        model->startCleanup();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return remover->waiting() == 1; }, testing::kHangGuardMs));
    }

    // A shell whose first question is the application's alert; a later one is only counted.
    void useTheAlert() {
        shell = std::make_unique<AppShell>(
            *model,
            [this](QWidget* parent) { return ++asks == 1 && AppShell::askWithAlert(parent); },
            [this] { ++quits; });
        shell->mainWindow().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell->mainWindow()));
    }

    // The alert the shell shows, once it does.
    QPointer<QMessageBox> shownAlert() {
        QPointer<QMessageBox> alert;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                for (QMessageBox* box : shell->mainWindow().findChildren<QMessageBox*>()) {
                    if (box->isVisible()) {
                        alert = box;
                    }
                }
                return !alert.isNull();
            },
            testing::kHangGuardMs));
        return alert;
    }

    void SetUp() override {
        application();
        app::AppEnvironment environment = testing::fakeEnvironment({&scanner});
        environment.remover = remover;
        environment.trashScanner = &scanner;
        environment.emptyTrash = [this](std::stop_token stop) -> std::optional<std::string> {
            ++emptyings;
            while (holdEmptying && !stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (stop.stop_requested()) {
                emptyingStopped = true;
                return "Emptying the Trash was stopped.";
            }
            return std::nullopt;
        };
        model = std::make_unique<app::AppModel>(std::move(environment));
        shell = std::make_unique<AppShell>(
            *model,
            [this](QWidget*) {
                ++asks;
                return answer;
            },
            [this] { ++quits; });
    }
};

TEST_F(ShellFixture, TheViewMenuHidesAndShowsTheSidebarAtItsWidth) {
    MainWindow& window = shell->mainWindow();
    window.show();
    SidebarView* sidebar = shell->root().sidebar();
    TRY_EXPECT_EQ(sidebar->width(), 250);
    QAction* hide = findAction(window, QStringLiteral("Hide Sidebar"));
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide->shortcut(), QKeySequence(Qt::Key_F9));
    hide->trigger();
    EXPECT_FALSE(sidebar->isVisible());
    EXPECT_FALSE(shell->root().isSidebarShown());
    EXPECT_EQ(hide->text(), QStringLiteral("Show Sidebar"));
    hide->trigger();
    EXPECT_TRUE(sidebar->isVisible());
    EXPECT_EQ(hide->text(), QStringLiteral("Hide Sidebar"));
    TRY_EXPECT_EQ(sidebar->width(), 250);
    // One width on every kind of screen.
    for (const auto& destination :
         {app::SidebarDestination::category(CategoryID::logs), app::SidebarDestination::storage(),
          app::SidebarDestination::safeList(), app::SidebarDestination::about()}) {
        model->setDestination(destination);
        TRY_EXPECT_EQ(sidebar->width(), 250);
    }
}

TEST_F(ShellFixture, TheSettingsWindowClosesWithEscapeAndCtrlW) {
    QWidget& settings = shell->settingsWindow();
    EXPECT_FALSE(settings.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(settings.windowFlags() & Qt::WindowMaximizeButtonHint);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(keys.toString().toStdString());
        settings.show();
        settings.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settings, testing::kHangGuardMs));
        QTest::keySequence(&settings, keys);
        TRY_EXPECT_TRUE(!settings.isVisible());
    }
}

TEST_F(ShellFixture, SettingsOpensCentredOnTheMainWindow) {
    MainWindow& window = shell->mainWindow();
    QWidget& settings = shell->settingsWindow();
    QAction* open = findAction(window, QStringLiteral("Settings…"));
    ASSERT_NE(open, nullptr);
    for (const QPoint place : {QPoint(300, 200), QPoint(40, 60)}) {
        SCOPED_TRACE(place.x());
        window.move(place);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testing::kHangGuardMs));
        open->trigger();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings, testing::kHangGuardMs));
        const QPoint offset = settings.frameGeometry().center() - window.frameGeometry().center();
        EXPECT_TRUE(std::abs(offset.x()) <= 2 && std::abs(offset.y()) <= 2)
            << offset.x() << "," << offset.y() << " settings at " << settings.x() << ","
            << settings.y();
        settings.close();
    }
}

// Another start of the application asks for the window; no window manager is needed for it.
TEST_F(ShellFixture, AnotherStartBringsTheWindowBackAsItWasAndActive) {
    MainWindow& window = shell->mainWindow();
    QWidget& settings = shell->settingsWindow();
    for (const Qt::WindowStates kept :
         {Qt::WindowStates(), Qt::WindowStates(Qt::WindowMaximized)}) {
        SCOPED_TRACE(static_cast<int>(kept));
        window.setWindowState(kept);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testing::kHangGuardMs));
        settings.show();
        settings.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settings, testing::kHangGuardMs));
        window.setWindowState(kept | Qt::WindowMinimized);
        ASSERT_TRUE(window.isMinimized());

        shell->bringToFront();

        EXPECT_EQ(window.windowState(), kept);
        EXPECT_TRUE(window.isVisible());
        TRY_EXPECT_TRUE(QApplication::activeWindow() == &window);
        settings.close();
        window.hide();
    }

    // A dialog that waits for an answer over the window keeps the keys.
    window.show();
    QMessageBox* question = new QMessageBox(&window);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::WindowModal);
    question->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(question, testing::kHangGuardMs));
    settings.show();
    settings.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&settings, testing::kHangGuardMs));
    shell->bringToFront();
    TRY_EXPECT_TRUE(QApplication::activeWindow() == question);
    question->close();
    settings.close();
}

TEST_F(ShellFixture, TheMenuCommandsAreWiredToTheModel) {
    MainWindow& window = shell->mainWindow();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dashboard")); // the screen shown
    EXPECT_EQ(window.objectName(), QStringLiteral("main"));
    QAction* scan = findAction(window, QStringLiteral("Scan"));
    QAction* stop = findAction(window, QStringLiteral("Stop Scan"));
    ASSERT_NE(scan, nullptr);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(scan->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(stop->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Period));
    EXPECT_TRUE(scan->isEnabled());
    EXPECT_FALSE(stop->isEnabled());

    scanner.hold();
    scan->trigger();
    EXPECT_TRUE(model->isScanning());
    EXPECT_FALSE(scan->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    stop->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isScanning(); }, testing::kHangGuardMs));
    scanner.release();
    EXPECT_TRUE(scan->isEnabled());

    QAction* support = findAction(window, QStringLiteral("Support the Developer…"));
    ASSERT_NE(support, nullptr);
    support->trigger();
    EXPECT_EQ(model->support(), app::SupportPrompt::manual());
    ASSERT_NE(findAction(window, QStringLiteral("Check for Updates…")), nullptr);
    QAction* settings = findAction(window, QStringLiteral("Settings…"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->trigger();
    EXPECT_TRUE(shell->settingsWindow().isVisible());

    // An open cleanup sheet blocks Scan in any phase.
    model->setSelection({});
    model->startScan();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isScanning(); }, testing::kHangGuardMs));
    model->setSelection({"a"});
    model->prepareCleanup();
    ASSERT_NE(model->cleanup(), nullptr);
    EXPECT_FALSE(scan->isEnabled());
}

TEST_F(ShellFixture, QuittingAsksOnlyWhileFilesChangeAndStopsFirst) {
    // Nothing going on: closing the window quits at once.
    shell->mainWindow().close();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(asks, 0);
}

TEST_F(ShellFixture, SigtermQuitsThroughTheGuardUntilTheShellGoes) {
    const auto handlerNow = [] {
        struct sigaction now = {};
        ::sigaction(SIGTERM, nullptr, &now);
        return now.sa_handler;
    };
    ASSERT_EQ(handlerNow(), SIG_DFL);
    shell->handleTerminationSignal();
    EXPECT_NE(handlerNow(), SIG_DFL);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, testing::kHangGuardMs));

    shell.reset();
    EXPECT_EQ(handlerNow(), SIG_DFL) << "a SIGTERM during shutdown would go to a pipe nobody reads";

    // The next shell of the process routes it again.
    shell = std::make_unique<AppShell>(*model, AppShell::AskToStop{}, [this] { ++quits; });
    shell->handleTerminationSignal();
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 2; }, testing::kHangGuardMs));
}

TEST_F(ShellFixture, KeepWorkingAndStopAndQuitDuringARemoval) {
    ASSERT_NO_FATAL_FAILURE(startHeldRemoval());

    QAction* quit = findAction(shell->mainWindow(), QStringLiteral("Quit Tarvik"));
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->trigger();
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(quits, 0); // Keep Working

    answer = true;
    shell->mainWindow().close();
    EXPECT_EQ(asks, 2);
    // The guard's first look at the stopped work is a posted call: delivered now, it finds the
    // current item still being removed.
    testing::flushPostedEvents();
    EXPECT_EQ(remover->waiting(), 1);
    EXPECT_EQ(quits, 0);
    remover->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, testing::kHangGuardMs));
    EXPECT_EQ(model->cleanup()->phase(), app::CleanupSession::Phase::finished);
    EXPECT_EQ(remover->removed().size(), 1u);
}

// A SIGTERM while the question is open (a service manager stopping the session, say) answers it
// "Stop and Quit" instead of opening a second one over it.
TEST_F(ShellFixture, SigtermWhileTheQuitQuestionIsOpenAnswersStopAndQuit) {
    ASSERT_NO_FATAL_FAILURE(startHeldRemoval());
    ASSERT_NO_FATAL_FAILURE(useTheAlert());
    shell->handleTerminationSignal();
    bool closedBySignal = false;
    QTimer::singleShot(0, [&] {
        QPointer<QMessageBox> alert = shownAlert();
        ASSERT_TRUE(alert);
        ASSERT_EQ(::raise(SIGTERM), 0);
        static_cast<void>(QTest::qWaitFor([&] { return !alert || !alert->isVisible() || asks > 1; },
                                          testing::kHangGuardMs));
        closedBySignal = !alert || !alert->isVisible();
        if (!closedBySignal) {
            alert->done(QDialog::Rejected); // as "Keep Working", so that the test goes on
        }
    });
    shell->requestQuit();
    EXPECT_TRUE(closedBySignal);
    EXPECT_EQ(asks, 1) << "a second question opened";
    // The work stops after its current item, then the application quits.
    testing::flushPostedEvents();
    EXPECT_EQ(quits, 0);
    remover->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, testing::kHangGuardMs));
    EXPECT_TRUE(model->cleanup()->stopped());
}

// The question asks whether to stop the work; once the work has ended by itself there is nothing
// to stop, and the quit the user asked for goes on.
TEST_F(ShellFixture, AQuitQuestionWhoseWorkEndedQuits) {
    ASSERT_NO_FATAL_FAILURE(startHeldRemoval());
    ASSERT_NO_FATAL_FAILURE(useTheAlert());
    bool closedByShell = false;
    QTimer::singleShot(0, [&] {
        QPointer<QMessageBox> alert = shownAlert();
        ASSERT_TRUE(alert);
        remover->release();
        static_cast<void>(QTest::qWaitFor(
            [&] {
                return !alert || !alert->isVisible() ||
                       model->cleanup()->phase() == app::CleanupSession::Phase::finished;
            },
            testing::kHangGuardMs));
        closedByShell = !alert || !alert->isVisible();
        if (!closedByShell) {
            alert->done(QDialog::Rejected);
        }
    });
    shell->requestQuit();
    EXPECT_TRUE(closedByShell);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(asks, 1);
    EXPECT_FALSE(model->cleanup()->stopped());
    EXPECT_EQ(remover->removed().size(), 1u);
}

// Raises SIGTERM inside the application's event loop and runs it: 0 when the quit ended the
// loop, 1 when the hang guard did.
int exitCodeAfterSigterm() {
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer hang;
    hang.setSingleShot(true);
    QObject::connect(&hang, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    hang.start(testing::kHangGuard);
    return QApplication::exec();
}

// The cleanup sheet can't be dismissed while its Trash is being emptied. A SIGTERM then, taken by
// the real event loop as in the application, still quits at once (emptying changes nothing the
// user would lose): the model's end stops the emptying, which leaves the rest of the Trash as it
// was. Before, the sheet cancelled the quit and every later quit was taken for one under way.
TEST_F(ShellFixture, SigtermDuringAnEmptyingFromTheCleanupSheetQuits) {
    ASSERT_NO_FATAL_FAILURE(showFinishedCleanupSheet());
    holdEmptying = true;
    model->emptyTrash();
    ASSERT_TRUE(QTest::qWaitFor([&] { return emptyings == 1; }, testing::kHangGuardMs));
    shell->handleTerminationSignal();

    EXPECT_EQ(exitCodeAfterSigterm(), 0) << "the quit was cancelled";
    EXPECT_EQ(asks, 0);
    EXPECT_TRUE(model->isEmptyingTrash()) << "the quit waited for the emptying";

    shell.reset();
    model.reset();
    EXPECT_TRUE(emptyingStopped);
}

// After an emptying has ended, quitting through SIGTERM ends the loop as with an idle sheet.
TEST_F(ShellFixture, SigtermAfterAnEmptyingQuits) {
    ASSERT_NO_FATAL_FAILURE(showFinishedCleanupSheet());
    model->emptyTrash();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->cleanup()->trashEmptied(); }, testing::kHangGuardMs));
    shell->handleTerminationSignal();

    EXPECT_EQ(exitCodeAfterSigterm(), 0) << "the quit was cancelled";
    EXPECT_EQ(asks, 0);
    EXPECT_FALSE(emptyingStopped);
}

TEST_F(ShellFixture, QuittingIsRefusedWhileAnUpdateInstalls) {
    std::atomic<bool> hold{true};
    app::AppEnvironment environment = testing::fakeEnvironment({&scanner});
    environment.installUpdate = [&](const services::UpdateChecker::Release&) {
        while (hold) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::optional<std::string>("Stopped.");
    };
    shell.reset();
    model = std::make_unique<app::AppModel>(std::move(environment));
    shell = std::make_unique<AppShell>(
        *model, [this](QWidget*) { return ++asks, true; }, [this] { ++quits; });
    model->installUpdate({});
    ASSERT_TRUE(model->isInstallingUpdate());
    shell->requestQuit();
    shell->mainWindow().close();
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(asks, 0);
    hold = false;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !model->isInstallingUpdate(); }, testing::kHangGuardMs));
    shell->requestQuit();
    EXPECT_EQ(quits, 1);
}

} // namespace
} // namespace tarvik::views
