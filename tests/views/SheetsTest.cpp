// The cleanup and move sheets over a real model with fake scanners, remover, mover and Trash,
// driven by keys and clicks.

#include "../app/AppTestKit.h"
#include "../app/CleanupTestKit.h"
#include "ViewsTestKit.h"

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "app/InterfaceLanguage.h"
#include "app/MoveSession.h"
#include "views/category/CleanupSheet.h"
#include "views/category/MoveSheet.h"
#include "views/look/Buttons.h"
#include "views/look/ElidedLabel.h"
#include "views/look/NoteBanner.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << text.toStdString();
}

namespace tarvik::views {
namespace {

using app::CleanupSession;
using model::CategoryID;
using Phase = CleanupSession::Phase;
using testing::findVisible;
using testing::trashItem;

// Takes the item by value and returns it with the new title, so the caller's item is left as it
// was; the tests use it to give items the titles that the sheets are expected to show.
model::CleanupItem titled(model::CleanupItem item, std::string title) {
    item.title = std::move(title);
    return item;
}

QString labelText(QWidget& root, const QString& name) {
    if (auto* label = findVisible<QLabel>(root, name)) {
        return label->text();
    }
    if (auto* elided = findVisible<ElidedLabel>(root, name)) {
        return elided->text();
    }
    if (auto* banner = findVisible<NoteBanner>(root, name)) {
        return banner->text();
    }
    return QStringLiteral("<none: %1>").arg(name);
}

// Collects the texts of the QLabels with this name that are visible within root, in the order
// findChildren returns them. Expected lists are written top to bottom, so these checks depend on
// the sheet creating its lines in that order; labels hidden by any ancestor up to root are left
// out.
QStringList labelTexts(QWidget& root, const QString& name) {
    QStringList texts;
    for (QLabel* label : root.findChildren<QLabel*>(name)) {
        if (label->isVisibleTo(&root)) {
            texts.append(label->text());
        }
    }
    return texts;
}

// Returns only a visible button, so a null result is also how the tests check that a button is
// absent, for example after the Trash has been emptied.
QPushButton* button(QWidget& root, const QString& name) {
    return findVisible<QPushButton>(root, name);
}

// Matches the exact button text among the alert's buttons and returns null if no text matches.
// qobject_cast also gives null if the matching button is not a QPushButton.
QPushButton* alertButton(QMessageBox& box, const QString& text) {
    for (QAbstractButton* candidate : box.buttons()) {
        if (candidate->text() == text) {
            return qobject_cast<QPushButton*>(candidate);
        }
    }
    return nullptr;
}

// Keys go where the desktop sends them: the focused widget of the sheet, else the sheet.
void press(QWidget& sheet, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Falls back to the sheet when nothing has the focus or when the focus lies outside it, for
    // example on the window behind, so the key always reaches the sheet or one of its children.
    QWidget* target = QApplication::focusWidget();
    if (!target || (target != &sheet && !sheet.isAncestorOf(target))) {
        target = &sheet;
    }
    // QTest::keyClick sends the press and the release straight to the chosen widget, without going
    // through the window system.
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
}

// A scanned model whose items a cleanup can take; the remover, the Trash and the disk are fakes.
struct SheetFixture : ::testing::Test {
    // Declared first, so the application exists before any widget member below is built; members
    // are initialised in declaration order.
    QApplication& application = testing::widgetApplication();
    // The categories this scanner answers for; its results are set by scan() before each model is
    // made.
    testing::FakeScanner scanner{{CategoryID::projects, CategoryID::worktrees, CategoryID::logs,
                                  CategoryID::docker, CategoryID::simulators}};
    // A separate scanner for the Trash, already holding one Trash item, so the model has a Trash
    // result whatever scan() is given.
    testing::FakeScanner trashScanner{
        {CategoryID::trash},
        {{CategoryID::trash, testing::outputOf({trashItem("trash", CategoryID::trash, {}, 9)})}}};
    // Shared between the test and the environment, so the test can hold, release and set outcomes
    // on the same remover that the model calls.
    std::shared_ptr<testing::FakeRemover> remover = std::make_shared<testing::FakeRemover>();
    // Free bytes reported by the diskSpace fake, out of a total of 500 GB. It is atomic because
    // the model may read it from another thread while the test changes it, as the Trash test does.
    std::atomic<std::int64_t> available{100'000'000'000};
    // While true, the emptyTrash fake keeps running, so a test can watch the sheet in the middle
    // of emptying.
    std::atomic<bool> emptyingHeld{false};
    // Returned by the emptyTrash fake: a message means that attempt failed, and nullopt means it
    // succeeded.
    std::optional<std::string> emptyFailure;
    // Guards revealed, which the reveal fake appends to and the test reads while polling.
    std::mutex revealedMutex;
    std::vector<std::string> revealed;
    // The move to another disk; none: the model's own.
    std::function<services::Mover::Outcome(const model::CleanupItem&, const std::string&,
                                           const services::Mover::Progress&, std::stop_token)>
        mover;
    // Null until scan() runs; each call to scan() replaces it. Declared before window, so it is
    // destroyed after the window and the sheets parented to it, which hold a reference to the
    // model.
    std::unique_ptr<app::AppModel> model;
    QWidget window;

    void SetUp() override {
        // Sheets are parented to this window and drawn inside it, so it is shown before any test
        // opens one.
        window.resize(1000, 700);
        window.show();
    }

    // Groups the items by their category into scan results, builds a fresh environment around the
    // fakes, and makes and scans a new model. Fields such as mover therefore have to be set before
    // this call to take effect.
    void scan(std::vector<model::CleanupItem> items) {
        model::ScanResults outputs;
        for (model::CleanupItem& item : items) {
            outputs[item.category].items.push_back(std::move(item));
        }
        scanner.setOutputs(std::move(outputs));
        app::AppEnvironment environment = testing::fakeEnvironment({&scanner});
        environment.remover = remover;
        environment.trashScanner = &trashScanner;
        // Total is fixed at 500 GB; free space is read on every call, so a change to available
        // shows in later readings such as the free space after emptying.
        environment.diskSpace = [this] {
            return model::DiskSpace{500'000'000'000, available.load()};
        };
        // Polls every 5 ms until the test releases emptyingHeld or the model requests a stop, then
        // returns emptyFailure. With emptyingHeld false it returns at once.
        environment.emptyTrash = [this](std::stop_token stop) -> std::optional<std::string> {
            while (emptyingHeld && !stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return emptyFailure;
        };
        // Records each revealed path under the mutex, whatever thread the model calls it from.
        environment.reveal = [this](const std::string& path, std::stop_token) {
            const std::lock_guard lock(revealedMutex);
            revealed.push_back(path);
        };
        // Only a test that sets a mover replaces the environment's move; the others keep the one
        // fakeEnvironment supplies.
        if (mover) {
            environment.move = mover;
        }
        model = testing::makeModel(std::move(environment));
        model->startScan();
        // The sheets are built from scan results, so the test waits until the scan has ended
        // before it continues.
        ASSERT_TRUE(testing::waitFor([&] { return !model->isScanning(); }));
    }

    // Ticks ids, prepares the cleanup and opens its sheet over the window.
    QPointer<CleanupSheet> open(std::set<std::string> ids) {
        // Ticks exactly these ids and asks the model to build a cleanup session from them.
        model->setSelection(std::move(ids));
        model->prepareCleanup();
        // Records a failure and returns null when no session was made, so the caller's
        // ASSERT_TRUE(sheet) stops the test instead of dereferencing a null session.
        EXPECT_NE(model->cleanup(), nullptr);
        if (!model->cleanup()) {
            return nullptr;
        }
        // Parented to the window; the returned QPointer becomes null once the sheet is deleted,
        // which is how the tests see it go.
        auto* sheet = new CleanupSheet(*model, model->cleanup(), &window);
        sheet->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet, testing::kHangGuardMs));
        return sheet;
    }

    // Runs the prepared cleanup to its result through the sheet's own button (no permanent items).
    void runToResult(CleanupSheet& sheet) {
        // With no items that are removed for good, no confirmation alert appears, so this click
        // starts the run straight away.
        button(sheet, QStringLiteral("cleanup.primary"))->click();
        TRY_EXPECT_TRUE(sheet.session()->phase() == Phase::finished);
        // The phase reaching finished is not enough on its own; the test also waits until the
        // result page has put up its Done button.
        TRY_EXPECT_TRUE(button(sheet, QStringLiteral("cleanup.done")) != nullptr);
    }
};

// The sizes give the titles checked below: nm 3 MB, log 200 KB and t2 1 MB go to the Trash, while
// the image (5 MB, with containers c1 and c2), container c1 (100 KB) and the simulator device (7
// MB) are removed by their tools.
std::vector<model::CleanupItem> everyKind() {
    return {
        titled(trashItem("nm", CategoryID::projects, {"/home/tester/a/node_modules"}, 3'000'000),
               "node_modules"),
        titled(trashItem("log", CategoryID::logs, {"/home/tester/l"}, 200'000), "Old logs"),
        titled(trashItem("t2", CategoryID::projects, {"/home/tester/b/target"}, 1'000'000),
               "target"),
        testing::dockerItem("image", model::DockerImage{"sha", {"c1", "c2"}, {"web"}}, 5'000'000),
        testing::dockerItem("c1", model::DockerContainer{"c1"}, 100'000),
        testing::simulatorItem("device", 7'000'000)};
}

// Checks that no button on the confirmation is default or autoDefault, then checks that no Return
// or Enter variant starts the cleanup, and that Escape cancels it.
TEST_F(SheetFixture, ReturnAndCtrlReturnNeverStartACleanupAndEscapeCancels) {
    scan(everyKind());
    QPointer<CleanupSheet> sheet = open({"nm", "log"});
    ASSERT_TRUE(sheet);
    QPushButton* primary = button(*sheet, QStringLiteral("cleanup.primary"));
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->text(), QStringLiteral("Move to Trash"));
    for (QPushButton* candidate : sheet->findChildren<QPushButton*>()) {
        EXPECT_FALSE(candidate->autoDefault()) << candidate->text().toStdString();
        EXPECT_FALSE(candidate->isDefault()) << candidate->text().toStdString();
    }

    // Return with the initial focus, Ctrl+Return, Return on the focused primary button and keypad
    // Enter; none of them may click the primary button.
    press(*sheet, Qt::Key_Return);
    press(*sheet, Qt::Key_Return, Qt::ControlModifier);
    primary->setFocus();
    press(*sheet, Qt::Key_Return);
    press(*sheet, Qt::Key_Enter, Qt::KeypadModifier);
    // A cleanup those keys had started would have ended and handed back its result by now.
    ASSERT_TRUE(testing::settle(*model));
    ASSERT_TRUE(sheet);
    // The session is still waiting for confirmation, so none of those keys started a run.
    EXPECT_EQ(model->cleanup()->phase(), Phase::confirming);
    EXPECT_TRUE(sheet->isVisible());

    // Escape cancels: the sheet hides or goes, the model drops the session, and the remover was
    // never called.
    press(*sheet, Qt::Key_Escape);
    TRY_EXPECT_TRUE(!sheet || !sheet->isVisible());
    EXPECT_EQ(model->cleanup(), nullptr);
    EXPECT_TRUE(remover->removed().empty());
}

// One confirmation layout. permanentSubtitle is only compared when the permanent section is shown.
struct ConfirmationCase {
    const char* name;
    std::set<std::string> ticked;
    QString title;
    bool trashSection;
    bool permanentSection;
    QString permanentSubtitle;
    QString primary;
    bool destructive;
    QStringList categories; // the lines' titles, top to bottom
};

// The titles add up the ticked sizes: 3 + 0.2 + 1 = 4.2 MB, 7 + 0.1 = 7.1 MB, and 0.2 + 5 + 7 =
// 12.2 MB.
TEST_F(SheetFixture, TheConfirmationSaysWhatGoesWhere) {
    scan(everyKind());
    const QString shortSubtitle =
        QStringLiteral("Docker and Xcode remove these themselves. This can't be undone.");
    // In the mixed case the image lists containers c1 and c2, which gives the extra sentence about
    // 2 stopped containers; in the tools-only case c1 is ticked on its own and no image is, so the
    // subtitle stays short.
    const std::vector<ConfirmationCase> cases = {
        {"trash only",
         {"nm", "log", "t2"},
         QStringLiteral("Clean 4.2 MB?"),
         true,
         false,
         {},
         QStringLiteral("Move to Trash"),
         false,
         {QStringLiteral("Project Builds"), QStringLiteral("Logs")}},
        {"tools only",
         {"device", "c1"},
         QStringLiteral("Clean 7.1 MB?"),
         false,
         true,
         shortSubtitle,
         QStringLiteral("Clean…"),
         true,
         {QStringLiteral("Simulators"), QStringLiteral("Docker")}},
        {"mixed, an image takes a container along",
         {"log", "image", "device"},
         QStringLiteral("Clean 12.2 MB?"),
         true,
         true,
         QStringLiteral("Docker and Xcode remove these themselves. This can't be undone. Docker "
                        "also removes 2 stopped containers of the selected images."),
         QStringLiteral("Clean…"),
         true,
         {QStringLiteral("Logs"), QStringLiteral("Simulators"), QStringLiteral("Docker")}},
    };
    // Each case opens its own sheet and cancels it at the end, so the next open() prepares a new
    // session.
    for (const ConfirmationCase& expected : cases) {
        SCOPED_TRACE(expected.name);
        QPointer<CleanupSheet> sheet = open(expected.ticked);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(labelText(*sheet, QStringLiteral("cleanup.title")), expected.title);
        // None of these kinds is risky, so the risky banner must stay hidden.
        EXPECT_EQ(findVisible<QWidget>(*sheet, QStringLiteral("cleanup.risky")), nullptr);
        QWidget* trash = findVisible<QWidget>(*sheet, QStringLiteral("cleanup.trashSection"));
        QWidget* permanent =
            findVisible<QWidget>(*sheet, QStringLiteral("cleanup.permanentSection"));
        EXPECT_EQ(trash != nullptr, expected.trashSection);
        EXPECT_EQ(permanent != nullptr, expected.permanentSection);
        if (trash) {
            EXPECT_EQ(labelText(*trash, QStringLiteral("cleanup.sectionTitle")),
                      QStringLiteral("Move to the Trash"));
            EXPECT_EQ(labelText(*trash, QStringLiteral("cleanup.sectionSubtitle")),
                      QStringLiteral("You can put them back from the Trash until you empty it."));
        }
        if (permanent) {
            EXPECT_EQ(labelText(*permanent, QStringLiteral("cleanup.sectionTitle")),
                      QStringLiteral("Remove for good"));
            EXPECT_EQ(labelText(*permanent, QStringLiteral("cleanup.sectionSubtitle")),
                      expected.permanentSubtitle);
        }
        // Lines of the Trash section come before those of the permanent section. Within the tools
        // the order is Simulators, then Docker, even though the set sorts "c1" before "device".
        EXPECT_EQ(labelTexts(*sheet, QStringLiteral("cleanup.categoryTitle")), expected.categories);
        auto* primary =
            qobject_cast<PrimaryButton*>(button(*sheet, QStringLiteral("cleanup.primary")));
        ASSERT_TRUE(primary);
        EXPECT_EQ(primary->text(), expected.primary);
        EXPECT_EQ(primary->isDestructive(), expected.destructive);
        button(*sheet, QStringLiteral("cleanup.cancel"))->click();
        TRY_EXPECT_TRUE(!sheet || !sheet->isVisible());
        EXPECT_EQ(model->cleanup(), nullptr);
    }
    // Cancelling any of the three sheets must not remove anything.
    EXPECT_TRUE(remover->removed().empty());
}

// Project Builds holds nm (3 MB) and t2 (1 MB), giving "2 items" and "4 MB"; Logs holds log,
// giving "1 item" and "200 KB". Only the Trash section is shown, so there is a single section
// size: 4.2 MB.
TEST_F(SheetFixture, ACategoryLineCountsAndSumsOnlyItsSection) {
    scan(everyKind());
    QPointer<CleanupSheet> sheet = open({"nm", "log", "t2"});
    ASSERT_TRUE(sheet);
    // Project Builds before Logs whatever the run's order; two items of 4 MB.
    EXPECT_EQ(labelTexts(*sheet, QStringLiteral("cleanup.categoryCount")),
              (QStringList{QStringLiteral("2 items"), QStringLiteral("1 item")}));
    EXPECT_EQ(labelTexts(*sheet, QStringLiteral("cleanup.categorySize")),
              (QStringList{QStringLiteral("4 MB"), QStringLiteral("200 KB")}));
    EXPECT_EQ(labelTexts(*sheet, QStringLiteral("cleanup.sectionSize")),
              (QStringList{QStringLiteral("4.2 MB")}));
}

// Four worktree items, each titled "feature-" plus its id. In both banners checked below the first
// three titles are named.
TEST_F(SheetFixture, TheRiskyBannerNamesThreeAndMarksMore) {
    std::vector<model::CleanupItem> items;
    for (const char* name : {"w1", "w2", "w3", "w4"}) {
        items.push_back(titled(
            trashItem(name, CategoryID::worktrees, {std::string("/home/tester/") + name}, 10),
            std::string("feature-") + name));
    }
    scan(items);
    QPointer<CleanupSheet> three = open({"w1", "w2", "w3"});
    ASSERT_TRUE(three);
    // With exactly three items every name is listed and the sentence ends with a period.
    EXPECT_EQ(labelText(*three, QStringLiteral("cleanup.risky")),
              QStringLiteral("3 selected items are marked Risky: feature-w1, feature-w2, "
                             "feature-w3. They may hold data that exists nowhere else."));
    button(*three, QStringLiteral("cleanup.cancel"))->click();
    // Waits for the model to drop the cancelled session before preparing the next one.
    TRY_EXPECT_TRUE(model->cleanup() == nullptr);

    QPointer<CleanupSheet> four = open({"w1", "w2", "w3", "w4"});
    ASSERT_TRUE(four);
    // With a fourth item, only three names are listed, and "…" takes the place of the period that
    // follows them.
    EXPECT_EQ(labelText(*four, QStringLiteral("cleanup.risky")),
              QStringLiteral("4 selected items are marked Risky: feature-w1, feature-w2, "
                             "feature-w3… They may hold data that exists nowhere else."));
    button(*four, QStringLiteral("cleanup.cancel"))->click();
    TRY_EXPECT_TRUE(model->cleanup() == nullptr);

    // Japanese and Chinese list the names with their own mark; Japanese ends a list that goes on
    // with its own word ("など") and keeps its "。", Chinese goes straight on after the "…".
    struct Case {
        const char* language;
        QString list;
    };
    for (const Case& test :
         {Case{"ja", QStringLiteral("：feature-w1、feature-w2、feature-w3など。ほか")},
          Case{"zh-Hans", QStringLiteral("：feature-w1、feature-w2、feature-w3…其中")},
          Case{"zh-Hant", QStringLiteral("：feature-w1、feature-w2、feature-w3…其中")}}) {
        // The language is switched before the sheet is built, and English is restored before the
        // expectation, so a failed check does not leave later code in another language.
        app::InterfaceLanguage::install(test.language, application);
        QPointer<CleanupSheet> sheet = open({"w1", "w2", "w3", "w4"});
        ASSERT_TRUE(sheet) << test.language;
        QString risky = labelText(*sheet, QStringLiteral("cleanup.risky"));
        button(*sheet, QStringLiteral("cleanup.cancel"))->click();
        TRY_EXPECT_TRUE(model->cleanup() == nullptr);
        testing::restoreEnglish();
        risky.remove(QChar(0x2060)); // the word joiners that keep CJK neighbours together
        EXPECT_TRUE(risky.contains(test.list)) << test.language << ": " << risky.toStdString();
    }
}

// Log goes to the Trash while image and device are removed for good. The alert counts only those
// two, which gives "Remove 2 items for good?".
TEST_F(SheetFixture, PermanentItemsAskAgainAndOnlyTheDestructiveAnswerStarts) {
    scan(everyKind());
    QPointer<CleanupSheet> sheet = open({"log", "image", "device"});
    ASSERT_TRUE(sheet);
    QPushButton* primary = button(*sheet, QStringLiteral("cleanup.primary"));
    primary->click();
    // The alert is looked up as a named child of the sheet, which also shows that it belongs to
    // the sheet.
    auto* alert = sheet->findChild<QMessageBox*>(QStringLiteral("cleanup.confirmPermanent"));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Remove 2 items for good?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Docker and Xcode remove these items without the Trash. This "
                             "can't be undone."));
    // It is drawn over the sheet in the window. After clicks behind the sheet and on it, Escape
    // and Return answer "Cancel", the default of a destructive question, and the sheet behind
    // gets neither.
    EXPECT_FALSE(alert->isWindow());
    EXPECT_EQ(alert->window(), &window);
    // Keys from testing::desktopKey go to the active window, so the window is made active before
    // they are sent.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testing::kHangGuardMs));
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        // The first pass answers the alert and it goes, so the second pass opens a new one from
        // the primary button.
        if (!alert) {
            primary->click();
            alert = sheet->findChild<QMessageBox*>(QStringLiteral("cleanup.confirmPermanent"));
        }
        ASSERT_TRUE(alert);
        QPointer<QMessageBox> shown = alert;
        // One click in the window's corner, behind the sheet, then one on the sheet itself, before
        // the key.
        testing::desktopClick(window, QPoint(4, 4));
        testing::desktopClick(window, sheet->mapTo(&window, QPoint(4, 4)));
        testing::desktopKey(key);
        // Waits until the alert has been deleted; the session must still be confirming, so neither
        // key chose the destructive answer.
        TRY_EXPECT_TRUE(!shown);
        alert = nullptr;
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(model->cleanup()->phase(), Phase::confirming);
    }

