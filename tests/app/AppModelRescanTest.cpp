// Single-category rescans: what they empty, untick and refill, and when they are refused.

#include "AppTestKit.h"

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "app/MoveSession.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::app {
namespace {

using model::CategoryID;
using model::CategoryResult;
using testing::FakeScanner;
using testing::outputOf;
using testing::trashItem;

// A project scanner that also fills worktrees and duplicates, and a logs scanner.
struct RescanFixture : ::testing::Test {
    // Owns three categories, so a rescan of any one of them reruns this scanner and replaces all
    // three lists. Its duplicates output is empty from the start.
    FakeScanner projects{
        {CategoryID::projects, CategoryID::worktrees, CategoryID::duplicates},
        {{CategoryID::projects, outputOf({trashItem("p", CategoryID::projects)})},
         {CategoryID::worktrees, outputOf({trashItem("w", CategoryID::worktrees)})},
         {CategoryID::duplicates, outputOf({})}}};
    // A separate scanner whose single list must survive any rescan of the projects scanner.
    FakeScanner logs{{CategoryID::logs},
                     {{CategoryID::logs, outputOf({trashItem("l", CategoryID::logs)})}}};
    std::unique_ptr<AppModel> model =
        testing::makeModel(testing::fakeEnvironment({&projects, &logs}));

