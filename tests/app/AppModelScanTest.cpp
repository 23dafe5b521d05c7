// Full scans through the model: guards, filters, stop notes, lone duplicate copies, and the end
// of the model during a scan.

#include "AppTestKit.h"

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "app/MoveSession.h"
#include "model/DockerOperation.h"
#include "platform/ThreadBudget.h"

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

// This is the fake environment's home folder. The first test checks that scanners see it as both
// their home and their only root.
const std::string kHome = "/home/tester";

// Ids are collected in list order, so the comparisons check order as well as content.
std::vector<std::string> idsOf(const CategoryResult& result) {
    std::vector<std::string> ids;
    for (const model::CleanupItem& item : result.items) {
        ids.push_back(item.id);
    }
    return ids;
}

// A full scan has finished only when hasScanned is set and nothing is busy, including rescans.
bool scanEnded(const AppModel& model) {
    return model.hasScanned() && !model.isBusyScanning();
}

TEST(FullScan, FillsEveryCategoryAsScannersFinishAndEndsDone) {
    // Logs returns at once while slow is held, so the two lists arrive at different times.
    FakeScanner logs({CategoryID::logs},
                     {{CategoryID::logs, outputOf({trashItem("l", CategoryID::logs)})}});
    // Slow names duplicates but has no output for it. The end of the test shows that such a
    // category still ends done with no notes.
    FakeScanner slow({CategoryID::projects, CategoryID::duplicates},
                     {{CategoryID::projects, outputOf({trashItem("p", CategoryID::projects)})}});
    slow.hold();
    auto model = testing::makeModel(testing::fakeEnvironment({&logs, &slow}));
    // This is a stale tick that starting the scan must clear.
    model->setSelection({"old"});
    QSignalSpy scanning(model.get(), &AppModel::isScanningChanged);
    QSignalSpy scanned(model.get(), &AppModel::hasScannedChanged);
    QSignalSpy selection(model.get(), &AppModel::selectionChanged);

    // Starting clears the selection with exactly one selectionChanged. It also puts every one of
    // the kCategoryCount categories into scanning, not only those of the two scanners.
    model->startScan();
    EXPECT_TRUE(model->isScanning());
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(selection.count(), 1);
    ASSERT_EQ(model->results().size(), model::kCategoryCount);
    for (const auto& [category, result] : model->results()) {
        EXPECT_EQ(result.state, CategoryResult::State::scanning);
    }

    // One list appears while the other scanner still runs.
    ASSERT_TRUE(testing::waitFor(
        [&] { return model->result(CategoryID::logs).state == CategoryResult::State::done; }));
    EXPECT_EQ(idsOf(model->result(CategoryID::logs)), std::vector<std::string>{"l"});
    EXPECT_EQ(model->result(CategoryID::projects).state, CategoryResult::State::scanning);
    // isScanning stays true until the last scanner is done.
    EXPECT_TRUE(model->isScanning());

    slow.release();
    ASSERT_TRUE(testing::waitFor([&] { return scanEnded(*model); }));
    EXPECT_EQ(idsOf(model->result(CategoryID::projects)), std::vector<std::string>{"p"});
    for (const auto& [category, result] : model->results()) {
        EXPECT_EQ(result.state, CategoryResult::State::done);
        EXPECT_TRUE(result.notes.empty()) << model::rawValue(category);
    }
    // isScanningChanged fires once on start and once on end. hasScannedChanged fires once, when it
    // first turns true.
    EXPECT_EQ(scanning.count(), 2);
    EXPECT_EQ(scanned.count(), 1);

    // The context the scanners saw.
    const auto context = logs.lastContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->home, kHome);
    EXPECT_EQ(context->roots, std::vector<std::string>{kHome});
    EXPECT_TRUE(context->fullDiskAccess);
    // The scanner's context carries the model's own progress object, not a copy of it.
    EXPECT_EQ(context->progress, model->progress());
}