    primary->click();
    alert = sheet->findChild<QMessageBox*>(QStringLiteral("cleanup.confirmPermanent"));
    ASSERT_TRUE(alert);
    // Only this answer starts the run.
    alertButton(*alert, QStringLiteral("Remove for Good and Clean"))->click();
    TRY_EXPECT_TRUE(sheet->session()->phase() == Phase::finished);
    // All three ticked items reach the remover, in the order log, image, device.
    EXPECT_EQ(remover->removed(), (std::vector<std::string>{"log", "image", "device"}));
    EXPECT_EQ(labelText(*sheet, QStringLiteral("cleanup.resultTitle")),
              QStringLiteral("Cleaning finished"));
    // Docker and the simulator tool took most; only the Trash part offers emptying.
    EXPECT_EQ(labelText(*findVisible<QWidget>(*sheet, QStringLiteral("cleanup.removedByTools")),
                        QStringLiteral("value")),
              QStringLiteral("12 MB"));
    // The log went to the Trash, so the result still offers to empty it.
    EXPECT_TRUE(button(*sheet, QStringLiteral("cleanup.emptyTrash")));
}

// The remover is held on its first item, so the running page can be checked while nothing has
// finished.
TEST_F(SheetFixture, WhileRunningTheSheetShowsProgressStopsOnRequestAndCantBeDismissed) {
    scan(everyKind());
    QPointer<CleanupSheet> sheet = open({"nm", "t2", "log"});
    ASSERT_TRUE(sheet);
    remover->hold();
    button(*sheet, QStringLiteral("cleanup.primary"))->click();
    TRY_EXPECT_EQ(remover->waiting(), 1);
    auto* bar = findVisible<QProgressBar>(*sheet, QStringLiteral("cleanup.progress"));
    ASSERT_TRUE(bar);
    // The bar counts items, not bytes: three ticked items and none done yet.
    EXPECT_EQ(bar->maximum(), 3);
    EXPECT_EQ(bar->value(), 0);
    // The run names node_modules first, although the set sorts "log" first, so the run's order
    // does not follow the order of the ids.
    EXPECT_EQ(labelText(*sheet, QStringLiteral("cleanup.progressText")),
              QStringLiteral("0 of 3 · node_modules"));

    // Neither Escape nor close() may close a running sheet.
    press(*sheet, Qt::Key_Escape);
    sheet->close();
    testing::flushPostedEvents();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());

