// The storage analysis run: one at a time, beside scans, stopped only through its own task.

#include "AppTestKit.h"

#include "app/AppModel.h"
#include "platform/ThreadBudget.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tarvik::app {
namespace {

using model::CategoryID;
using testing::FakeScanner;
using testing::FakeStorage;

// A single run sets the analyzing flag before analyzeStorage returns, then keeps its report and
// emits storageChanged once and statsChanged once. The fake reports its run count as diskUsed, so
// 1 here means the first run's report.
TEST(StorageRun, KeepsTheReportAndRecordsItsSummary) {
    auto storage = std::make_shared<FakeStorage>();
    auto model = testing::makeModel(testing::fakeEnvironment({}, storage));
    QSignalSpy report(model.get(), &AppModel::storageChanged);
    QSignalSpy stats(&model->stats(), &StatsModel::statsChanged);
    model->analyzeStorage();
    EXPECT_TRUE(model->isAnalyzingStorage());
    // The run finishes on another thread, so the test polls until the flag drops instead of
    // checking at once.
    ASSERT_TRUE(testing::waitFor([&] { return !model->isAnalyzingStorage(); }));
    ASSERT_TRUE(model->storage());
    EXPECT_EQ(model->storage()->diskUsed, 1);
    EXPECT_EQ(report.count(), 1);
    EXPECT_EQ(stats.count(), 1);
    EXPECT_TRUE(model->stats().stats().lastStorage);
    // The fake adds one progress entry per run, so 1 shows the model's progress object is the one
    // handed to the analysis.
    EXPECT_EQ(model->storageProgress()->read().entries, 1);
}

// With no thread to be had the analysis never runs on the window's thread: it doesn't start, and
// a warning says why.
TEST(StorageRun, ARunWhoseThreadCantStartDoesntRunAndSaysWhy) {
    auto storage = std::make_shared<FakeStorage>();
    auto model = testing::makeModel(testing::fakeEnvironment({}, storage));
    // Refusing thread starts only around the call is enough, because the thread is started inside
    // analyzeStorage itself. It is turned back on before the checks so the later run can start.
    platform::ThreadBudget::refuseThreadStarts(true);
    model->analyzeStorage();
    platform::ThreadBudget::refuseThreadStarts(false);
    EXPECT_EQ(storage->runs(), 0);
    EXPECT_FALSE(model->isAnalyzingStorage());
    EXPECT_FALSE(model->storage());
    // A refused run must leave its task done, or anything waiting on it would wait forever.
    EXPECT_TRUE(model->storageTask()->isDone());
    EXPECT_EQ(
        model->toast(),
        QStringLiteral("The system couldn't start this work. Quit some apps, then try again."));
    EXPECT_EQ(model->toastKind(), AppModel::ToastKind::warning);
    // The next one runs.
    model->analyzeStorage();
    ASSERT_TRUE(testing::waitFor([&] { return !model->isAnalyzingStorage(); }));
    EXPECT_EQ(storage->runs(), 1);
}

// The second run blocks in the fake until stopped. The first report and summary are captured
// beforehand to compare against.
TEST(StorageRun, AStoppedRunKeepsThePreviousReportAndSummary) {
    auto storage = std::make_shared<FakeStorage>();
    auto model = testing::makeModel(testing::fakeEnvironment({}, storage));
    model->analyzeStorage();
    ASSERT_TRUE(testing::waitFor([&] { return model->storage().has_value(); }));
    const auto summary = model->stats().stats().lastStorage;

    storage->hold();
    model->analyzeStorage();
    // One waiter means the second run is inside its held wait, so the stop below lands while it
    // runs.
    ASSERT_TRUE(testing::waitFor([&] { return storage->waiting() == 1; }));
    model->analyzeStorage(); // "Analyze Again" while it runs
    // Two runs, not three: asking again during a run does not start another.
    EXPECT_EQ(storage->runs(), 2);
    QSignalSpy report(model.get(), &AppModel::storageChanged);
    model->stopScan(); // not its stop
    model->storageTask()->requestStop();
    ASSERT_TRUE(testing::waitFor([&] { return !model->isAnalyzingStorage(); }));
    // The stopped run still returned a report with diskUsed 2, but the model drops it and keeps
    // the first run's 1.
    EXPECT_EQ(model->storage()->diskUsed, 1);
    EXPECT_EQ(model->stats().stats().lastStorage, summary);
    EXPECT_EQ(report.count(), 0);

    // A new run may start at once.
    storage->release();
    model->analyzeStorage();
    ASSERT_TRUE(testing::waitFor([&] { return !model->isAnalyzingStorage(); }));
    EXPECT_EQ(model->storage()->diskUsed, 3);
}

// The analysis is held so it is still running while a scan starts, is stopped and finishes.
TEST(StorageRun, AScanStartsItBesideUnlessOneRunsAndStopScanLeavesItAlone) {
    auto storage = std::make_shared<FakeStorage>();
    FakeScanner logs({CategoryID::logs});
    auto model = testing::makeModel(testing::fakeEnvironment({&logs}, storage));
    storage->hold();
    model->analyzeStorage();
    ASSERT_TRUE(testing::waitFor([&] { return storage->waiting() == 1; }));
    // The fake adds its progress entry before it holds, so one entry is visible during the wait.
    ASSERT_EQ(model->storageProgress()->read().entries, 1);

    logs.hold();
    model->startScan();
    model->stopScan();
    logs.release();
    ASSERT_TRUE(testing::waitFor([&] { return model->hasScanned(); }));
    // The scan did not start a second analysis while one ran, and did not reset the running one's
    // progress.
    EXPECT_EQ(storage->runs(), 1);
    EXPECT_EQ(model->storageProgress()->read().entries, 1);
    EXPECT_TRUE(model->isAnalyzingStorage());

    storage->release();
    ASSERT_TRUE(testing::waitFor([&] { return !model->isAnalyzingStorage(); }));
    model->startScan();
    // Once no analysis runs, starting a scan starts one beside it, which makes the run count 2.
    ASSERT_TRUE(testing::waitFor([&] { return storage->runs() == 2; }));
}

TEST(StorageRun, ProbesFullDiskAccessAnewForEachRun) {
    // The flag is shared with the environment's lambda through the capture, so changing it after
    // the model is built changes what the next run's probe sees.
    auto granted = std::make_shared<std::atomic<bool>>(false);
    AppEnvironment environment = testing::fakeEnvironment({});
    environment.hasFullDiskAccess = [granted] { return granted->load(); };
    auto model = testing::makeModel(std::move(environment));
    model->analyzeStorage();
    ASSERT_TRUE(testing::waitFor([&] { return model->storage().has_value(); }));
    EXPECT_FALSE(model->storage()->measuredWithFullDiskAccess);

    *granted = true;
    model->analyzeStorage();
    // storage() already holds the first report, so the wait is for the second run's diskUsed of 2.
    ASSERT_TRUE(testing::waitFor([&] { return model->storage()->diskUsed == 2; }));
    EXPECT_TRUE(model->storage()->measuredWithFullDiskAccess);
    EXPECT_FALSE(model->fullDiskAccess()); // the model's field waits for its own refresh
}

// The fake is held before the model exists, so the run blocks on its stop token. A waiter count of
// zero right after reset shows the destructor stopped the run and waited for it.
TEST(StorageRun, DestroyingTheModelStopsARunningAnalysis) {
    auto storage = std::make_shared<FakeStorage>();
    storage->hold();
    auto model = testing::makeModel(testing::fakeEnvironment({}, storage));
    model->analyzeStorage();
    ASSERT_TRUE(testing::waitFor([&] { return storage->waiting() == 1; }));
    model.reset();
    EXPECT_EQ(storage->waiting(), 0);
}

} // namespace
} // namespace tarvik::app
