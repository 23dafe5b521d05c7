// The short jobs of the model: AI questions and the toast, the safe list, emptying and
// measuring the Trash, and updates.

#include "AppTestKit.h"
#include "CleanupTestKit.h"

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "model/RelativeDate.h"
#include "model/Text.h"
#include "model/Translations.h"
#include "platform/ThreadBudget.h"
#include "support/FakeTool.h"
#include "support/FixtureTree.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::app {
namespace {

using model::CategoryID;
using testing::FakeClipboard;
using testing::FakeRemover;
using testing::FakeScanner;
using testing::outputOf;
using testing::trashItem;

// Ids in listed order, so comparisons with it check the order as well as the contents.
std::vector<std::string> idsOf(const std::vector<model::CleanupItem>& items) {
    std::vector<std::string> ids;
    for (const model::CleanupItem& item : items) {
        ids.push_back(item.id);
    }
    return ids;
}

// A short toast time keeps the timing test quick; the witness timer in that test uses the same
// length.
constexpr std::chrono::milliseconds kToastDuration(300);

// model is declared last, so it is destroyed first, before the fakes and the flags that its
// environment's emptyTrash lambda reaches through this.
struct ActionsFixture : ::testing::Test {
    FakeScanner scanner{{CategoryID::duplicates, CategoryID::logs, CategoryID::projects}};
    FakeScanner trashScanner{{CategoryID::trash}};
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeRemover> remover = std::make_shared<FakeRemover>();
    // Counted on the emptying thread and read on the test's thread, hence atomic.
    std::atomic<int> emptyings{0};
    std::optional<std::string> emptyFailure;
    // While set, the fake emptying keeps running until it is cleared or a stop is requested, so a
    // test can see the busy state and make a second call meanwhile.
    std::atomic<bool> holdEmptying{false};
    std::unique_ptr<AppModel> model;