    QPushButton* stop = button(*sheet, QStringLiteral("cleanup.stop"));
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->text(), QStringLiteral("Stop"));
    // The button changes to "Stopping…" and is disabled at once, while the held remover has still
    // not returned.
    stop->click();
    EXPECT_EQ(stop->text(), QStringLiteral("Stopping…"));
    EXPECT_FALSE(stop->isEnabled());
    remover->release();
    TRY_EXPECT_TRUE(sheet->session()->phase() == Phase::finished);
    // A stopped run ends in "Cleaning stopped" with the checkmark icon, not the failure icon.
    EXPECT_EQ(labelText(*sheet, QStringLiteral("cleanup.resultTitle")),
              QStringLiteral("Cleaning stopped"));
    EXPECT_EQ(findVisible<QLabel>(*sheet, QStringLiteral("cleanup.resultIcon"))
                  ->property("symbol")
                  .toString(),
              QStringLiteral("checkmark.circle.fill"));
    // Only node_modules, the item that was with the remover when Stop was pressed, was moved, so
    // the Trash got 3 MB and t2 and log were never started.
    EXPECT_EQ(labelText(*findVisible<QWidget>(*sheet, QStringLiteral("cleanup.moved")),
                        QStringLiteral("value")),
              QStringLiteral("3 MB"));
}

