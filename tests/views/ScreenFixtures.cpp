/*
 * Builds fixed fake data for screens: scan outputs for a list of categories, a storage analysis,
 * an analysis with large folders, a filled safe list and stored usage statistics. Every date is
 * taken relative to a passed or environment-supplied now, so relative phrases like "2 hours ago"
 * come out the same on every run. homeResults asks rowsOf for each category's rows.
 * largeFoldersReport starts from storageReport and adds folders. analyzeLikeAHome, fillSafeList
 * and storeStatistics write into the environment, model or settings they are given, so they must
 * run before the screen reads them.
 */
#include "ScreenFixtures.h"

#include "../app/AppTestKit.h"
#include "CategoryTestKit.h"

#include "app/AppModel.h"
#include "model/Text.h"
#include "services/StorageBucket.h"

namespace tarvik::testing {
namespace {

using model::CategoryID;
using namespace std::chrono_literals;

// Decimal megabytes: 61'300 * kMB is 61.3 GB, and the byte counts stay inside int64.
constexpr std::int64_t kMB = 1'000'000;

// A fact of a row's detail line as the scans write it, in the interface language.
std::string changed(model::Clock::time_point date, model::Clock::time_point now) {
    return model::Text::localized(
        "project changed %@",
        "Fact in a row's detail line; %@ is a relative date like '3 months ago'",
        {model::relativeDescription(date, now)});
}

// Same relative date as changed, with the "opened" wording used for cache rows.
std::string opened(model::Clock::time_point date, model::Clock::time_point now) {
    return model::Text::localized(
        "opened %@", "Fact in a row's detail line; %@ is a relative date like '3 months ago'",
        {model::relativeDescription(date, now)});
}

// Rows for one category at the given top size; the special categories have their own shapes, and
// every other category gets the generic three rows below.
std::vector<model::CleanupItem> rowsOf(CategoryID category, std::int64_t size,
                                       model::Clock::time_point now) {
    // The category's raw value names the generic rows and their paths, so each category's rows
    // differ.
    const std::string id(model::rawValue(category));
    switch (category) {
    case CategoryID::worktrees: {
        // Two worktrees of one repository, sizes size and size/3, changed 2 and 50 hours before
        // now.
        model::CleanupItem a = worktree("feature-login", "/home/tester/Code/shop", size);
        a.detail =
            model::Text::joined({"~/Code/shop-worktrees/feature-login", changed(now - 2h, now)});
        model::CleanupItem b = worktree("hotfix", "/home/tester/Code/shop", size / 3);
        b.detail = model::Text::joined({"~/Code/shop-worktrees/hotfix", changed(now - 50h, now)});
        return {a, b};
    }
    case CategoryID::duplicates:
        // Three copies in group "A", each half the size, under different folders.
        return {duplicateCopy("a1", "A", "Movies/holiday.mov", size / 2, true),
                duplicateCopy("a2", "A", "Desktop/holiday.mov", size / 2),
                duplicateCopy("a3", "A", "Downloads/Old things/holiday.mov", size / 2)};
    case CategoryID::docker:
        return {dockerImage("postgres:16", size), dockerImage("web:latest", size / 3)};
    case CategoryID::simulators:
        return {simulatorDevice("iPhone 15 Pro", size),
                simulatorDevice("iPad Air (5th generation)", size / 3)};
    case CategoryID::trash:
        // One row whose detail is chosen by count; 1'284 selects the plural form.
        return {trashRow(size, model::Text::localizedCount(
                                   "%lld files", "%lld file",
                                   "Detail of the Trash row; %lld is the number of files", 1'284,
                                   {std::int64_t{1'284}}))};
    default:
        break;
    }
    // For example, for raw value "logs":
    // "Projects/client-logs/packages/web-frontend/node_modules".
    const std::string folder = "Projects/client-" + id + "/packages/web-frontend/node_modules";
    model::CleanupItem first = row(id + " node_modules", category, size, folder);
    first.detail = model::Text::joined({"~/" + folder, changed(now - 11min, now)});
    first.badge = "npm";
    // The second row is a third of the size and was opened 95 days ago. It is marked askAI.
    model::CleanupItem second = row(id + " cache", category, size / 3, ".cache/" + id);
    second.detail = model::Text::joined({"~/.cache/" + id, opened(now - 24h * 95, now)});
    second.safetyLevel = model::Safety::askAI;
    // The third row is a seventh of the size. Its lockedReason makes it the running, unselectable
    // row.
    model::CleanupItem locked = row(id + " running", category, size / 7, ".local/share/" + id);
    locked.lockedReason = model::Text::localized("Running. Quit it to remove it.",
                                                 "Why a running app can't be selected");
    return {first, second, locked};
}

} // namespace

model::ScanResults homeResults(const std::vector<CategoryID>& categories,
                               model::Clock::time_point now) {
    model::ScanResults results;
    // The first category gets 23.4 GB, and each later one less.
    std::int64_t size = 23'400'000'000;
    int n = 0;
    for (CategoryID category : categories) {
        const bool special = category == CategoryID::worktrees ||
                             category == CategoryID::duplicates || category == CategoryID::docker ||
                             category == CategoryID::simulators || category == CategoryID::trash;
        // Every fourth category (n = 3, 7, …) comes out empty unless it is one of the special
        // ones, so empty states appear too.
        const bool empty = n % 4 == 3 && !special;
        results[category] =
            outputOf(empty ? std::vector<model::CleanupItem>{} : rowsOf(category, size, now));
        // The size shrinks even after an empty category: 23'400'000'000 becomes 13'000'000'000 +
        // 7'300'000 = 13'007'300'000.
        size = size * 5 / 9 + 7'300'000;
        ++n;
    }
    return results;
}

services::StorageReport storageReport(services::StatsStore::Date date) {
    using services::StorageBucket;
    services::StorageReport report;
    report.date = date;
    // The buckets add up to 199'900 MB, about half of diskUsed, so part of the used space is in no
    // bucket.
    report.totals = {
        {StorageBucket::developer, 61'300 * kMB}, {StorageBucket::apps, 18'200 * kMB},
        {StorageBucket::videos, 44'800 * kMB},    {StorageBucket::photos, 21'500 * kMB},
        {StorageBucket::documents, 9'400 * kMB},  {StorageBucket::appData, 26'100 * kMB},
        {StorageBucket::archives, 7'800 * kMB},   {StorageBucket::music, 3'100 * kMB},
        {StorageBucket::mail, 1'200 * kMB},       {StorageBucket::trash, 900 * kMB},
        {StorageBucket::other, 5'600 * kMB}};
    report.diskUsed = 400'000 * kMB;
    return report;
}

void analyzeLikeAHome(app::AppEnvironment& environment) {
    // Copies the environment's now callable and calls it on each analysis, so the report is dated
    // when it runs. The request, progress and stop token are ignored.
    environment.analyzeStorage = [now = environment.now](const services::StorageAnalyzer::Request&,
                                                         model::ScanProgress&, std::stop_token) {
        return storageReport(now());
    };
}

services::StorageReport largeFoldersReport(const std::string& home,
                                           services::StatsStore::Date date) {
    using services::StorageBucket;
    services::StorageReport report = storageReport(date);
    // Five folders under home plus home itself. The mail archive and home have no bucket.
    report.largeFolders = {
        {home + "/Projects/shop/node_modules", 1'840'000'000, 148'210, 1'610'000'000,
         StorageBucket::developer},
        {home + "/.cache/mozilla/firefox/profile.default/cache2", 920'000'000, 61'004, 880'000'000,
         StorageBucket::appData},
        {home + "/.npm/_cacache", 610'000'000, 52'877, 590'000'000, StorageBucket::developer},
        {home + "/Pictures/Photo Library/thumbnails", 340'000'000, 120'455, 338'000'000,
         StorageBucket::photos},
        {home + "/Documents/Mail archive", 180'000'000, 24'310, 150'000'000, std::nullopt},
        {home, 5'200'000'000, 412'000, 3'100'000'000, std::nullopt},
    };
    return report;
}

void fillSafeList(app::AppModel& model) {
    using Info = services::SettingsStore::SafeItemInfo;
    auto& store = model.settings().store();
    const auto now = model.environment().now();
    // Four safe items, but info is set below only for three. The long-named movie has no info
    // entry.
    store.setSafeItems({"/home/tester/Projects/atlas/node_modules", "docker:image:postgres:16",
                        "/tmp",
                        "/home/tester/Movies/Holiday 2023 – the whole family in one very "
                        "long file name that does not fit.mov"});
    store.setSafeItemInfo({
        {"/home/tester/Projects/atlas/node_modules",
         Info{"node_modules", "projects", "", "/home/tester/Projects/atlas/node_modules",
              std::nullopt, 812'000'000, now - 26h * 9}},
        {"docker:image:postgres:16",
         Info{"postgres:16", "docker", "", std::nullopt, std::nullopt, 431'000'000, now - 2h}},
        {"/tmp", Info{"tmp", "temporary", "", "/tmp", std::nullopt, 12'400'000, now - 30s}},
    });
    store.setSafeFolders({"/home/tester/Work/client-archive", "/media/backup/Photos"});
}

void storeStatistics(app::AppEnvironment& environment) {
    using services::StatsStore;
    StatsStore::Stats stats;
    const StatsStore::Date now = environment.now();
    // First use 40 days before now; the last scan is 4 minutes ago, and the one cleanup in the
    // history is 3 hours ago.
    stats.firstUse = now - 24h * 40;
    stats.cleanups = 12;
    stats.itemsRemoved = 1'864;
    stats.cleanedBytes = 148'300'000'000;
    stats.lastScan = StatsStore::ScanSummary{
        now - 4min, 41, 297'700'000, {{"projects", 297'700'000}, {"logs", 1'200'000}}};
    stats.history = {StatsStore::CleanupRecord{"6F9619FF-8B86-D011-B42D-00C04FC964FF", now - 3h,
                                               2'400'000'000, 5'300'000'000, 1'212}};
    // Stores the encoded stats in the defaults under StatsStore::kKey, where a StatsStore reading
    // these defaults finds them.
    environment.defaults->setValue(StatsStore::kKey, *StatsStore::encode(stats));
}

} // namespace tarvik::testing
