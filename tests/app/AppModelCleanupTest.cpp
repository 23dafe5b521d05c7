// Cleanups: the index of ticked items, the session's counters, preparation (order, the copy a
// duplicate group keeps) and the run item by item with a fake removal engine.

#include "AppTestKit.h"
#include "CleanupTestKit.h"

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "platform/ThreadBudget.h"
#include "platform/UserDefaults.h"
#include "services/SelectionIndex.h"
#include "support/FixtureTree.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace tarvik::app {
namespace {

using model::CategoryID;
using testing::copyItem;
using testing::dockerItem;
using testing::FakeRemover;
using testing::FakeScanner;
using testing::outputOf;
using testing::simulatorItem;
using testing::trashItem;
using Phase = CleanupSession::Phase;
using services::isAtOrInside;
using services::parentPath;
using services::SelectionIndex;

// Gathers the ids in list order, so an expectation can check both which items a session or result
// holds and the order they come in.
std::vector<std::string> idsOf(const std::vector<model::CleanupItem>& items) {
    std::vector<std::string> ids;
    for (const model::CleanupItem& item : items) {
        ids.push_back(item.id);
    }
    return ids;
}

// Builds a duplicates-category trash item with one path and the given duplicate group. `oldest`
// marks the copy the group keeps, and the size defaults to 10 bytes.
model::CleanupItem copyAt(const std::string& id, const std::string& group, const std::string& path,
                          bool oldest = false, std::int64_t size = 10) {
    model::CleanupItem item = trashItem(id, CategoryID::duplicates, {path}, size);
    item.duplicateGroup = group;
    item.isOldestCopy = oldest;
    return item;
}

// A probe is covered when any one of its paths is at or below a path of an indexed item. The match
// is by whole path components, so "/data/x" covers "/data/x/a/b" but not "/data/xz/file". A parent
// such as "/data", a relative path and "/" are never covered.
TEST(SelectionIndexTest, CoversItselfAndWhatLiesBelowATarget) {
    const std::vector<model::CleanupItem> items = {
        trashItem("x", CategoryID::logs, {"/data/x"}),
        trashItem("xy", CategoryID::logs, {"/data/xy"}),
        dockerItem("image", model::DockerImage{"sha", {}, {}}),
    };
    const SelectionIndex index(items);
    // Each case pairs a probe's paths with the id of the item expected to cover it.
    struct Case {
        std::vector<std::string> paths;
        const char* covering; // nullptr: none
    } cases[] = {
        {{"/data/x/file"}, "x"},      {{"/data/x"}, "x"},   {{"/data/x/a/b"}, "x"},
        {{"/data/xz/file"}, nullptr}, {{"/data"}, nullptr}, {{"/other", "/data/xy/a"}, "xy"},
        {{"relative/x"}, nullptr},    {{"/"}, nullptr},
    };
    // Each case probes with a fresh logs item, so only its paths can decide the match.
    for (const Case& c : cases) {
        const model::CleanupItem* found =
            index.covering(trashItem("probe", CategoryID::logs, c.paths));
        if (c.covering) {
            ASSERT_NE(found, nullptr) << c.paths.front();
            EXPECT_EQ(found->id, c.covering) << c.paths.front();
        } else {
            EXPECT_EQ(found, nullptr) << c.paths.front();
        }
    }
    // By identifier, whatever the paths; a docker item covers only itself.
    EXPECT_EQ(index.covering(dockerItem("image", model::DockerVolume{"v", ""}))->id, "image");
    // An indexed trash item is found by its id alone, even when the probe has no paths at all.
    EXPECT_EQ(index.covering(trashItem("x", CategoryID::logs, {}))->id, "x");
    // A wider target covers too.
    const std::vector<model::CleanupItem> wide = {trashItem("data", CategoryID::logs, {"/data"})};
    // An indexed item whose path sits two levels above the probe's path still covers it.
    EXPECT_EQ(SelectionIndex(wide).covering(trashItem("f", CategoryID::logs, {"/data/x/file"}))->id,
              "data");
}

// A trailing slash is dropped before the parent is taken, so "/a/b/" gives "/a". A single
// component gives "/". A bare name has no parent and gives an empty string.
TEST(SelectionIndexTest, ParentPath) {
    EXPECT_EQ(parentPath("/a/b"), "/a");
    EXPECT_EQ(parentPath("/a/b/"), "/a");
    EXPECT_EQ(parentPath("/a"), "/");
    EXPECT_EQ(parentPath("name"), "");
    EXPECT_TRUE(isAtOrInside("/a/b", "/a"));
    // "/ab" shares the prefix "/a" but not a whole component, so it is not inside "/a".
    EXPECT_FALSE(isAtOrInside("/ab", "/a"));
}

// Counting rules: bytes are tallied per outcome kind, `processed` rises once per record, and
// `removedContainers` turns on only when an image that lists containers is removed by a tool.
TEST(CleanupSessionTest, CountsEachOutcomeAndTheContainersImagesTakeAlong) {
    testing::ensureApplication();
    const model::CleanupItem folder = trashItem("f", CategoryID::logs, {"/h/f"}, 100);
    const model::CleanupItem image =
        dockerItem("i", model::DockerImage{"sha", {"c1", "c2"}, {}}, 7);
    const model::CleanupItem image2 = dockerItem("i2", model::DockerImage{"sha2", {"c2"}, {}}, 3);
    const model::CleanupItem container = dockerItem("c", model::DockerContainer{"c1"}, 5);
    const model::CleanupItem volume = dockerItem("v", model::DockerVolume{"v", ""}, 11);
    const model::CleanupItem device = simulatorItem("d", 13);
    // Items are split by kind: the folder goes to the Trash, and the docker and simulator items
    // are removed permanently in the order given.
    CleanupSession session({folder, image, image2, container, volume, device});
    // Image i lists c1 and c2, and i2 lists c2. c1 is already the container item "c", and c2 is
    // counted once although two images list it, which gives 1.
    EXPECT_EQ(session.extraContainers(), 1); // c2 once; c1 is an item of its own
    EXPECT_EQ(idsOf(session.trashItems()), (std::vector<std::string>{"f"}));
    EXPECT_EQ(idsOf(session.permanentItems()),
              (std::vector<std::string>{"i", "i2", "c", "v", "d"}));

    // A volume removed by a tool adds its 11 bytes to `removedByTools` but lists no containers, so
    // `removedContainers` stays false.
    session.record(volume, services::Remover::RemovedByTool{});
    EXPECT_FALSE(session.removedContainers());
    // A failure adds no bytes. It keeps the item's title and the reason given.
    session.record(folder, services::Remover::Failed{"In use."});
    EXPECT_EQ(session.movedToTrash(), 0);
    EXPECT_EQ(session.removedByTools(), 11);
    ASSERT_EQ(session.failures().size(), 1u);
    EXPECT_EQ(session.failures()[0].title, "f");
    EXPECT_EQ(session.failures()[0].reason, "In use.");
    // Image i lists containers, so its removal sets `removedContainers`. The tool total becomes 11
    // + 7 = 18.
    session.record(image, services::Remover::RemovedByTool{});
    EXPECT_TRUE(session.removedContainers());
    // The folder is recorded a second time and counted again. That makes four records for
    // `processed`, and 100 bytes moved to the Trash.
    session.record(folder, services::Remover::MovedToTrash{});
    EXPECT_EQ(session.processed(), 4);
    EXPECT_EQ(session.movedToTrash(), 100);
    EXPECT_EQ(session.removedByTools(), 18);
}

// One scanner fills every category the tests use; the Trash row is measured by its own fake.
struct CleanupFixture : ::testing::Test {
    // One fake stands in for every category these tests scan. `scan()` replaces its outputs each
    // time.
    FakeScanner scanner{
        {CategoryID::duplicates, CategoryID::logs, CategoryID::docker, CategoryID::simulators}};
    // Returns a single 42-byte Trash item, so the Trash row shows one item once it has been
    // measured.
    FakeScanner trashScanner{
        {CategoryID::trash},
        {{CategoryID::trash, outputOf({trashItem("trash", CategoryID::trash, {}, 42)})}}};
    // Shared with each model built, so a test can set outcomes, hold removals, and read what was
    // removed or checked.
    std::shared_ptr<FakeRemover> remover = std::make_shared<FakeRemover>();
    // In memory unless a test sets them.
    std::shared_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<AppModel> model;