// A session with no items is put into the model directly and set to running, which open() could
// not do, since it always ticks items.
TEST_F(SheetFixture, ARunOfNoItemsShowsAnEmptyBarAndAnEmptyResult) {
    scan({});
    auto session = std::make_shared<CleanupSession>(std::vector<model::CleanupItem>{});
    app::AppModelTestAccess::setCleanup(*model, session);
    session->setPhase(Phase::running);
    auto* sheet = new CleanupSheet(*model, session, &window);
    sheet->open();
    auto* bar = findVisible<QProgressBar>(*sheet, QStringLiteral("cleanup.progress"));
    ASSERT_TRUE(bar);
    // With no items the bar's maximum is 1, not 0; Qt shows a busy indicator when minimum and
    // maximum are both 0.
    EXPECT_EQ(bar->maximum(), 1);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(labelText(*sheet, QStringLiteral("cleanup.progressText")),
              QStringLiteral("0 of 0 · "));

    // Equal free space before and after gives "1 MB → 1 MB". With nothing moved or removed, the
    // rows for moved space, tool removals, the Trash note and emptying stay hidden.
    session->setFreeBefore(1'000'000);
    session->setFreeAfter(1'000'000);
    session->setPhase(Phase::finished);
    EXPECT_EQ(labelText(*sheet, QStringLiteral("cleanup.resultTitle")),
              QStringLiteral("Cleaning finished"));
    EXPECT_EQ(findVisible<QWidget>(*sheet, QStringLiteral("cleanup.moved")), nullptr);
    EXPECT_EQ(findVisible<QWidget>(*sheet, QStringLiteral("cleanup.removedByTools")), nullptr);
    EXPECT_EQ(findVisible<QWidget>(*sheet, QStringLiteral("cleanup.trashNote")), nullptr);
    EXPECT_EQ(button(*sheet, QStringLiteral("cleanup.emptyTrash")), nullptr);
    EXPECT_EQ(labelText(*findVisible<QWidget>(*sheet, QStringLiteral("cleanup.freeSpace")),
                        QStringLiteral("value")),
              QStringLiteral("1 MB → 1 MB"));
    // Return is "Done" now.
    press(*sheet, Qt::Key_Return);
    TRY_EXPECT_TRUE(model->cleanup() == nullptr);
    EXPECT_FALSE(sheet->isVisible());
}