    void scanAll() {
        model->startScan();
        ASSERT_TRUE(
            testing::waitFor([&] { return model->hasScanned() && !model->isBusyScanning(); }));
    }
    // Both checks are needed: the task list has one entry per running rescan, and the busy flag
    // must also be clear.
    bool rescanEnded() { return model->rescanTasks().empty() && !model->isBusyScanning(); }
};

TEST_F(RescanFixture, RefillsEveryCategoryOfTheScannerAndKeepsOtherTicks) {
    scanAll();
    // p and w come from the projects scanner and l from the logs scanner, so the test can see
    // which ticks survive.
    model->setSelection({"p", "w", "l"});
    // Five entries show whether this rescan resets the shared progress counter.
    model->progress()->addEntries(5);
    // The rerun reports p2 instead of p and an empty worktrees list, so the refilled lists can be
    // told from the old ones.
    projects.setOutputs({{CategoryID::projects, outputOf({trashItem("p2", CategoryID::projects)})},
                         {CategoryID::worktrees, outputOf({})},
                         {CategoryID::duplicates, outputOf({})}});
    // Holding the scanner keeps the rescan running, so the state in between can be checked.
    projects.hold();

    // Only worktrees is asked for, yet each category of its scanner should switch to scanning and
    // be emptied.
    model->rescan(CategoryID::worktrees);
    for (const CategoryID category :
         {CategoryID::projects, CategoryID::worktrees, CategoryID::duplicates}) {
        EXPECT_EQ(model->result(category).state, CategoryResult::State::scanning);
        EXPECT_TRUE(model->result(category).items.empty());
    }
    // p and w were in emptied lists and lose their ticks. l belongs to the logs scanner and keeps
    // its tick.
    EXPECT_EQ(model->selection(), AppModel::Selection{"l"});
    EXPECT_EQ(model->progress()->read().entries, 0); // projects is among them
    // There is one task per scanner, not one per category.
    EXPECT_EQ(model->rescanTasks().size(), 1u);

    projects.release();
    ASSERT_TRUE(testing::waitFor([&] { return rescanEnded(); }));
    EXPECT_EQ(model->result(CategoryID::projects).items.at(0).id, "p2");
    EXPECT_EQ(model->result(CategoryID::worktrees).state, CategoryResult::State::done);
    EXPECT_EQ(model->result(CategoryID::logs).items.at(0).id, "l");
    // The refill does not bring back the ticks that the start of the rescan removed.
    EXPECT_EQ(model->selection(), AppModel::Selection{"l"});
    EXPECT_FALSE(model->isScanning());
}

// Before any full scan, rescanning logs leaves the counter at 5 because the projects scanner is
// not involved. It still fills the map with every category, and the untouched ones stay idle.
TEST_F(RescanFixture, OtherCategoriesLeaveTheProgressAloneAndIdleEntriesAppearBeforeAScan) {
    model->progress()->addEntries(5);
    QSignalSpy results(model.get(), &AppModel::resultsChanged);
    model->rescan(CategoryID::logs);
    EXPECT_EQ(model->progress()->read().entries, 5);
    ASSERT_EQ(model->results().size(), model::kCategoryCount);
    EXPECT_EQ(model->results().at(CategoryID::docker).state, CategoryResult::State::idle);
    ASSERT_TRUE(testing::waitFor([&] { return rescanEnded(); }));
    EXPECT_EQ(model->result(CategoryID::logs).items.at(0).id, "l");
    EXPECT_EQ(model->results().at(CategoryID::projects).state, CategoryResult::State::idle);
    // A rescan alone does not set hasScanned.
    EXPECT_FALSE(model->hasScanned());
    // The map changes once when the rescan starts and again when the logs list arrives.
    EXPECT_GE(results.count(), 2);
}

TEST_F(RescanFixture, IsRefusedWhileTheSameScannerRunsButNotBesideAnother) {
    scanAll();
    projects.hold();
    logs.hold();
    QSignalSpy tasks(model.get(), &AppModel::rescanTasksChanged);
    // Projects is held, so this rescan is still running while the next three calls are tried.
    model->rescan(CategoryID::projects);
    // Another category of the same scanner, and the same category, are refused.
    model->rescan(CategoryID::duplicates);
    model->rescan(CategoryID::projects);
    EXPECT_EQ(model->rescanTasks().size(), 1u);
    // A category of another scanner runs beside it.
    model->rescan(CategoryID::logs);
    EXPECT_EQ(model->rescanTasks().size(), 2u);
    // One signal per accepted rescan. The two refused calls emit nothing.
    EXPECT_EQ(tasks.count(), 2);
    projects.release();
    logs.release();
    ASSERT_TRUE(testing::waitFor([&] { return rescanEnded(); }));
    EXPECT_EQ(projects.calls(), 2); // the full scan's and one rescan
}

TEST_F(RescanFixture, RunsBesideAConfirmingOrFinishedCleanupSheetOnly) {
    scanAll();
    auto session = std::make_shared<CleanupSession>(std::vector<model::CleanupItem>{});
    AppModelTestAccess::setCleanup(*model, session);
    struct Case {
        CleanupSession::Phase phase;
        bool runs;
    };
    for (const Case& c : {Case{CleanupSession::Phase::confirming, true},
                          Case{CleanupSession::Phase::running, false},
                          Case{CleanupSession::Phase::finished, true}}) {
        session->setPhase(c.phase);
        // Counting calls before and after shows whether the rescan ran. A refused rescan leaves no
        // task, so the wait returns at once.
        const int before = logs.calls();
        model->rescan(CategoryID::logs);
        ASSERT_TRUE(testing::waitFor([&] { return rescanEnded(); }));
        EXPECT_EQ(logs.calls() - before, c.runs ? 1 : 0) << static_cast<int>(c.phase);
    }
    AppModelTestAccess::setCleanup(*model, nullptr);

    AppModelTestAccess::setMove(*model, std::make_shared<MoveSession>(
                                            trashItem("m", CategoryID::logs), QStringLiteral("/")));
    model->rescan(CategoryID::logs);
    EXPECT_TRUE(model->rescanTasks().empty());
    AppModelTestAccess::setMove(*model, nullptr);

    // Logs is held, so the full scan stays busy. A rescan of projects is refused while it runs,
    // even though that scanner is not held.
    logs.hold();
    model->startScan();
    model->rescan(CategoryID::projects);
    EXPECT_TRUE(model->rescanTasks().empty());
    logs.release();
    ASSERT_TRUE(testing::waitFor([&] { return !model->isBusyScanning(); }));
}

TEST_F(RescanFixture, AStoppedRescanEndsWithItsNotesAndLeavesNoTask) {
    scanAll();
    projects.hold();
    projects.setStoppedOutputs(
        {{CategoryID::projects, outputOf({trashItem("half", CategoryID::projects)})}});
    model->rescan(CategoryID::projects);
    // Waiting until the scanner blocks makes sure the stop arrives while the rescan is in
    // progress.
    ASSERT_TRUE(testing::waitFor([&] { return projects.waiting() == 1; }));
    model->stopScan();
    ASSERT_TRUE(testing::waitFor([&] { return rescanEnded(); }));
    EXPECT_EQ(model->result(CategoryID::projects).notes,
              std::vector<std::string>{"The scan was stopped; this list may be incomplete."});
    // Worktrees is in the same scanner but absent from the stopped output, so it gets the
    // unfinished note instead of the incomplete one.
    EXPECT_EQ(model->result(CategoryID::worktrees).notes,
              std::vector<std::string>{"The scan was stopped before this category finished."});
    // Logs was not part of the rescan and gets no note.
    EXPECT_TRUE(model->result(CategoryID::logs).notes.empty());
}

} // namespace
} // namespace tarvik::app