    AppEnvironment environment() {
        // Only the main scanner is in the scanner list; the Trash scanner is handed over
        // separately as trashScanner.
        AppEnvironment environment = testing::fakeEnvironment({&scanner});
        environment.clipboard = clipboard;
        environment.remover = remover;
        environment.trashScanner = &trashScanner;
        environment.aiEnvironment =
            services::AIPrompt::Environment{"Debian GNU/Linux 12", "x86_64", "en_US.UTF-8", "en"};
        environment.toastDuration = kToastDuration;
        // The fake returns emptyFailure as the error text, so nullopt stands for a successful
        // emptying.
        environment.emptyTrash = [this](std::stop_token stop) -> std::optional<std::string> {
            ++emptyings;
            // Polls every 5 ms so it ends soon after a stop is requested.
            while (holdEmptying && !stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return emptyFailure;
        };
        return environment;
    }

    void start(std::vector<model::CleanupItem> logs, bool scanned = true,
               std::vector<model::CleanupItem> duplicates = {}) {
        // The outputs are set before the model is built, so the first scan sees them.
        scanner.setOutputs({{CategoryID::logs, outputOf(std::move(logs))},
                            {CategoryID::duplicates, outputOf(std::move(duplicates))}});
        model = testing::makeModel(environment());
        // scanned = false leaves the model before its first scan, which the tests for the
        // unscanned state need.
        if (scanned) {
            model->startScan();
            // A failed ASSERT here only leaves start(); the calling test goes on after it.
            ASSERT_TRUE(testing::waitFor([&] { return !model->isScanning(); }));
        }
    }

    std::vector<std::string> listed(CategoryID category) const {
        return idsOf(model->result(category).items);
    }
};

TEST_F(ActionsFixture, AListQuestionNamesAtMost150ItemsAndTheToastCountsThem) {
    start({});
    std::vector<model::CleanupItem> items;
    // 200 items, i0 to i199: a list question keeps the first 150, so i149 is in and i150 is out,
    // and the toast counts 150, not 200.
    for (int index = 0; index < 200; ++index) {
        items.push_back(trashItem("i" + std::to_string(index), CategoryID::logs,
                                  {"/home/tester/i" + std::to_string(index)}));
    }
    model->copyListForAI(items, CategoryID::logs);
    ASSERT_EQ(clipboard->texts.size(), 1u);
    EXPECT_TRUE(clipboard->texts[0].contains(QStringLiteral("/home/tester/i149")));
    EXPECT_FALSE(clipboard->texts[0].contains(QStringLiteral("/home/tester/i150")));
    EXPECT_EQ(model->toast(),
              QStringLiteral("Copied 150 items. Paste them into Claude, Codex or ChatGPT."));

    // A single item's question reaches the clipboard later, unlike the list question checked just
    // above, hence the wait.
    model->copyForAI(items[0]);
    ASSERT_TRUE(testing::waitFor([&] { return clipboard->texts.size() == 2; }));
    EXPECT_TRUE(clipboard->texts[1].contains(QStringLiteral("/home/tester/i0")));
    EXPECT_EQ(model->toast(), QStringLiteral("Copied. Paste it into Claude, Codex or ChatGPT."));
}

// The window's texts carry marks that hold a wrapped line together: no-break spaces, and in
// Japanese word joiners between the characters of a date or a relative time. A question pasted
// into another program carries none of them, neither from the item's own texts (written with
// the window's marks when it was scanned) nor from the values it formats itself; the paths stay
// exactly as they are.
TEST_F(ActionsFixture, QuestionsInJapaneseCarryNoneOfTheWindowsLineMarks) {
    // Switches to Japanese with the window's line marks on, and the destructor switches back to
    // English without them, even when an ASSERT ends the test early.
    struct Japanese {
        Japanese() {
            model::Translations::install("ja");
            model::Text::setDisplayTypesetting(true);
        }
        ~Japanese() {
            model::Text::setDisplayTypesetting(false);
            model::Translations::install("en");
        }
    } japanese;
    using namespace std::chrono_literals;
    // 2026-08-18 at noon UTC: the 18th in every time zone within eleven hours of it.
    const auto date = std::chrono::system_clock::from_time_t(1'787'054'400);
    // The path itself holds a no-break space, so the check below removes the path before it looks
    // for marks.
    const std::string path = "/home/tester/old\u00A0notes";
    model::CleanupItem item = trashItem("old", CategoryID::logs, {path}, 1'530'000'000);
    // With both the relative detail and the date set, a question holds text taken from the item
    // and a date it formats itself.
    item.detail = model::relativeDescription(date, date + 92 * 24h);
    item.date = date;
    ASSERT_EQ(item.detail, "3\u2060か\u2060月\u2060前"); // as the window shows it
    start({item});

    model->copyForAI(item);
    ASSERT_TRUE(testing::waitFor([&] { return clipboard->texts.size() == 1; }));
    // The list question is written at once, so the count is checked without waiting.
    model->copyListForAI({item}, CategoryID::logs);
    ASSERT_EQ(clipboard->texts.size(), 2u);
    for (const QString& question : clipboard->texts) {
        SCOPED_TRACE(question.toStdString());
        EXPECT_TRUE(question.contains(QString::fromStdString(path)));
        QString marked = question;
        // Removing the path first keeps its own no-break space from counting as a window mark.
        marked.remove(QString::fromStdString(path));
        EXPECT_FALSE(marked.contains(QChar(0x2060)));
        EXPECT_FALSE(marked.contains(QChar(0x00A0)));
        EXPECT_TRUE(question.contains(QStringLiteral("3か月前")));
    }
    // Only the single item's question is expected to carry the item's date, written without marks.
    EXPECT_TRUE(clipboard->texts[0].contains(QStringLiteral("2026年8月18日")));
}

TEST_F(ActionsFixture, AToastGoesAfterItsTimeUnlessANewerOneWithAnotherTextShows) {
    start({});
    // A witness timer of the toast's own length, started between two showings, fires after the
    // first showing's timer and before the second's (timers of one length fire in the order
    // they were started): what it sees is what the first timer left.
    std::optional<std::optional<QString>> witnessed;
    // The nested optional tells "hasn't fired yet" (outer empty) apart from "fired and saw no
    // toast" (inner empty).
    const auto startWitness = [&] {
        witnessed.reset();
        // With the model as the context object, the timer is dropped if the model goes first.
        QTimer::singleShot(kToastDuration, model.get(), [&] { witnessed = model->toast(); });
    };
    const std::vector<model::CleanupItem> one = {trashItem("a", CategoryID::logs, {"/x/a"})};
    const std::vector<model::CleanupItem> two = {one[0],
                                                 trashItem("b", CategoryID::logs, {"/x/b"})};
    const QString newer =
        QStringLiteral("Copied 2 items. Paste them into Claude, Codex or ChatGPT.");

    model->copyListForAI(one, CategoryID::logs);
    startWitness();
    // A different text: the newer toast has to outlast the first showing's timer.
    model->copyListForAI(two, CategoryID::logs); // another text
    ASSERT_EQ(model->toast(), newer);
    ASSERT_TRUE(testing::waitFor([&] { return witnessed.has_value(); }));
    EXPECT_EQ(*witnessed, newer) << "the first toast's timer took the newer one away";
    // Waiting for the newer toast to go clears the state before the second half.
    ASSERT_TRUE(testing::waitFor([&] { return !model->toast(); }));

    // The same text twice: the first timer takes it away, before the second showing's time.
    model->copyListForAI(one, CategoryID::logs);
    startWitness();
    // The same text again doesn't restart the time, so the first showing's timer takes it away.
    model->copyListForAI(one, CategoryID::logs);
    ASSERT_TRUE(model->toast().has_value());
    ASSERT_TRUE(testing::waitFor([&] { return witnessed.has_value(); }));
    EXPECT_EQ(*witnessed, std::nullopt)
        << "the second showing kept the toast past the first's time";
}

TEST_F(ActionsFixture, AddingToTheSafeListDropsEverythingItProtects) {
    // An item outside the folder but with p as its project, so the project link alone must drop
    // it.
    model::CleanupItem inProject = trashItem("build", CategoryID::logs, {"/home/tester/p/build"});
    inProject.projectPath = "/home/tester/p";
    // p itself, a folder inside it, the project's build item, a folder that holds p, and an
    // unrelated q; safe-listing p leaves only q.
    start({trashItem("p", CategoryID::logs, {"/home/tester/p"}),
           trashItem("inside", CategoryID::logs, {"/home/tester/p/x/y"}), inProject,
           trashItem("holder", CategoryID::logs, {"/home/tester"}),
           trashItem("other", CategoryID::logs, {"/home/tester/q"})},
          true, {testing::copyItem("d1", "D", true), testing::copyItem("d2", "D")});
    // The selection includes an item that gets dropped, to show that the selection shrinks with
    // the list.
    model->setSelection({"inside", "other"});
    const auto before = model->result(CategoryID::logs);
    model->addToSafeList(before.items[0]);
    EXPECT_EQ(listed(CategoryID::logs), (std::vector<std::string>{"other"}));
    EXPECT_EQ(model->selection(), (AppModel::Selection{"other"}));
    // Adding to the safe list leaves the category's notes as they were.
    EXPECT_EQ(model->result(CategoryID::logs).notes, before.notes);
    EXPECT_EQ(model->toast(), QStringLiteral("\u201Cp\u201D is on the Safe List."));

    // One copy of a pair: the other goes too.
    model->addToSafeList(model->result(CategoryID::duplicates).items[0]);
    EXPECT_TRUE(listed(CategoryID::duplicates).empty());

    // A project folder from the item menu, then the filter.
    model->settings().store().addSafeFolder("/home/tester/q");
    model->removeSafeItemsFromResults();
    EXPECT_TRUE(listed(CategoryID::logs).empty());
}

TEST_F(ActionsFixture, TakingAnItemOffTheListRescansOnlyAFinishedCategory) {
    const model::CleanupItem item = trashItem("a", CategoryID::logs, {"/home/tester/a"});
    start({item}, false);
    model->addToSafeList(item);
    // With no scan done yet, taking an item off the list only changes the store and starts no
    // rescan.
    model->removeFromSafeList("a"); // never scanned
    EXPECT_EQ(scanner.calls(), 0);
    EXPECT_FALSE(model->settings().store().isSafe(item));

    model->startScan();
    ASSERT_TRUE(testing::waitFor([&] { return !model->isScanning(); }));
    model->addToSafeList(item);
    EXPECT_TRUE(listed(CategoryID::logs).empty());
    model->removeFromSafeList("a");
    // The rescan is of one category, so the wait is on isBusyScanning.
    ASSERT_TRUE(testing::waitFor([&] { return !model->isBusyScanning(); }));
    // Two calls: the full scan and the rescan of logs.
    EXPECT_EQ(scanner.calls(), 2);
    EXPECT_EQ(listed(CategoryID::logs), (std::vector<std::string>{"a"}));

    // A record whose category names none: only taken off the list.
    auto info = model->settings().store().safeItemInfo();
    model->addToSafeList(item);
    info = model->settings().store().safeItemInfo();
    // A category name that matches none, so taking the item off the list can't start a rescan.
    info["a"].category = "nothing";
    model->settings().store().setSafeItemInfo(info);
    model->removeFromSafeList("a");
    ASSERT_TRUE(testing::settle(*model));
    // Still two calls, so no rescan ran.
    EXPECT_EQ(scanner.calls(), 2);
}

TEST_F(ActionsFixture, EmptyingTheTrashOnceAtATimeAndMeasuringItAgain) {
    model::CleanupItem row = trashItem("trash", CategoryID::trash, {}, 42);
    row.removal = model::EmptyTrash{};
    trashScanner.setOutputs({{CategoryID::trash, outputOf({row})}});
    start({});
    holdEmptying = true;
    // The second call comes while the first emptying is held, and emptyings equal to 1 below shows
    // that it was ignored.
    model->emptyTrash();
    model->emptyTrash();
    EXPECT_TRUE(model->isEmptyingTrash());
    holdEmptying = false;
    // The Trash row shows up only once the Trash is measured again after the emptying.
    ASSERT_TRUE(testing::waitFor([&] { return !listed(CategoryID::trash).empty(); }));
    EXPECT_EQ(emptyings, 1);
    EXPECT_FALSE(model->isEmptyingTrash());
    // A successful emptying leaves no message and no summary on the Trash result.
    EXPECT_FALSE(model->trashMessage());
    EXPECT_FALSE(model->result(CategoryID::trash).summary);

    // A failure shows its text and the row is measured again all the same.
    emptyFailure = "Finder got an error.";
    // The spy is made before emptyTrash so that the refresh signal can't be missed.
    QSignalSpy measured(model.get(), &AppModel::trashRefreshed);
    model->emptyTrash();
    ASSERT_TRUE(measured.wait(testing::kHangGuardMs));
    EXPECT_EQ(model->trashMessage(), QStringLiteral("Finder got an error."));

    // A Trash row on the safe list stays hidden when it is measured again.
    model->settings().store().addSafeItem(row);
    emptyFailure.reset();
    model->emptyTrash();
    ASSERT_TRUE(measured.wait(testing::kHangGuardMs));
    EXPECT_TRUE(listed(CategoryID::trash).empty());
}

// With no thread to be had, emptying never runs on the window's thread: it doesn't start, and the
// Trash's message says why.
TEST_F(ActionsFixture, EmptyingWhoseThreadCantStartDoesntRunAndSaysWhy) {
    start({});
    // Thread starts are refused only around the call, so just this emptying meets the refusal.
    platform::ThreadBudget::refuseThreadStarts(true);
    model->emptyTrash();
    platform::ThreadBudget::refuseThreadStarts(false);
    EXPECT_EQ(emptyings, 0);
    // The busy flag has to clear even though nothing ran.
    ASSERT_TRUE(testing::waitFor([&] { return !model->isEmptyingTrash(); }));
    EXPECT_EQ(emptyings, 0);
    EXPECT_EQ(
        model->trashMessage(),
        QStringLiteral("The system couldn't start this work. Quit some apps, then try again."));
}

TEST_F(ActionsFixture, EmptyingWhileAFinishedCleanupShowsMarksIt) {
    trashScanner.setOutputs(
        {{CategoryID::trash, outputOf({trashItem("trash", CategoryID::trash, {}, 42)})}});
    start({trashItem("a", CategoryID::logs, {"/home/tester/a"}, 5)});
    model->setSelection({"a"});
    model->prepareCleanup();
    auto session = model->cleanup();
    ASSERT_NE(session, nullptr);
    // While the session is still being confirmed, emptying leaves it unmarked, though the Trash is
    // still measured again.
    model->emptyTrash(); // confirming: left alone
    QSignalSpy measured(model.get(), &AppModel::trashRefreshed);
    ASSERT_TRUE(measured.wait(testing::kHangGuardMs));
    EXPECT_FALSE(session->trashEmptied());
    model->startCleanup();
    ASSERT_TRUE(
        testing::waitFor([&] { return session->phase() == CleanupSession::Phase::finished; }));
    // Once the cleanup has finished, emptying marks the session as having emptied the Trash.
    model->emptyTrash();
    ASSERT_TRUE(testing::waitFor([&] { return session->trashEmptied(); }));
    EXPECT_EQ(session->freeAfter(), 100'000'000'000);
}

TEST_F(ActionsFixture, BeforeTheFirstScanTheTrashIsNotMeasured) {
    start({}, false);
    // Without a scan, the Trash scanner is never called after emptying, as trashScanner.calls()
    // shows below.
    model->emptyTrash();
    ASSERT_TRUE(testing::waitFor([&] { return !model->isEmptyingTrash(); }));
    ASSERT_TRUE(testing::settle(*model));
    EXPECT_EQ(trashScanner.calls(), 0);
}

TEST_F(ActionsFixture, ATrashRowFromARescanIsMeasuredAgainAfterEmptying) {
    model::CleanupItem full = trashItem("trash", CategoryID::trash, {}, 725'000'000);
    full.removal = model::EmptyTrash{};
    trashScanner.setOutputs({{CategoryID::trash, outputOf({full})}});
    AppEnvironment env = environment();
    env.scanners = {&scanner, &trashScanner};
    model = testing::makeModel(std::move(env));
    // A rescan of the Trash alone is enough for it to be measured again after emptying.
    model->rescan(CategoryID::trash); // no full scan in this session
    ASSERT_TRUE(testing::waitFor([&] { return !model->isBusyScanning(); }));
    ASSERT_EQ(model->result(CategoryID::trash).totalSize(), 725'000'000);

    // The same row at size 0, so the measurement after emptying has to replace the earlier total.
    model::CleanupItem empty = full;
    empty.size = 0;
    trashScanner.setOutputs({{CategoryID::trash, outputOf({empty})}});
    QSignalSpy measured(model.get(), &AppModel::trashRefreshed);
    model->emptyTrash();
    ASSERT_TRUE(measured.wait(testing::kHangGuardMs));
    EXPECT_EQ(model->result(CategoryID::trash).totalSize(), 0);
}

TEST_F(ActionsFixture, QuittingStopsAFileManagerThatDoesNotAnswer) {
    testing::FixtureTree tree;
    testing::FakeTool fileManager(tree.path("bin"), "gdbus");
    testing::FakeTool opener(tree.path("bin"), "xdg-open");
    // The fake file manager is set not to answer within the reveal's time.
    fileManager.respond({"", "", 0, 600});
    AppEnvironment hanging = environment();
    hanging.tools.set("gdbus", fileManager.path());
    hanging.tools.set("xdg-open", opener.path());
    model = testing::makeModel(std::move(hanging));

    model->reveal(tree.fileWithContent("item", "x"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return fileManager.calls().size() == 1; }, testing::kHangGuardMs));
    // What quitting does once the event loop has ended: every job is stopped and waited for.
    model.reset();
    // Cut short, the reveal tried nothing further (it opened the parent after the time-out).
    EXPECT_TRUE(opener.calls().empty());
}

// Counts the calls to the update fakes; relaunchWorks chooses whether relaunch quits or reports a
// failure.
struct UpdateFixture : ActionsFixture {
    std::atomic<int> checks{0};
    std::atomic<int> installs{0};
    std::optional<std::string> installFailure;
    int relaunches = 0;
    bool relaunchWorks = true;

    void startUpdates() {
        AppEnvironment env = environment();
        env.checkForUpdates = [this] {
            ++checks;
            return services::UpdateChecker::Result(services::UpdateChecker::UpToDate{});
        };
        env.installUpdate = [this](const services::UpdateChecker::Release&) {
            ++installs;
            return installFailure;
        };
        env.relaunch = [this](const std::function<void()>& quit,
                              const std::function<void()>& onFailure) {
            ++relaunches;
            // Each relaunch calls exactly one of its two callbacks.
            relaunchWorks ? quit() : onFailure();
        };
        model = testing::makeModel(std::move(env));
    }
};

TEST_F(UpdateFixture, ACheckClearsAnErrorAndRunsOnceAtATime) {
    startUpdates();
    model->checkForUpdates();
    // The second check comes while the first is running and is ignored, as checks equal to 1
    // shows.
    model->checkForUpdates();
    EXPECT_TRUE(model->isCheckingForUpdates());
    // There is no result while a check is running.
    EXPECT_FALSE(model->updateResult());
    ASSERT_TRUE(testing::waitFor([&] { return !model->isCheckingForUpdates(); }));
    EXPECT_EQ(checks, 1);
    ASSERT_TRUE(model->updateResult());

    // The menu command shows the about screen and checks.
    model->checkForUpdatesCommand();
    EXPECT_EQ(model->destination(), SidebarDestination::about());
    ASSERT_TRUE(testing::waitFor([&] { return !model->isCheckingForUpdates(); }));
    EXPECT_EQ(checks, 2);
}

TEST_F(UpdateFixture, InstallingIsRefusedWhileBusyAndCantStartTwiceAfterSuccess) {
    startUpdates();
    // An open cleanup session makes installing unavailable.
    AppModelTestAccess::setCleanup(
        *model, std::make_shared<CleanupSession>(std::vector<model::CleanupItem>{}));
    EXPECT_FALSE(model->canInstallUpdate());
    // A refused call doesn't start an install.
    model->installUpdate({});
    EXPECT_FALSE(model->isInstallingUpdate());
    model->closeCleanup();

    installFailure = "The download failed.";
    model->installUpdate({});
    EXPECT_TRUE(model->isInstallingUpdate());
    model->checkForUpdates(); // refused while installing
    EXPECT_FALSE(model->isCheckingForUpdates());
    ASSERT_TRUE(testing::waitFor([&] { return !model->isInstallingUpdate(); }));
    EXPECT_EQ(model->updateInstallError(), QStringLiteral("The download failed."));

    installFailure.reset();
    // The install succeeds but the relaunch fails: the message asks to reopen, and installing
    // can't start again.
    relaunchWorks = false;
    QSignalSpy quit(model.get(), &AppModel::quitRequested);
    model->installUpdate({});
    ASSERT_TRUE(testing::waitFor([&] { return relaunches == 1; }));
    EXPECT_FALSE(model->isInstallingUpdate());
    EXPECT_EQ(model->updateInstallError(),
              QStringLiteral("The update is installed. Quit Tarvik and open it again to start "
                             "the new version."));
    EXPECT_FALSE(model->canInstallUpdate());
    model->installUpdate({});
    ASSERT_TRUE(testing::settle(*model));
    // Two installs, the failed one and the successful one; the call after the success ran none.
    EXPECT_EQ(installs, 2);
    // Quitting was never requested, since the relaunch reported failure.
    EXPECT_EQ(quit.count(), 0);
}

} // namespace
} // namespace tarvik::app