// Both ticked items fail with their own reasons.
TEST_F(SheetFixture, WhenEveryItemFailsTheResultListsThemAll) {
    scan(everyKind());
    remover->setOutcome("nm", services::Remover::Failed{"It is in use by “Code”."});
    remover->setOutcome("log", services::Remover::Failed{"It changed since the scan. Scan again."});
    QPointer<CleanupSheet> sheet = open({"nm", "log"});
    ASSERT_TRUE(sheet);
    runToResult(*sheet);
    // When every item fails, the icon changes to the exclamation mark, but the title still says
    // "Cleaning finished".
    EXPECT_EQ(findVisible<QLabel>(*sheet, QStringLiteral("cleanup.resultIcon"))
                  ->property("symbol")
                  .toString(),
              QStringLiteral("exclamationmark.circle.fill"));
    EXPECT_EQ(labelText(*sheet, QStringLiteral("cleanup.resultTitle")),
              QStringLiteral("Cleaning finished"));
    EXPECT_EQ(labelText(*sheet, QStringLiteral("cleanup.failureCount")),
              QStringLiteral("2 not removed"));
    QWidget* entries = sheet->findChild<QWidget*>(QStringLiteral("cleanup.failureEntries"));
    ASSERT_TRUE(entries);
    // The titles are gathered first and the reasons second, so the expected list holds both titles
    // and then both reasons, not title and reason pairs.
    QStringList shown;
    for (ElidedLabel* title : entries->findChildren<ElidedLabel*>()) {
        shown.append(title->text());
    }
    for (QLabel* reason : entries->findChildren<QLabel*>()) {
        shown.append(reason->text());
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("node_modules"), QStringLiteral("Old logs"),
                                  QStringLiteral("It is in use by “Code”."),
                                  QStringLiteral("It changed since the scan. Scan again.")}));
    // Nothing reached the Trash, so there is no moved row and no offer to empty it; the free space
    // row is still shown.
    EXPECT_EQ(findVisible<QWidget>(*sheet, QStringLiteral("cleanup.moved")), nullptr);
    EXPECT_EQ(button(*sheet, QStringLiteral("cleanup.emptyTrash")), nullptr);
    EXPECT_TRUE(findVisible<QWidget>(*sheet, QStringLiteral("cleanup.freeSpace")));
    button(*sheet, QStringLiteral("cleanup.done"))->click();
    TRY_EXPECT_TRUE(model->cleanup() == nullptr);
}

