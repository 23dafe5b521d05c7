// The dashboard before any scan, during a scan, and after one with a history of cleanups.

#include "../../app/AppTestKit.h"
#include "../ScreenFixtures.h"
#include "Tour.h"

#include "model/CleanerGroup.h"
#include "services/StatsStore.h"
#include "services/StorageReport.h"
#include "views/shell/MainWindow.h"
#include "views/shell/OverviewView.h"
#include "views/shell/RootView.h"

#include <QScrollBar>
#include <QUuid>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace tarvik;
using model::CategoryID;
using testing::analyzeLikeAHome;
using testing::storageReport;
using namespace std::chrono_literals;

// Decimal units: kGB is 1000 * kMB.
constexpr std::int64_t kMB = 1'000'000;
constexpr std::int64_t kGB = 1'000'000'000;

// try_emplace leaves the categories that have finds alone and adds an empty output for every other
// developer category, so each of them reports that it found nothing.
model::ScanResults developerFinds() {
    model::ScanResults results;
    results[CategoryID::projects] =
        testing::outputOf({testing::trashItem("target", CategoryID::projects, {}, 8'400 * kMB),
                           testing::trashItem("node_modules", CategoryID::projects, {}, 3 * kGB)});
    results[CategoryID::packageCaches] = testing::outputOf(
        {testing::trashItem("cargo", CategoryID::packageCaches, {}, 2'100 * kMB)});
    results[CategoryID::docker] =
        testing::outputOf({testing::trashItem("image", CategoryID::docker, {}, 5'300 * kMB)});
    results[CategoryID::editors] =
        testing::outputOf({testing::trashItem("code", CategoryID::editors, {}, 640 * kMB)});
    for (const CategoryID category : model::categories(model::CleanerGroup::developer)) {
        results.try_emplace(category); // found nothing
    }
    return results;
}

// The same for the everyday group, with one find each in four categories.
model::ScanResults everydayFinds() {
    model::ScanResults results;
    results[CategoryID::appCaches] =
        testing::outputOf({testing::trashItem("cache", CategoryID::appCaches, {}, 1'200 * kMB)});
    results[CategoryID::browserCaches] = testing::outputOf(
        {testing::trashItem("firefox", CategoryID::browserCaches, {}, 780 * kMB)});
    results[CategoryID::largeFiles] =
        testing::outputOf({testing::trashItem("iso", CategoryID::largeFiles, {}, 4'700 * kMB)});
    results[CategoryID::trash] =
        testing::outputOf({testing::trashItem("trash", CategoryID::trash, {}, 310 * kMB)});
    for (const CategoryID category : model::categories(model::CleanerGroup::everyday)) {
        results.try_emplace(category);
    }
    return results;
}

// Statistics as a user has them after some weeks: cleanups, a last scan and its sizes.
services::StatsStore::Stats usedStats(services::StatsStore::Date now) {
    services::StatsStore::Stats stats;
    // First use was 40 days before now.
    stats.firstUse = now - std::chrono::hours(24 * 40);
    stats.cleanups = 7;
    stats.itemsRemoved = 64;
    stats.cleanedBytes = 48'300 * kMB;
    services::StatsStore::ScanSummary scan;
    scan.date = now - 3h;
    scan.seconds = 41;
    // Only each category's first item is recorded. Projects has two items, so only target's 8,400
    // MB counts.
    for (const auto& [category, output] : developerFinds()) {
        if (!output.items.empty()) {
            scan.categorySizes[std::string(model::rawValue(category))] = output.items.front().size;
        }
    }
    for (const auto& [category, output] : everydayFinds()) {
        if (!output.items.empty()) {
            scan.categorySizes[std::string(model::rawValue(category))] = output.items.front().size;
        }
    }
    // found is the sum: 8,400 + 2,100 + 5,300 + 640 + 1,200 + 780 + 4,700 + 310 = 23,430 MB.
    for (const auto& [name, size] : scan.categorySizes) {
        scan.found += size;
    }
    stats.lastScan = scan;
    // The storage report is dated 26 hours before now, and its buckets are keyed by their raw
    // names.
    const services::StorageReport storage = storageReport(now - std::chrono::hours(26));
    services::StatsStore::StorageSummary summary;
    summary.date = storage.date;
    for (const auto& [bucket, bytes] : storage.totals) {
        summary.totals[std::string(services::rawValue(bucket))] = bytes;
    }
    // The part of the used disk that no bucket measured.
    summary.notMeasured = storage.diskUsed - storage.measured();
    stats.lastStorage = summary;
    // Three parallel arrays describe seven cleanups, and the loop bound of 7 has to match their
    // length.
    const std::int64_t trash[] = {2'400 * kMB, 310 * kMB,   11 * kGB, 96 * kMB,
                                  7'200 * kMB, 1'500 * kMB, 880 * kMB};
    const std::int64_t tools[] = {0, 0, 5'300 * kMB, 0, 2 * kGB, 0, 0};
    const std::int64_t items[] = {12, 1, 9, 3, 22, 1, 16};
    for (int index = 0; index < 7; ++index) {
        services::StatsStore::CleanupRecord record;
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
        // Record i is 30 * i + 2 hours old: 2, 32, 62 and so on, up to 182 hours.
        record.date = now - std::chrono::hours(30 * index + 2);
        record.movedToTrash = trash[index];
        record.removedByTools = tools[index];
        record.items = items[index];
        stats.history.push_back(record);
    }
    return stats;
}

} // namespace

// Each scope has its own scanners, environment and model, and all of them are destroyed before the
// next scope starts.
TARVIK_TOUR(dashboard) {
    using namespace tarvik;
    const QSize size(1000, 900);
    {
        // First launch: no statistics, no Full Disk Access yet.
        testing::FakeScanner developer(model::categories(model::CleanerGroup::developer));
        testing::FakeScanner everyday(model::categories(model::CleanerGroup::everyday));
        auto environment = testing::fakeEnvironment({&developer, &everyday});
        // Scanners without finds, and a probe that always says no access.
        environment.hasFullDiskAccess = [] { return false; };
        auto model = testing::makeModel(std::move(environment));
        views::OverviewView view(*model);
        tour.save(view, QStringLiteral("dashboard-first-launch"), size);
    }
    {
        // A scan on its way: the developer scanners are done, the everyday ones still read.
        testing::FakeScanner developer(model::categories(model::CleanerGroup::developer),
                                       developerFinds());
        testing::FakeScanner everyday(model::categories(model::CleanerGroup::everyday),
                                      everydayFinds());
        // Holding the everyday scanner keeps the scan running while the shot is taken.
        everyday.hold();
        auto environment = testing::fakeEnvironment({&developer, &everyday});
        analyzeLikeAHome(environment);
        auto model = testing::makeModel(std::move(environment));
        views::OverviewView view(*model);
        model->startScan();
        // The results of the waits are ignored, and the shot is saved either way.
        static_cast<void>(testing::waitFor([&] { return everyday.waiting() == 1; }));
        static_cast<void>(testing::waitFor([&] {
            return model->result(CategoryID::projects).state == model::CategoryResult::State::done;
        }));
        // The entry count and the current folder are set by hand, and the long path tests how the
        // scan progress shows a long folder path.
        model->progress()->addEntries(183'412);
        model->progress()->setFolder("~/Projects/tarvik/build/ci/tests/views/CMakeFiles/"
                                     "tarvik_screenshot_tour.dir/__/app");
        tour.save(view, QStringLiteral("dashboard-scanning"), size);
        // The scan is released and allowed to finish before the scope ends and destroys the
        // scanners it reads from.
        everyday.release();
        static_cast<void>(testing::waitFor([&] { return !model->isScanning(); }));
    }
    {
        // After a scan, with the statistics of some weeks of use and a disk that is nearly full.
        testing::FakeScanner developer(model::categories(model::CleanerGroup::developer),
                                       developerFinds());
        testing::FakeScanner everyday(model::categories(model::CleanerGroup::everyday),
                                      everydayFinds());
        auto environment = testing::fakeEnvironment({&developer, &everyday});
        environment.diskLabel = "Data";
        analyzeLikeAHome(environment);
        // These two values give the nearly full disk described above.
        environment.diskSpace = [] { return model::DiskSpace{494'384 * kMB, 41'200 * kMB}; };
        const auto stats = usedStats(environment.now());
        // The encoded statistics are written to the defaults before the model is built, so the
        // model has this history from the start.
        environment.defaults->setValue(services::StatsStore::kKey,
                                       *services::StatsStore::encode(stats));
        auto model = testing::makeModel(std::move(environment));
        views::OverviewView view(*model);
        tour.save(view, QStringLiteral("dashboard-before-scan-with-history"), size);
        // After a relaunch in the smallest window, beside the widest sidebar.
        tour.save(view, QStringLiteral("dashboard-before-scan-with-history-narrowest"),
                  QSize(views::MainWindow::kMinimumWidth - views::RootView::kSidebarMaximum,
                        views::MainWindow::kMinimumHeight));
        model->startScan();
        // Neither scanner is held, so the scan runs to its end.
        static_cast<void>(testing::waitFor([&] { return model->hasScanned(); }));
        tour.save(view, QStringLiteral("dashboard-after-scan"), size);
        // Scrolls to the bottom before the scrolled shot.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        tour.save(view, QStringLiteral("dashboard-after-scan-scrolled"), size);
        tour.save(view, QStringLiteral("dashboard-narrow"), QSize(720, 900));
    }
}