TEST(FullScan, DropsSyncServiceDataButNotItsLookalikes) {
    const auto item = [](const std::string& id, std::vector<std::string> paths) {
        return trashItem(id, CategoryID::appCaches, std::move(paths));
    };
    // A Docker volume has no paths, so the path filter must let it through untouched.
    model::CleanupItem docker;
    docker.id = "docker:volume:data";
    docker.category = CategoryID::appCaches;
    docker.removal = model::DockerRemoval{model::DockerVolume{"data", "2024"}};
    // Dropped items: the CloudStorage folder and anything inside it, Mobile Documents, an item
    // with one matching path among several, the CloudKit sharing cache under Library/Caches, and
    // the file provider cache. Kept items: storageOld, whose name only starts like CloudStorage;
    // sharingOutside, which is outside Library; caseDiffers, because matching is case-sensitive;
    // plain; and the Docker volume.
    FakeScanner scanner(
        {CategoryID::appCaches},
        {{CategoryID::appCaches,
          outputOf({
              item("storage", {kHome + "/Library/CloudStorage"}),
              item("inStorage", {kHome + "/Library/CloudStorage/GoogleDrive/x"}),
              item("storageOld", {kHome + "/Library/CloudStorageOld"}),
              item("mobile", {kHome + "/Library/Mobile Documents/com~apple~Numbers"}),
              item("secondPath",
                   {kHome + "/Library/Caches/a", kHome + "/Library/Caches/com.apple.bird"}),
              item("sharing", {kHome + "/Library/Caches/com.apple.CloudKit.Sharing"}),
              item("sharingOutside", {kHome + "/Code/com.apple.CloudKit.Sharing"}),
              item("caseDiffers", {kHome + "/library/cloudstorage"}),
              item("fileProvider", {kHome + "/Library/Application Support/MyFileProviderCache"}),
              item("plain", {kHome + "/Library/Caches/com.example.reader"}),
              docker,
          })}});
    auto model = testing::makeModel(testing::fakeEnvironment({&scanner}));
    model->startScan();
    ASSERT_TRUE(testing::waitFor([&] { return scanEnded(*model); }));
    // The surviving items keep the scanner's order.
    EXPECT_EQ(idsOf(model->result(CategoryID::appCaches)),
              (std::vector<std::string>{"storageOld", "sharingOutside", "caseDiffers", "plain",
                                        "docker:volume:data"}));
}

TEST(FullScan, IsRefusedWhileBusyOrWhileASheetIsOpen) {
    FakeScanner scanner({CategoryID::logs},
                        {{CategoryID::logs, outputOf({trashItem("l", CategoryID::logs)})}});
    auto model = testing::makeModel(testing::fakeEnvironment({&scanner}));
    // This counts accepted full scans, so refused starts must leave it at zero.
    QSignalSpy task(model.get(), &AppModel::scanTaskChanged);

    // A cleanup sheet in any phase and a move sheet refuse it.
    for (const auto phase : {CleanupSession::Phase::confirming, CleanupSession::Phase::running,
                             CleanupSession::Phase::finished}) {
        auto session = std::make_shared<CleanupSession>(std::vector<model::CleanupItem>{});
        session->setPhase(phase);
        AppModelTestAccess::setCleanup(*model, session);
        model->startScan();
        EXPECT_FALSE(model->isScanning());
    }
    AppModelTestAccess::setCleanup(*model, nullptr);
    AppModelTestAccess::setMove(*model, std::make_shared<MoveSession>(
                                            trashItem("m", CategoryID::logs), QStringLiteral("/")));
    model->startScan();
    EXPECT_FALSE(model->isScanning());
    AppModelTestAccess::setMove(*model, nullptr);
    EXPECT_EQ(task.count(), 0);

    // A scan running, and a rescan running.
    scanner.hold();
    // With the scanner held, the first start is accepted and keeps running. The second start
    // during it adds no task, so the count stays 1.
    model->startScan();
    ASSERT_TRUE(model->isScanning());
    model->startScan();
    EXPECT_EQ(task.count(), 1);
    scanner.release();
    ASSERT_TRUE(testing::waitFor([&] { return scanEnded(*model); }));

    scanner.hold();
    model->rescan(CategoryID::logs);
    ASSERT_TRUE(model->isBusyScanning());
    // A running rescan also blocks a full scan, and the rescan itself leaves scanTaskChanged
    // untouched.
    model->startScan();
    EXPECT_FALSE(model->isScanning());
    EXPECT_EQ(task.count(), 1);
    scanner.release();
    ASSERT_TRUE(testing::waitFor([&] { return !model->isBusyScanning(); }));
}