// One item goes to the Trash, so the result offers to empty it, with the note checked below.
TEST_F(SheetFixture, EmptyingTheTrashFromTheResult) {
    scan(everyKind());
    QPointer<CleanupSheet> sheet = open({"nm"});
    ASSERT_TRUE(sheet);
    runToResult(*sheet);
    EXPECT_EQ(labelText(*sheet, QStringLiteral("cleanup.trashNote")),
              QStringLiteral("Files in the Trash still take space. Empty the Trash to get it "
                             "back, or check them in the file manager first."));

    // A failed attempt changes nothing on the sheet; the window shows the message.
    emptyFailure = "Finder did not answer.";
    button(*sheet, QStringLiteral("cleanup.emptyTrash"))->click();
    auto* alert = sheet->findChild<QMessageBox*>(QStringLiteral("cleanup.confirmEmptyTrash"));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("Empty the Trash?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Everything in the Trash is deleted for good, including files you "
                             "put there yourself. This can't be undone."));
    alertButton(*alert, QStringLiteral("Empty Trash"))->click();
    TRY_EXPECT_TRUE(model->trashMessage().has_value());
    TRY_EXPECT_TRUE(!model->isEmptyingTrash());
    // After a failure the session is not marked as emptied, and the button stays visible and
    // enabled so the user can try again.
    EXPECT_FALSE(sheet->session()->trashEmptied());
    ASSERT_TRUE(button(*sheet, QStringLiteral("cleanup.emptyTrash")));
    EXPECT_TRUE(button(*sheet, QStringLiteral("cleanup.emptyTrash"))->isEnabled());

    // While the Trash is emptied nothing closes the sheet; then the note and the space change.
    emptyFailure.reset();
    emptyingHeld = true;
    available = 100'000'500'000;
    button(*sheet, QStringLiteral("cleanup.emptyTrash"))->click();
    alert = sheet->findChild<QMessageBox*>(QStringLiteral("cleanup.confirmEmptyTrash"));
    ASSERT_TRUE(alert);
    alertButton(*alert, QStringLiteral("Empty Trash"))->click();
    TRY_EXPECT_TRUE(model->isEmptyingTrash());
    // While emptying runs, both the empty button and Done are disabled, and a progress row is
    // shown.
    EXPECT_FALSE(button(*sheet, QStringLiteral("cleanup.emptyTrash"))->isEnabled());
    EXPECT_FALSE(button(*sheet, QStringLiteral("cleanup.done"))->isEnabled());
    EXPECT_TRUE(findVisible<QWidget>(*sheet, QStringLiteral("cleanup.emptying")));
    // Return and Escape during emptying may neither close the sheet nor drop the session.
    press(*sheet, Qt::Key_Return);
    press(*sheet, Qt::Key_Escape);
    testing::flushPostedEvents();
    EXPECT_NE(model->cleanup(), nullptr);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    // Releasing the fake lets the emptying end successfully.
    emptyingHeld = false;
    TRY_EXPECT_TRUE(sheet->session()->trashEmptied());
    EXPECT_EQ(labelText(*sheet, QStringLiteral("cleanup.trashNote")),
              QStringLiteral("The Trash is empty."));
    EXPECT_EQ(button(*sheet, QStringLiteral("cleanup.emptyTrash")), nullptr);
    // 100,000,500,000 bytes still rounds to "100 GB", so the exact new value is checked on the
    // session below.
    EXPECT_EQ(labelText(*findVisible<QWidget>(*sheet, QStringLiteral("cleanup.freeSpace")),
                        QStringLiteral("value")),
              QStringLiteral("100 GB → 100 GB"));
    EXPECT_EQ(sheet->session()->freeAfter(), std::optional<std::int64_t>(100'000'500'000));
    EXPECT_TRUE(button(*sheet, QStringLiteral("cleanup.done"))->isEnabled());
    // After emptying, Done is enabled again, and Return closes the sheet and drops the session.
    press(*sheet, Qt::Key_Return);
    TRY_EXPECT_TRUE(model->cleanup() == nullptr);
}

// The move sheet over sessions the test drives, stored in the model as startMove stores them.
struct MoveSheetFixture : SheetFixture {
    std::shared_ptr<app::MoveSession> session;
    QPointer<MoveSheet> sheet;

    void openMove(const std::string& destination) {
        // Scans nothing; the model is needed only to hold the move and to answer the sheet.
        scan({});
        session = std::make_shared<app::MoveSession>(
            titled(trashItem("m", CategoryID::largeFiles, {"/home/tester/Movie.mov"}, 10),
                   "Movie.mov"),
            QString::fromStdString(destination));
        app::AppModelTestAccess::setMove(*model, session);
        sheet = new MoveSheet(*model, session, &window);
        sheet->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, testing::kHangGuardMs));
    }

    // True while the sheet shows its checking state instead of the bar.
    bool checking() { return findVisible<QWidget>(*sheet, QStringLiteral("move.checking")); }
    // Null while the bar is hidden, for example while checking.
    QProgressBar* bar() { return findVisible<QProgressBar>(*sheet, QStringLiteral("move.bar")); }
};