    // Builds a new model on every call, so a second `scan` in one test drops the earlier model
    // along with its session and selection. It then runs a full scan and waits for it to end.
    void scan(std::vector<model::CleanupItem> duplicates, std::vector<model::CleanupItem> logs,
              std::vector<model::CleanupItem> docker = {},
              std::vector<model::CleanupItem> simulators = {}) {
        scanner.setOutputs({{CategoryID::duplicates, outputOf(std::move(duplicates))},
                            {CategoryID::logs, outputOf(std::move(logs))},
                            {CategoryID::docker, outputOf(std::move(docker))},
                            {CategoryID::simulators, outputOf(std::move(simulators))}});
        // Each call starts from a fresh fake environment, and only the remover, the Trash scanner,
        // the clipboard and, if set, the defaults are replaced.
        AppEnvironment environment = testing::fakeEnvironment({&scanner});
        environment.remover = remover;
        environment.trashScanner = &trashScanner;
        environment.clipboard = std::make_shared<testing::FakeClipboard>();
        if (defaults) {
            environment.defaults = defaults;
        }
        model = testing::makeModel(std::move(environment));
        model->startScan();
        // An ASSERT inside a void helper ends only the helper. The test itself goes on afterwards.
        ASSERT_TRUE(testing::waitFor([&] { return !model->isScanning(); }));
    }