TEST(FullScan, AStoppedScanKeepsWhatArrivedWithTheStopNotes) {
    // The three scanners cover three outcomes: finished before the stop, stopped with a partial
    // list, and stopped with nothing.
    FakeScanner quick({CategoryID::logs},
                      {{CategoryID::logs, outputOf({trashItem("l", CategoryID::logs)})}});
    // Returns part of its list when stopped.
    FakeScanner partial({CategoryID::appCaches});
    partial.hold();
    partial.setStoppedOutputs(
        {{CategoryID::appCaches, outputOf({trashItem("c", CategoryID::appCaches)})}});
    // Returns nothing at all when stopped.
    FakeScanner silent({CategoryID::docker, CategoryID::simulators});
    silent.hold();
    auto model = testing::makeModel(testing::fakeEnvironment({&quick, &partial, &silent}));

    model->startScan();
    // The stop must come after logs is done and while both held scanners are blocked.
    ASSERT_TRUE(testing::waitFor([&] {
        return model->result(CategoryID::logs).state == CategoryResult::State::done &&
               partial.waiting() == 1 && silent.waiting() == 1;
    }));
    // The spy starts here, so only the switch-off of isScanning is counted.
    QSignalSpy scanning(model.get(), &AppModel::isScanningChanged);
    model->stopScan();
    EXPECT_TRUE(model->isScanning()); // it ends through its own last steps
    ASSERT_TRUE(testing::waitFor([&] { return scanEnded(*model); }));
    // Exactly one change: isScanning turns off once, after the last scanner returns.
    EXPECT_EQ(scanning.count(), 1);

    const std::string incomplete = "The scan was stopped; this list may be incomplete.";
    const std::string unfinished = "The scan was stopped before this category finished.";
    // Arrived before the stop: untouched.
    EXPECT_TRUE(model->result(CategoryID::logs).notes.empty());
    // Arrived after the stop.
    const CategoryResult caches = model->result(CategoryID::appCaches);
    EXPECT_EQ(caches.state, CategoryResult::State::done);
    EXPECT_EQ(idsOf(caches), std::vector<std::string>{"c"});
    EXPECT_EQ(caches.notes, std::vector<std::string>{incomplete});
    // Never named by any output.
    for (const CategoryID category :
         {CategoryID::docker, CategoryID::simulators, CategoryID::projects}) {
        // Projects has no scanner in this environment at all. It still ends like docker and
        // simulators: done, empty and with the unfinished note.
        const CategoryResult result = model->result(category);
        EXPECT_EQ(result.state, CategoryResult::State::done);
        EXPECT_TRUE(result.items.empty());
        EXPECT_EQ(result.notes, std::vector<std::string>{unfinished});
    }
    // A stopped scan still counts as having scanned.
    EXPECT_TRUE(model->hasScanned());
}

TEST(FullScan, CopiesLeftAloneByTheFiltersLeaveTheList) {
    // Builds a duplicates item with one path and the given group id.
    const auto copy = [](const std::string& id, const std::string& path, const std::string& group) {
        model::CleanupItem item = trashItem(id, CategoryID::duplicates, {path});
        item.duplicateGroup = group;
        return item;
    };
    // Group A loses a2 to the Mobile Documents filter, which leaves a1 as a lone copy that must go
    // too. Group B keeps both copies, and loose has no group and stays.
    FakeScanner scanner(
        {CategoryID::duplicates},
        {{CategoryID::duplicates,
          outputOf({copy("a1", kHome + "/Documents/a", "A"),
                    copy("a2", kHome + "/Library/Mobile Documents/a", "A"),
                    copy("b1", kHome + "/Documents/b", "B"), copy("b2", kHome + "/Pictures/b", "B"),
                    trashItem("loose", CategoryID::duplicates, {kHome + "/x"})})}});
    auto model = testing::makeModel(testing::fakeEnvironment({&scanner}));
    model->startScan();
    ASSERT_TRUE(testing::waitFor([&] { return scanEnded(*model); }));
    EXPECT_EQ(idsOf(model->result(CategoryID::duplicates)),
              (std::vector<std::string>{"b1", "b2", "loose"}));
    // Only group B is recorded, both as members and as each copy's group, so group A leaves no
    // trace.
    EXPECT_EQ(model->duplicateMembers(),
              (std::map<std::string, std::vector<std::string>>{{"B", {"b1", "b2"}}}));
    EXPECT_EQ(model->duplicateGroupOf(),
              (std::map<std::string, std::string>{{"b1", "B"}, {"b2", "B"}}));
}