TEST_F(MoveSheetFixture, CheckingThenCopyingWithAClampedBarAndNoWayOut) {
    openMove("/home/tester/Backup");
    // The title quotes the item's title, which titled() set to Movie.mov.
    EXPECT_EQ(labelText(*sheet, QStringLiteral("move.title")),
              QStringLiteral("Moving “Movie.mov”"));
    // A destination under /home/tester is shown with ~. The later test's /home/testerdir starts
    // with the same letters but is a different folder, and it stays whole.
    EXPECT_EQ(labelText(*sheet, QStringLiteral("move.destination")), QStringLiteral("To ~/Backup"));
    // Bytes copied before the total is known, and a negative total, both keep the sheet checking
    // without a bar.
    session->setCopied(5);
    EXPECT_TRUE(checking());
    EXPECT_EQ(bar(), nullptr);
    session->setTotal(-1);
    EXPECT_TRUE(checking());

    session->setTotal(2'000'000);
    EXPECT_FALSE(checking());
    ASSERT_TRUE(bar());
    session->setCopied(500'000);
    // 500,000 of 2,000,000 bytes is a quarter, compared against the bar's own maximum rather than
    // against the byte count.
    EXPECT_EQ(bar()->value(), bar()->maximum() / 4);
    EXPECT_EQ(labelText(*sheet, QStringLiteral("move.copied")),
              QStringLiteral("500 KB of 2 MB copied"));
    session->setCopied(2'000'000);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_EQ(labelText(*sheet, QStringLiteral("move.copied")),
              QStringLiteral("2 MB of 2 MB copied"));
    // Copied bytes above the total keep the bar at its maximum, and a total of 0 goes back to
    // checking.
    session->setCopied(3'000'000);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    session->setTotal(0);
    EXPECT_TRUE(checking());

    // During a move, Return, Escape and close() leave the sheet open and the move in the model.
    press(*sheet, Qt::Key_Return);
    press(*sheet, Qt::Key_Escape);
    sheet->close();
    testing::flushPostedEvents();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(model->move(), session);
}

// A report changes the bar and the words beside it; the window shows both as they were or both
// as they are, never a bar ahead of its words.
TEST_F(MoveSheetFixture, TheBarAndItsWordsReachTheScreenTogether) {
    openMove("/home/tester/Backup");
    // Compares the widget's area as the window shows it on screen with the same area rendered now
    // by sheet->grab(). Both are converted to RGB32 so that image formats alone can't make them
    // differ.
    const auto onScreen = [&](QWidget* widget) {
        const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
        const QImage now = sheet->grab().toImage();
        const QRect shown(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        const QRect drawn(widget->mapTo(sheet.data(), QPoint(0, 0)), widget->size());
        return screen.copy(shown).convertToFormat(QImage::Format_RGB32) ==
               now.copy(drawn).convertToFormat(QImage::Format_RGB32);
    };
    // The events are flushed here, so the first report is painted before the screen is read.
    session->setProgress(0, 20'000'000);
    testing::flushPostedEvents();
    ASSERT_TRUE(bar());
    QLabel* words = findVisible<QLabel>(*sheet, QStringLiteral("move.copied"));
    ASSERT_TRUE(words);
    EXPECT_EQ(words->text(), QStringLiteral("0 bytes of 20 MB copied"));
    ASSERT_TRUE(onScreen(bar()));
    ASSERT_TRUE(onScreen(words));

    // As the model hands a report over: no event is delivered before the screen is read.
    session->setProgress(20'000'000, 20'000'000);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_EQ(words->text(), QStringLiteral("20 MB of 20 MB copied"));
    EXPECT_EQ(onScreen(bar()), onScreen(words));
    // Once the events are delivered, both widgets show the new report on screen.
    testing::flushPostedEvents();
    EXPECT_TRUE(onScreen(bar()));
    EXPECT_TRUE(onScreen(words));
}

TEST_F(MoveSheetFixture, MovedShowsTheCopyAndReturnCloses) {
    openMove("/media/tester/Disk");
    // The outcome's path is shown and revealed, not the destination the move was opened with.
    session->setOutcome(services::Mover::Moved{"/home/tester/Backup/Movie.mov"});
    EXPECT_EQ(labelText(*sheet, QStringLiteral("move.resultTitle")), QStringLiteral("Moved"));
    QString message = labelText(*sheet, QStringLiteral("move.message"));
    // U+200B characters in the message are left out of the comparison.
    message.remove(QChar(0x200B));
    EXPECT_EQ(message, QStringLiteral("“Movie.mov” is now in ~/Backup/Movie.mov. The original is "
                                      "in the Trash; its space comes back when you empty the "
                                      "Trash."));
    // Reveal goes through the environment's reveal fake on whatever thread the model uses, so the
    // check polls under the mutex.
    button(*sheet, QStringLiteral("move.reveal"))->click();
    TRY_EXPECT_TRUE([&] {
        const std::lock_guard lock(revealedMutex);
        return revealed == std::vector<std::string>{"/home/tester/Backup/Movie.mov"};
    }());
    // After a move, the close button reads "Done", and Return activates it.
    EXPECT_EQ(button(*sheet, QStringLiteral("move.close"))->text(), QStringLiteral("Done"));
    press(*sheet, Qt::Key_Return);
    TRY_EXPECT_TRUE(model->move() == nullptr);
    EXPECT_FALSE(sheet && sheet->isVisible());
}

TEST_F(MoveSheetFixture, MovedSaysWhereItsWorkFolderStayedAndWhatItTakes) {
    openMove("/home/tester/Backup");
    services::Mover::Moved moved{"/home/tester/Backup/Movie.mov"};
    // A work folder that stayed behind, with its size, gives the extra sentence: 50,000,000 bytes
    // reads as 50 MB.
    moved.workLeft = "/home/tester/Backup/Tarvik unfinished move 1A2B3C4D";
    moved.workLeftBytes = 50'000'000;
    session->setOutcome(moved);
    QString said = labelText(*sheet, QStringLiteral("move.workLeft"));
    said.remove(QChar(0x200B));
    EXPECT_EQ(said, QStringLiteral("The move's work folder “~/Backup/Tarvik unfinished move "
                                   "1A2B3C4D” couldn't be removed; it still takes up 50 MB."));
}

TEST_F(MoveSheetFixture, NotMovedGivesTheReasonAndEscapeCloses) {
    openMove("/home/testerdir/Backup");
    EXPECT_EQ(labelText(*sheet, QStringLiteral("move.destination")),
              QStringLiteral("To /home/testerdir/Backup"));
    // The failure reason is shown word for word, the close button reads "OK", and there is no
    // reveal button.
    session->setOutcome(services::Mover::Failed{"The disk is full. Nothing was changed."});
    EXPECT_EQ(labelText(*sheet, QStringLiteral("move.resultTitle")), QStringLiteral("Not moved"));
    EXPECT_EQ(labelText(*sheet, QStringLiteral("move.message")),
              QStringLiteral("The disk is full. Nothing was changed."));
    EXPECT_EQ(button(*sheet, QStringLiteral("move.close"))->text(), QStringLiteral("OK"));
    EXPECT_EQ(button(*sheet, QStringLiteral("move.reveal")), nullptr);
    press(*sheet, Qt::Key_Escape);
    TRY_EXPECT_TRUE(model->move() == nullptr);
}

// Runs a real move through the model with a mover that returns only after its stop token is set.
TEST_F(SheetFixture, StopAsksTheRunningMoveToStop) {
    std::atomic<bool> sawStop{false};
    // A mover that waits for its stop.
    mover = [&](const model::CleanupItem&, const std::string&, const services::Mover::Progress&,
                std::stop_token stop) -> services::Mover::Outcome {
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        sawStop = true;
        return services::Mover::Failed{"The move was stopped."};
    };
    scan({titled(trashItem("m", CategoryID::logs, {"/home/tester/m"}, 10), "m")});
    // Starts the move on the one scanned item; the sheet below is opened over the session that the
    // model stored.
    model->startMove(model->result(CategoryID::logs).items.front(), QStringLiteral("/media/disk"));
    ASSERT_NE(model->move(), nullptr);
    QPointer<MoveSheet> sheet = new MoveSheet(*model, model->move(), &window);
    sheet->open();
    // Stop has to reach the mover's stop token, and the mover's failure text must then show as the
    // sheet's message.
    button(*sheet, QStringLiteral("move.stop"))->click();
    TRY_EXPECT_TRUE(sawStop.load());
    TRY_EXPECT_EQ(labelText(*sheet, QStringLiteral("move.message")),
                  QStringLiteral("The move was stopped."));
    // Closing the finished move drops it from the model.
    button(*sheet, QStringLiteral("move.close"))->click();
    TRY_EXPECT_TRUE(model->move() == nullptr);
}

} // namespace
} // namespace tarvik::views
