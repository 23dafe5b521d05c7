// Moving one item to another disk with a fake mover: the guards, the progress, the bookkeeping
// after a move and stopping for quit.

#include "AppTestKit.h"
#include "CleanupTestKit.h"

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "app/MoveSession.h"
#include "platform/ThreadBudget.h"
#include "platform/UserDefaults.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace tarvik::app {
namespace {

using model::CategoryID;
using testing::FakeScanner;
using testing::outputOf;
using testing::trashItem;

// The fake mover counts calls, reports 10 bytes at first, then waits while `held` is set unless a
// stop is requested. A stopped move fails. Otherwise it returns `outcome`, or `Moved` to the
// destination plus "/dir".
struct MoveFixture : ::testing::Test {
    FakeScanner scanner{{CategoryID::logs, CategoryID::docker}};
    FakeScanner trashScanner{{CategoryID::trash}};
    // Atomic because the mover runs off the test's thread, while the test reads and sets these
    // values.
    std::atomic<int> moves{0};
    std::atomic<bool> held{false};
    std::atomic<bool> sawStop{false};
    // When empty, a move that is not stopped succeeds.
    std::optional<services::Mover::Outcome> outcome;
    // In memory unless a test sets them.
    std::shared_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<AppModel> model;

    // Builds a model whose logs hold "dir", "inside" under it, and "other", then scans and waits
    // for the scan to end.
    void start() {
        scanner.setOutputs(
            {{CategoryID::logs,
              outputOf({trashItem("dir", CategoryID::logs, {"/home/tester/dir"}, 50),
                        trashItem("inside", CategoryID::logs, {"/home/tester/dir/x"}, 5),
                        trashItem("other", CategoryID::logs, {"/home/tester/other"}, 5)})}});
        AppEnvironment environment = testing::fakeEnvironment({&scanner});
        environment.remover = std::make_shared<testing::FakeRemover>();
        environment.trashScanner = &trashScanner;
        environment.move = [this](const model::CleanupItem& item, const std::string& destination,
                                  const services::Mover::Progress& progress,
                                  std::stop_token stop) -> services::Mover::Outcome {
            ++moves;
            progress(10, item.size);
            // Polls every 5 ms, so a stop request ends the wait promptly.
            while (held && !stop.stop_requested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (stop.stop_requested()) {
                sawStop = true;
                return services::Mover::Failed{"The move was stopped."};
            }
            progress(item.size, item.size);
            return outcome.value_or(services::Mover::Moved{destination + "/dir"});
        };
        if (defaults) {
            environment.defaults = defaults;
        }
        model = testing::makeModel(std::move(environment));
        model->startScan();
        ASSERT_TRUE(testing::waitFor([&] { return !model->isScanning(); }));
    }

    // Returns a default-constructed item when no listed item has this id.
    model::CleanupItem listedItem(const std::string& id) const {
        for (const model::CleanupItem& item : model->result(CategoryID::logs).items) {
            if (item.id == id) {
                return item;
            }
        }
        return {};
    }
};

// Refused in turn: a locked item, an item without a path, a move while a cleanup session is open,
// and a move during a rescan. The mover is never called.
TEST_F(MoveFixture, TheGuardsRefuseWhatCantMove) {
    start();
    model::CleanupItem locked = listedItem("dir");
    locked.lockedReason = "In use";
    model->startMove(locked, QStringLiteral("/media/disk"));
    model::CleanupItem noPath = testing::dockerItem("image", model::DockerImage{"sha", {}, {}});
    model->startMove(noPath, QStringLiteral("/media/disk"));
    EXPECT_EQ(model->move(), nullptr);

    // An empty cleanup session is placed directly, which is enough to block a move.
    AppModelTestAccess::setCleanup(
        *model, std::make_shared<CleanupSession>(std::vector<model::CleanupItem>{}));
    model->startMove(listedItem("dir"), QStringLiteral("/media/disk"));
    EXPECT_EQ(model->move(), nullptr);
    // Closed so the next guard is tested on its own.
    model->closeCleanup();

    scanner.hold();
    model->rescan(CategoryID::logs);
    model->startMove(listedItem("other"), QStringLiteral("/media/disk"));
    EXPECT_EQ(model->move(), nullptr);
    scanner.release();
    ASSERT_TRUE(testing::waitFor([&] { return !model->isBusyScanning(); }));
    EXPECT_EQ(moves, 0);
}

// A folder written into the settings file by hand after the scan protects its items from a move
// as from a cleanup: the file is looked at again right before the move.
TEST_F(MoveFixture, AnItemOnTheSafeListInTheFileIsNotMoved) {
    testing::FixtureTree tree;
    const std::string path = tree.fileWithContent("config/Tarvik/defaults.json", "{}");
    defaults = std::make_shared<platform::JsonFileUserDefaults>(path);
    start();
    const std::string fresh =
        tree.fileWithContent("edited.json", R"({"safeFolders": ["//home/tester/dir"]})");
    ASSERT_EQ(::rename(fresh.c_str(), path.c_str()), 0);
    model->startMove(listedItem("dir"), QStringLiteral("/media/disk"));
    // A session still opens and carries the failure without the mover running.
    ASSERT_NE(model->move(), nullptr);
    ASSERT_TRUE(testing::waitFor([&] { return model->move()->hasOutcome(); }));
    const auto* failed = std::get_if<services::Mover::Failed>(&*model->move()->outcome());
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->reason, "It is on the Safe List, so it was left as it is.");
    EXPECT_EQ(moves, 0);
    EXPECT_FALSE(model->isChangingFiles());
    model->closeMove();
    EXPECT_EQ(model->move(), nullptr);
}

// Moving "dir" removes it and "inside", which lies under it, from the selection and the results.
// That leaves "other" and one listed item.
TEST_F(MoveFixture, AMovedItemLeavesTheResultsAndCountsAsACleanup) {
    start();
    model->setSelection({"dir", "inside", "other"});
    held = true;
    model->startMove(listedItem("dir"), QStringLiteral("/media/disk"));
    auto session = model->move();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(model->isChangingFiles());
    // A second move, and closing, wait for this one.
    model->startMove(listedItem("other"), QStringLiteral("/media/disk"));
    EXPECT_EQ(model->move(), session);
    // The first progress call reports 10 of the item's 50 bytes.
    ASSERT_TRUE(testing::waitFor([&] { return session->copied() == 10; }));
    EXPECT_EQ(session->total(), 50);
    model->closeMove();
    EXPECT_EQ(model->move(), session);
    // Released, the move completes with the fake's default `Moved` outcome.
    held = false;
    ASSERT_TRUE(testing::waitFor([&] { return session->task()->isDone(); }));
    EXPECT_EQ(session->outcome(),
              services::Mover::Outcome(services::Mover::Moved{"/media/disk/dir"}));
    EXPECT_EQ(model->selection(), (AppModel::Selection{"other"}));
    ASSERT_EQ(model->result(CategoryID::logs).items.size(), 1u);
    EXPECT_EQ(model->stats().stats().cleanups, 1);
    EXPECT_FALSE(model->isChangingFiles());
    model->closeMove();
    EXPECT_EQ(model->move(), nullptr);
}

// A failed move leaves the selection, all three items and the cleanup count untouched.
TEST_F(MoveFixture, AFailedMoveChangesNothingAndQuitStopsARunningOne) {
    start();
    model->setSelection({"dir"});
    outcome = services::Mover::Failed{"Not enough space."};
    model->startMove(listedItem("dir"), QStringLiteral("/media/disk"));
    auto session = model->move();
    ASSERT_TRUE(testing::waitFor([&] { return session->task()->isDone(); }));
    EXPECT_EQ(model->selection(), (AppModel::Selection{"dir"}));
    EXPECT_EQ(model->result(CategoryID::logs).items.size(), 3u);
    EXPECT_EQ(model->stats().stats().cleanups, 0);
    model->closeMove();

    // A held second move, so quitting must stop it. The quit comes after the mover has seen the
    // stop and returned.
    held = true;
    model->startMove(listedItem("dir"), QStringLiteral("/media/disk"));
    ASSERT_TRUE(testing::waitFor([&] { return moves == 2; }));
    int quits = 0;
    model->stopForQuit([&] { ++quits; });
    ASSERT_TRUE(testing::waitFor([&] { return quits == 1; }));
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(model->move()->hasOutcome());
}

// With no thread to be had the move never runs on the window's thread (which would freeze it, Stop
// included): it doesn't start, the sheet says why, and the item stays where it was.
TEST_F(MoveFixture, AMoveWhoseThreadCantStartDoesntRunAndSaysWhy) {
    start();
    // Refused only around `startMove`, so the refusal cannot leak into later tests.
    platform::ThreadBudget::refuseThreadStarts(true);
    model->startMove(listedItem("dir"), QStringLiteral("/media/disk"));
    platform::ThreadBudget::refuseThreadStarts(false);
    EXPECT_EQ(moves, 0);
    // The session opens already finished, with the reason as its outcome. The mover is never
    // called, and nothing is changed or counted.
    ASSERT_TRUE(model->move());
    EXPECT_EQ(model->move()->outcome(),
              services::Mover::Outcome(services::Mover::Failed{
                  "The system couldn't start this work. Quit some apps, then try again."}));
    EXPECT_FALSE(model->isChangingFiles());
    EXPECT_TRUE(model->move()->task()->isDone());
    EXPECT_EQ(model->result(CategoryID::logs).items.size(), 3u);
    EXPECT_EQ(model->stats().stats().cleanups, 0);
}

} // namespace
} // namespace tarvik::app