    // Replaces the whole selection with these ids. It does not add to the current selection.
    void tick(std::set<std::string> ids) { model->setSelection(std::move(ids)); }

    // Returns the session the model now holds. That is null when preparation was refused, and it
    // is the earlier session if one is still open.
    std::shared_ptr<CleanupSession> prepare() {
        model->prepareCleanup();
        return model->cleanup();
    }

    // Prepares, runs and waits for the end of the run.
    std::shared_ptr<CleanupSession> run() {
        auto session = prepare();
        // A refused preparation is reported here and returns null, so a caller's ASSERT_NE can end
        // the test.
        EXPECT_NE(session, nullptr);
        if (!session) {
            return nullptr;
        }
        model->startCleanup();
        EXPECT_TRUE(testing::waitFor([&] { return session->phase() == Phase::finished; }));
        return session;
    }

    // Ids of the items the model currently lists in a category, in their listed order.
    std::vector<std::string> listed(CategoryID category) const {
        return idsOf(model->result(category).items);
    }
};

// Trash-bound items come first, largest first, and equal sizes keep their scan order. So folder
// (1000) comes before a2, small and other (all 2). The container (1 byte) comes before the
// 5000-byte image, and the simulator device comes last.
TEST_F(CleanupFixture, PreparationOrdersByKindThenSize) {
    scan({copyAt("a1", "A", "/h/a1", true, 2), copyAt("a2", "A", "/h/a2", false, 2)},
         {trashItem("folder", CategoryID::logs, {"/h/folder"}, 1'000),
          trashItem("small", CategoryID::logs, {"/h/small"}, 2),
          trashItem("other", CategoryID::logs, {"/h/other"}, 2)},
         {dockerItem("image", model::DockerImage{"sha", {}, {}}, 5'000),
          dockerItem("container", model::DockerContainer{"c"}, 1)},
         {simulatorItem("device", 3'000)});
    // a1 is left unticked and is the oldest copy, so a2 can go without the group losing its kept
    // copy.
    tick({"a2", "folder", "small", "other", "image", "container", "device"});
    auto session = prepare();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(idsOf(session->items()), (std::vector<std::string>{"folder", "a2", "small", "other",
                                                                 "container", "image", "device"}));
    EXPECT_EQ(session->phase(), Phase::confirming);
    EXPECT_EQ(remover->shares(), 1);
}

// Three refusals are checked in turn: only a locked item ticked, a rescan in progress, and a
// session already open.
TEST_F(CleanupFixture, PreparationOpensNothingWithoutTickedItemsWhileScanningOrWhileOpen) {
    model::CleanupItem locked = trashItem("locked", CategoryID::logs, {"/h/locked"});
    locked.lockedReason = "In use";
    scan({}, {trashItem("l", CategoryID::logs, {"/h/l"}), locked});
    // The only ticked item carries a lock reason, so there is nothing to clean and no session
    // opens.
    tick({"locked"});
    EXPECT_EQ(prepare(), nullptr);

    tick({"l"});
    // Holding the scanner keeps the rescan running while preparation is tried.
    scanner.hold();
    model->rescan(CategoryID::logs);
    ASSERT_TRUE(model->isBusyScanning());
    // Ticked again, so that only the running rescan can explain the refusal.
    tick({"l"});
    EXPECT_EQ(prepare(), nullptr);
    scanner.release();
    ASSERT_TRUE(testing::waitFor([&] { return !model->isBusyScanning(); }));

    // The scan has ended and "l" is ticked, so preparation now succeeds.
    tick({"l"});
    auto session = prepare();
    ASSERT_NE(session, nullptr);
    // An open session is never replaced, in any phase.
    model->prepareCleanup();
    EXPECT_EQ(model->cleanup(), session);
    // The session is checked again while running and after finishing, because each phase could in
    // principle be replaced differently.
    model->startCleanup();
    model->prepareCleanup();
    EXPECT_EQ(model->cleanup(), session);
    ASSERT_TRUE(testing::waitFor([&] { return session->phase() == Phase::finished; }));
    model->prepareCleanup();
    EXPECT_EQ(model->cleanup(), session);
}

// With every copy of group A ticked, the oldest is kept back from the session. Its tick is not
// cleared.
TEST_F(CleanupFixture, ADuplicateGroupKeepsItsOldestCopy) {
    // Both copies ticked: the oldest stays out of the cleanup (and stays ticked).
    scan({copyAt("a1", "A", "/h/a1", true), copyAt("a2", "A", "/h/a2")}, {});
    tick({"a1", "a2"});
    auto session = prepare();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(idsOf(session->items()), (std::vector<std::string>{"a2"}));
    EXPECT_TRUE(model->selection().contains("a1"));
}

// Removing "dir" would take the kept copy a1 with it. So "dir" is left out and stays ticked, while
// a2 and "other" go.
TEST_F(CleanupFixture, AFolderHoldingTheKeptCopyIsLeftOut) {
    scan({copyAt("a1", "A", "/h/dir/a1", true), copyAt("a2", "A", "/h/a2")},
         {trashItem("dir", CategoryID::logs, {"/h/dir"}, 100),
          trashItem("other", CategoryID::logs, {"/h/other"}, 5)});
    tick({"a2", "dir", "other"});
    auto session = prepare();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(idsOf(session->items()), (std::vector<std::string>{"a2", "other"}));
    EXPECT_TRUE(model->selection().contains("dir"));

    // Copies that all lie inside ticked folders, none ticked itself: not looked at.
    scan({copyAt("b1", "B", "/h/d1/b1", true), copyAt("b2", "B", "/h/d2/b2")},
         {trashItem("d1", CategoryID::logs, {"/h/d1"}, 2),
          trashItem("d2", CategoryID::logs, {"/h/d2"}, 1)});
    tick({"d1", "d2"});
    session = prepare();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(idsOf(session->items()), (std::vector<std::string>{"d1", "d2"}));
}

// "file" lies under "folder" and goes with it, so it never reaches the remover. "split" has a path
// outside the folder and is removed on its own.
TEST_F(CleanupFixture, AnItemInsideARemovedFolderGoesWithoutARemovalOfItsOwn) {
    scan({}, {trashItem("folder", CategoryID::logs, {"/h/f"}, 100),
              trashItem("file", CategoryID::logs, {"/h/f/file"}, 10),
              trashItem("split", CategoryID::logs, {"/h/f/s", "/h/elsewhere"}, 5)});
    tick({"folder", "file", "split"});
    auto session = run();
    ASSERT_NE(session, nullptr);
    // An item with a path outside the removed folder is removed normally.
    EXPECT_EQ(remover->removed(), (std::vector<std::string>{"folder", "split"}));
    // Two removals were run. "file" is not counted in `processed`, and its 10 bytes are left out
    // of the 100 + 5 = 105 moved to the Trash.
    EXPECT_EQ(session->processed(), 2);
    EXPECT_TRUE(session->failures().empty());
    EXPECT_EQ(session->movedToTrash(), 105);
    // Every ticked item left the results, "file" included, so the selection and the logs list are
    // both empty.
    EXPECT_TRUE(model->selection().empty());
    EXPECT_TRUE(listed(CategoryID::logs).empty());
    EXPECT_EQ(model->stats().stats().cleanups, 1);
    EXPECT_FALSE(session->stopped());
    // The fake environment reports the same free space before and after the run.
    EXPECT_EQ(session->freeBefore(), 100'000'000'000);
    EXPECT_EQ(session->freeAfter(), 100'000'000'000);
    // The Trash row was measured again.
    EXPECT_TRUE(testing::waitFor([&] { return listed(CategoryID::trash).size() == 1; }));
}

// When the folder fails, the file under it is handed to the remover on its own rather than being
// assumed gone.
TEST_F(CleanupFixture, AFolderThatFailsKeepsItsChildren) {
    scan({}, {trashItem("folder", CategoryID::logs, {"/h/f"}, 100),
              trashItem("file", CategoryID::logs, {"/h/f/file"}, 10)});
    remover->setOutcome("folder", services::Remover::Failed{"In use by Xcode."});
    tick({"folder", "file"});
    auto session = run();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(remover->removed(), (std::vector<std::string>{"folder", "file"}));
    ASSERT_EQ(session->failures().size(), 1u);
    EXPECT_EQ(session->failures()[0].reason, "In use by Xcode.");
    // Only the failed folder stays listed and ticked. The file was removed separately.
    EXPECT_EQ(listed(CategoryID::logs), (std::vector<std::string>{"folder"}));
    EXPECT_EQ(model->selection(), (AppModel::Selection{"folder"}));
}

// An item put on the Safe List while the sheet was open (by this window, or by hand in the
// settings file, which nothing watches) is left, with the reason, and the rest goes.
TEST_F(CleanupFixture, AnItemPutOnTheSafeListWhileTheSheetWasOpenIsLeft) {
    // Runs both ways of adding the folder, each with a fresh settings file, remover and model.
    for (const bool isByHand : {false, true}) {
        SCOPED_TRACE(isByHand ? "by hand" : "by this window");
        testing::FixtureTree tree;
        const std::string path =
            tree.fileWithContent("config/Tarvik/defaults.json", R"({"safeFolders": []})");
        // A new remover per round, so `removed()` holds only this round's removals.
        remover = std::make_shared<FakeRemover>();
        defaults = std::make_shared<platform::JsonFileUserDefaults>(path);
        scan({}, {trashItem("kept", CategoryID::logs, {"/h/keep/a"}, 100),
                  trashItem("b", CategoryID::logs, {"/h/b"}, 10)});
        tick({"kept", "b"});
        auto session = prepare();
        ASSERT_NE(session, nullptr);
        if (isByHand) {
            // "/h/./keep/" must be normalised to match "/h/keep". The extra sizeFilter key checks
            // that the model's own writes keep hand-added settings.
            const std::string fresh = tree.fileWithContent(
                "edited.json", R"({"safeFolders": ["/h/./keep/"], "sizeFilter": 5})");
            // The hand edit arrives as a rename over the settings file, while the session is
            // already open.
            ASSERT_EQ(::rename(fresh.c_str(), path.c_str()), 0);
        } else {
            model->settings().store().addSafeFolder("/h/keep");
        }
        model->startCleanup();
        ASSERT_TRUE(testing::waitFor([&] { return session->phase() == Phase::finished; }));
        // "kept" lies under "/h/keep" and is skipped at run time, so only "b" reaches the remover.
        EXPECT_EQ(remover->removed(), std::vector<std::string>{"b"});
        ASSERT_EQ(session->failures().size(), 1u);
        EXPECT_EQ(session->failures()[0].reason,
                  "It is on the Safe List, so it was left as it is.");
        EXPECT_EQ(session->movedToTrash(), 10);
        // Both rounds end with the folder stored in its normalised form "/h/keep".
        EXPECT_EQ(model->settings().store().safeFolders(), std::vector<std::string>{"/h/keep"});
        model->closeCleanup();
        // Destroying the model before reading the file lets any writes the model makes on shutdown
        // land first.
        model.reset();
        EXPECT_EQ(platform::JsonFileUserDefaults(path).integer("sizeFilter"),
                  isByHand ? std::optional<std::int64_t>(5) : std::nullopt)
            << "the hand edit is kept";
        // Cleared so that no file-backed defaults are carried past the loop.
        defaults.reset();
    }
}

// With no thread to be had no removal runs on the window's thread: each item fails with the reason
// and stays, and the run ends.
TEST_F(CleanupFixture, ARemovalWhoseThreadCantStartFailsWithoutRunning) {
    scan({}, {trashItem("a", CategoryID::logs, {"/h/a"}, 100),
              trashItem("b", CategoryID::logs, {"/h/b"}, 10)});
    tick({"a", "b"});
    auto session = prepare();
    ASSERT_NE(session, nullptr);
    // Thread starts are refused only around the run's start. They are switched back on before
    // asserting, so a failing assertion cannot leave them refused for later tests.
    platform::ThreadBudget::refuseThreadStarts(true);
    model->startCleanup();
    const bool finished = testing::waitFor([&] { return session->phase() == Phase::finished; });
    platform::ThreadBudget::refuseThreadStarts(false);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(remover->removed().empty());
    ASSERT_EQ(session->failures().size(), 2u);
    for (const auto& failure : session->failures()) {
        EXPECT_EQ(failure.reason,
                  "The system couldn't start this work. Quit some apps, then try again.");
    }
    // Both items failed, so both stay listed and no cleanup is counted.
    EXPECT_EQ(listed(CategoryID::logs), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(model->stats().stats().cleanups, 0);
}

// Once "a" and "b" are gone, "both" has no path left, so it leaves the results even though it was
// never ticked. "near" sits at "/h/ab", which is not inside "/h/a".
TEST_F(CleanupFixture, AnItemWhosePathsAllWentWithSeveralItemsLeavesTheResults) {
    // "both" is not ticked; its two paths go with two different items of the run.
    scan({}, {trashItem("a", CategoryID::logs, {"/h/a"}, 10),
              trashItem("b", CategoryID::logs, {"/h/b"}, 5),
              trashItem("both", CategoryID::logs, {"/h/a/1", "/h/b/1"}, 1),
              trashItem("near", CategoryID::logs, {"/h/ab"}, 1)});
    tick({"a", "b"});
    ASSERT_NE(run(), nullptr);
    EXPECT_EQ(listed(CategoryID::logs), (std::vector<std::string>{"near"}));
}

// Container and volume items have no paths, so path covering never skips them. All three ticked
// items reach the remover, and the tool total is 1 + 2 = 3.
TEST_F(CleanupFixture, ToolItemsAreNeverSkippedAndContainersRescanDocker) {
    scan({}, {trashItem("folder", CategoryID::logs, {"/h/f"}, 100)},
         {dockerItem("container", model::DockerContainer{"c"}, 1),
          dockerItem("volume", model::DockerVolume{"v", ""}, 2)});
    tick({"folder", "container", "volume"});
    const int scansBefore = scanner.calls();
    auto session = run();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(remover->removed(), (std::vector<std::string>{"folder", "container", "volume"}));
    EXPECT_EQ(session->removedByTools(), 3);
    EXPECT_TRUE(session->removedContainers());
    // Removing a container starts exactly one more scan of the shared scanner.
    EXPECT_TRUE(testing::waitFor([&] { return scanner.calls() == scansBefore + 1; }));

    // A volume alone starts no rescan.
    scan({}, {}, {dockerItem("volume", model::DockerVolume{"v", ""}, 2)});
    tick({"volume"});
    const int calls = scanner.calls();
    session = run();
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(session->removedContainers());
    // Waits for the model to go idle before comparing, so a late rescan would still be counted.
    ASSERT_TRUE(testing::settle(*model));
    EXPECT_EQ(scanner.calls(), calls);
}

TEST_F(CleanupFixture, AStopDuringTheLastItemStillMarksTheRunStopped) {
    scan({}, {trashItem("one", CategoryID::logs, {"/h/1"}, 2),
              trashItem("two", CategoryID::logs, {"/h/2"}, 1)});
    tick({"one", "two"});
    auto session = prepare();
    ASSERT_NE(session, nullptr);
    // Held from the start, the items are let through one at a time: the stop comes while the
    // last one is in the remover, however the threads are scheduled.
    remover->hold();
    model->startCleanup();
    // Running: the sheet can't close, a scan can't start.
    model->closeCleanup();
    EXPECT_EQ(model->cleanup(), session);
    // "one" is now in the remover and "two" has not been reached yet.
    ASSERT_TRUE(testing::waitFor([&] { return remover->waiting() == 1; }));
    remover->releaseOne();
    // A count of two removed with one still waiting shows "two" has entered the remover and is
    // held there.
    ASSERT_TRUE(testing::waitFor(
        [&] { return remover->removed().size() == 2 && remover->waiting() == 1; }));
    // The stop comes while the last item is held. The run still counts it as stopped, even though
    // every item was processed.
    model->stopCleanup();
    remover->release();
    ASSERT_TRUE(testing::waitFor([&] { return session->phase() == Phase::finished; }));
    EXPECT_TRUE(session->stopped());
    EXPECT_EQ(session->processed(), 2);
    // The item already in the remover finishes unaffected; the stop only stops the run before the
    // next item.
    EXPECT_FALSE(remover->sawStop());
    // After the run has finished, closing is accepted and the model drops its session.
    model->closeCleanup();
    EXPECT_EQ(model->cleanup(), nullptr);
}

// The stop comes while "one" is held, so "two" is never reached. It stays listed and ticked.
TEST_F(CleanupFixture, AStopLeavesTheItemsNotReached) {
    scan({}, {trashItem("one", CategoryID::logs, {"/h/1"}, 2),
              trashItem("two", CategoryID::logs, {"/h/2"}, 1)});
    tick({"one", "two"});
    remover->hold();
    auto session = prepare();
    model->startCleanup();
    ASSERT_TRUE(testing::waitFor([&] { return remover->waiting() == 1; }));
    model->stopCleanup();
    remover->release();
    ASSERT_TRUE(testing::waitFor([&] { return session->phase() == Phase::finished; }));
    EXPECT_EQ(remover->removed(), (std::vector<std::string>{"one"}));
    EXPECT_EQ(listed(CategoryID::logs), (std::vector<std::string>{"two"}));
    EXPECT_EQ(model->selection(), (AppModel::Selection{"two"}));
}

// Both removals fail, so no cleanup is counted, and `removedContainers` stays off even for an
// image that lists containers.
TEST_F(CleanupFixture, ARunWhereEveryItemFailsRecordsNothingAndOffersNoDonation) {
    scan({}, {trashItem("one", CategoryID::logs, {"/h/1"}, 2),
              dockerItem("image", model::DockerImage{"sha", {"c"}, {}}, 1)});
    remover->setOutcome("one", services::Remover::Failed{"Gone."});
    remover->setOutcome("image", services::Remover::Failed{"Docker isn't running."});
    tick({"one", "image"});
    auto session = run();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->failures().size(), 2u);
    EXPECT_FALSE(session->removedContainers());
    EXPECT_EQ(model->stats().stats().cleanups, 0);
    // The Trash row is still measured again after a run in which nothing succeeded.
    EXPECT_TRUE(testing::waitFor([&] { return listed(CategoryID::trash).size() == 1; }));
    model->closeCleanup();
    model->cleanupSheetClosed();
    // A run that freed nothing offers no support prompt, and the model keeps no last-run session.
    EXPECT_FALSE(model->support().has_value());
    EXPECT_EQ(model->lastRunCleanup(), nullptr);
}

// a1 is the oldest copy and sits outside the cleanup. a3 lies under the ticked "dir".
TEST_F(CleanupFixture, ACopyGoesOnlyWhileAnotherCopyOutsideTheCleanupIsUnchanged) {
    scan({copyAt("a1", "A", "/h/a1", true), copyAt("a2", "A", "/h/a2"),
          copyAt("a3", "A", "/h/dir/a3")},
         {trashItem("dir", CategoryID::logs, {"/h/dir"}, 1)});
    tick({"a2", "dir"});
    // Makes the remover report a change for every check, so a copy checked against another copy
    // fails.
    remover->setUnchanged(false);
    auto session = run();
    ASSERT_NE(session, nullptr);
    // Checked against a1 only: a3 lies inside a remaining item when a2 comes up.
    ASSERT_EQ(remover->checked().size(), 1u);
    EXPECT_EQ(remover->checked()[0], (std::vector<std::string>{"/h/a1"}));
    ASSERT_EQ(session->failures().size(), 1u);
    EXPECT_EQ(session->failures()[0].title, "a2");
    EXPECT_EQ(session->failures()[0].reason, "It changed since the scan. Scan again.");
    // a2 fails with the change reason, so only "dir" is removed.
    EXPECT_EQ(remover->removed(), (std::vector<std::string>{"dir"}));

    // Closing lets a second session open on the same model.
    model->closeCleanup();
    // With the check now reporting no change, a2 goes, and it is the last item removed.
    remover->setUnchanged(true);
    tick({"a2"});
    session = run();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->failures().empty());
    EXPECT_EQ(remover->removed().back(), "a2");
}

// Only the first run that freed bytes is offered the prompt. Its value carries the 2 bytes that
// run freed.
TEST_F(CleanupFixture, TheFirstCleanupThatFreedBytesOffersTheDonationSheet) {
    scan({}, {trashItem("one", CategoryID::logs, {"/h/1"}, 2),
              trashItem("two", CategoryID::logs, {"/h/2"}, 3)});
    tick({"one"});
    auto session = run();
    ASSERT_NE(session, nullptr);
    // The sheet still open: nothing yet.
    model->cleanupSheetClosed();
    ASSERT_TRUE(model->support().has_value());
    // The prompt is for the bytes of this run's item "one".
    EXPECT_EQ(*model->support(), SupportPrompt::afterCleanup(2));
    // The prompt is cleared before the second run, so any new offer would show up.
    model->setSupport(std::nullopt);
    model->closeCleanup();

    // The second run frees 3 bytes but is not the first, so no prompt appears after its sheet
    // closes.
    tick({"two"});
    ASSERT_NE(run(), nullptr);
    model->closeCleanup();
    model->cleanupSheetClosed();
    EXPECT_FALSE(model->support().has_value());
}

TEST_F(CleanupFixture, ASessionLetGoAsItsRunEndsEndsOnTheMainThread) {
    // Closing the sheet as the run ends leaves the run's last steps the session's only holders:
    // a worker still holding one of them would end the session (a QObject of the main thread)
    // on its own thread. Which thread lets go last is a race, so several rounds, each waiting in
    // the event loop (woken at once by a posted result, where waitFor sleeps between looks).
    enum Ended { notYet, onMainThread, elsewhere };
    // Each round calls `scan`, which builds a new model, so the connections below die with the
    // previous round's model.
    for (int round = 0; round < 20; ++round) {
        scan({}, {trashItem("a", CategoryID::logs, {"/h/a"})});
        tick({"a"});
        model->prepareCleanup();
        ASSERT_NE(model->cleanup(), nullptr);
        // Atomic because the destroyed signal may fire on a worker thread while the main thread
        // reads the value.
        std::atomic<Ended> ended{notYet};
        QObject::connect(model->cleanup().get(), &QObject::destroyed, [&] {
            ended = QThread::currentThread() == QCoreApplication::instance()->thread()
                        ? onMainThread
                        : elsewhere;
        });
        // Closing the sheet as soon as work ends drops the model's hold on the session while the
        // run's last steps may still be holding it.
        QObject::connect(model.get(), &AppModel::workEnded, model.get(), [&] {
            model->closeCleanup();
            model->cleanupSheetClosed();
        });
        model->startCleanup();
        // Polls every millisecond inside a running event loop, so posted work runs at once. A
        // 5-second single shot ends a round that never finishes.
        QEventLoop loop;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (ended != notYet) {
                loop.quit();
            }
        });
        look.start(1);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        ASSERT_NE(ended, notYet) << "round " << round;
        EXPECT_EQ(ended, onMainThread) << "round " << round;
    }
}

// `isChangingFiles` is false while the session is only confirming, and true once an item is in the
// remover.
TEST_F(CleanupFixture, StopAndQuitFinishesTheCurrentItemThenQuits) {
    scan({}, {trashItem("one", CategoryID::logs, {"/h/1"}, 2),
              trashItem("two", CategoryID::logs, {"/h/2"}, 1)});
    tick({"one", "two"});
    auto session = prepare();
    EXPECT_FALSE(model->isChangingFiles()); // confirming
    remover->hold();
    model->startCleanup();
    ASSERT_TRUE(testing::waitFor([&] { return remover->waiting() == 1; }));
    EXPECT_TRUE(model->isChangingFiles());
    int quits = 0;
    // Quitting during a held removal waits for the current item. The callback is not called while
    // "one" is still in the remover.
    model->stopForQuit([&] { ++quits; });
    testing::flushPostedEvents(); // the quit would be posted by now
    EXPECT_EQ(quits, 0);
    // Once released, "one" finishes and "two" is never started. The run ends and quit is called.
    remover->release();
    ASSERT_TRUE(testing::waitFor([&] { return quits == 1; }));
    EXPECT_EQ(session->phase(), Phase::finished);
    EXPECT_EQ(remover->removed(), (std::vector<std::string>{"one"}));
    EXPECT_FALSE(model->isChangingFiles());
    // After the model goes idle, the quit callback has still run exactly once.
    ASSERT_TRUE(testing::settle(*model));
    EXPECT_EQ(quits, 1);
}

// Builds a second model with a 200 ms quit wait, which replaces the one `scan` made. The scan is
// rerun on the new model.
TEST_F(CleanupFixture, QuitGoesOnAfterTheWaitAndStopsTheRemoval) {
    scan({}, {trashItem("one", CategoryID::logs, {"/h/1"}, 2)});
    AppEnvironment environment = testing::fakeEnvironment({&scanner});
    environment.remover = remover;
    environment.trashScanner = &trashScanner;
    environment.quitWait = std::chrono::milliseconds(200);
    model = testing::makeModel(std::move(environment));
    model->startScan();
    ASSERT_TRUE(testing::waitFor([&] { return !model->isScanning(); }));
    tick({"one"});
    remover->hold();
    auto session = prepare();
    model->startCleanup();
    ASSERT_TRUE(testing::waitFor([&] { return remover->waiting() == 1; }));
    int quits = 0;
    model->stopForQuit([&] { ++quits; });
    // The held removal never finishes, so quit goes ahead once the wait runs out.
    ASSERT_TRUE(testing::waitFor([&] { return quits == 1; }));
    // The removal in progress was told to stop, so that its tools end before the exit.
    EXPECT_TRUE(testing::waitFor([&] { return remover->sawStop(); }));
}

// No cleanup or move is running, so quit does not wait.
TEST_F(CleanupFixture, NothingToWaitForQuitsAtOnce) {
    scan({}, {});
    int quits = 0;
    model->stopForQuit([&] { ++quits; });
    EXPECT_TRUE(testing::waitFor([&] { return quits == 1; }));
}

} // namespace
} // namespace tarvik::app