// A system out of threads (or of address space for their stacks) ends no process: the scan
// finishes, and the categories whose scanner couldn't start say so.
TEST(FullScan, AScannerWhoseThreadCantStartLeavesItsCategoriesNotScannedWithANote) {
    FakeScanner logs({CategoryID::logs},
                     {{CategoryID::logs, outputOf({trashItem("l", CategoryID::logs)})}});
    auto model = testing::makeModel(testing::fakeEnvironment({&logs}));
    // Refusal covers only this startScan call. It is switched off right away so that later thread
    // starts in the test run succeed.
    platform::ThreadBudget::refuseThreadStarts(true);
    model->startScan();
    platform::ThreadBudget::refuseThreadStarts(false);
    // The scan still ends and sets hasScanned, which scanEnded requires.
    ASSERT_TRUE(testing::waitFor([&] { return scanEnded(*model); }));
    const CategoryResult result = model->result(CategoryID::logs);
    // The category ends done and empty, with a note instead of a list.
    EXPECT_EQ(result.state, CategoryResult::State::done);
    EXPECT_TRUE(result.items.empty());
    EXPECT_EQ(result.notes, std::vector<std::string>{
                                "This category wasn't scanned: the system couldn't start its "
                                "work. Quit some apps, then scan again."});
}

TEST(FullScan, StopScanWithoutAScanStillStopsEveryRescan) {
    FakeScanner logs({CategoryID::logs});
    FakeScanner caches({CategoryID::appCaches});
    // Both scanners are held, so their rescans are still running when the stop arrives.
    logs.hold();
    caches.hold();
    auto model = testing::makeModel(testing::fakeEnvironment({&logs, &caches}));
    model->rescan(CategoryID::logs);
    model->rescan(CategoryID::appCaches);
    EXPECT_EQ(model->rescanTasks().size(), 2u);
    // stopScan stops the running rescans even though no full scan is active.
    model->stopScan();
    ASSERT_TRUE(testing::waitFor([&] { return model->rescanTasks().empty(); }));
    EXPECT_EQ(model->result(CategoryID::logs).notes,
              std::vector<std::string>{"The scan was stopped before this category finished."});
    // Appcaches also ends done, and hasScanned stays false because only rescans ran.
    EXPECT_EQ(model->result(CategoryID::appCaches).state, CategoryResult::State::done);
    EXPECT_FALSE(model->hasScanned());
}

TEST(FullScan, DestroyingTheModelStopsAndJoinsScannersThatBlockUntilStopped) {
    FakeScanner first({CategoryID::logs});
    FakeScanner second({CategoryID::docker});
    FakeScanner third({CategoryID::trash});
    // Each scanner blocks until it is stopped, so only destroying the model can make it return.
    for (FakeScanner* scanner : {&first, &second, &third}) {
        scanner->hold();
    }
    auto model = testing::makeModel(testing::fakeEnvironment({&first, &second, &third}));
    model->startScan();
    // All three must be blocked before the model goes, so that the reset meets running scanners.
    ASSERT_TRUE(testing::waitFor(
        [&] { return first.waiting() == 1 && second.waiting() == 1 && third.waiting() == 1; }));
    // The reset must stop and join each scanner thread before it returns.
    model.reset();
    // Every scanner was stopped and has returned; the outputs they posted were dropped.
    EXPECT_EQ(first.waiting(), 0);
    EXPECT_EQ(second.waiting(), 0);
    EXPECT_EQ(third.waiting(), 0);
    // Delivers any events still queued from the scanner threads after the model is gone.
    QCoreApplication::processEvents();
}

} // namespace
} // namespace tarvik::app
