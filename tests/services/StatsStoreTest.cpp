/*
 * Tests StatsStore, which keeps usage statistics as a JSON document under the usageStats key of a
 * user-defaults store. Fixture gives each store a clock the test can move and counts its change
 * notifications. The tests put documents in through the defaults and read back what was written
 * with storedJson. They cover first start, reading and rejecting stored documents, and recording
 * cleanups, scans and storage reports. They also cover the history limits and two stores sharing
 * one settings file, where each record is made on top of what the file holds at that moment.
 */
#include "services/StatsStore.h"

#include "support/FixtureTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <regex>
#include <string>

namespace tarvik::services {
namespace {

using namespace std::chrono_literals;
using Date = StatsStore::Date;

// Seconds since the Unix epoch; every test's clock starts here unless moved.
const Date kStart = Date(std::chrono::seconds(1'700'000'000));

platform::Bytes bytesOf(const std::string& text) {
    return platform::Bytes(text.begin(), text.end());
}

nlohmann::json storedJson(const platform::UserDefaults& defaults) {
    const auto bytes = defaults.bytes("usageStats");
    // An absent key gives a null JSON value, so a test can tell "nothing written" apart from any
    // stored document.
    return bytes ? nlohmann::json::parse(bytes->begin(), bytes->end()) : nlohmann::json();
}

// The statistics a store starts with when it finds nothing usable: defaults everywhere, except
// firstUse taken from the clock.
StatsStore::Stats fresh() {
    StatsStore::Stats stats;
    stats.firstUse = kStart;
    return stats;
}

struct Fixture {
    platform::MemoryUserDefaults defaults;
    Date now = kStart;
    int changes = 0;

    // The clock and the change handler capture this fixture, so the fixture has to outlive every
    // store it opens.
    StatsStore open() {
        StatsStore store(defaults, [this] { return now; });
        store.setChangeHandler([this] { ++changes; });
        return store;
    }
};

const char* const kMinimal =
    R"({"firstUse": 100, "cleanedBytes": 5, "cleanups": 1, "itemsRemoved": 2, "history": []})";

TEST(StatsStore, FirstStartWritesFreshStatisticsAtOnce) {
    Fixture fixture;
    const StatsStore store = fixture.open();
    EXPECT_EQ(store.stats(), fresh());
    const auto json = storedJson(fixture.defaults);
    // The stored firstUse is kStart's Unix seconds minus 978'307'200, so stored dates count
    // seconds from an epoch that many seconds after the Unix one. The summaries are absent and the
    // history is an empty array, not missing.
    EXPECT_DOUBLE_EQ(json.at("firstUse").get<double>(), 1'700'000'000.0 - 978'307'200.0);
    EXPECT_FALSE(json.contains("lastScan"));
    EXPECT_FALSE(json.contains("lastStorage"));
    EXPECT_EQ(json.at("history"), nlohmann::json::array());
}

TEST(StatsStore, ReadsAStoredDocumentWithoutWritingIt) {
    Fixture fixture;
    fixture.defaults.setValue("usageStats", bytesOf(kMinimal));
    const StatsStore store = fixture.open();
    // Traced through that offset: a stored firstUse of 100 reads as 978'307'200 + 100 =
    // 978'307'300 Unix seconds.
    EXPECT_EQ(store.stats().firstUse, Date(std::chrono::seconds(978'307'300)));
    EXPECT_EQ(store.stats().cleanedBytes, 5);
    EXPECT_FALSE(store.stats().lastScan);
    EXPECT_FALSE(store.stats().lastStorage);
    // Reading a valid document leaves its bytes untouched, so no re-encoding happens on start.
    EXPECT_EQ(fixture.defaults.bytes("usageStats"), bytesOf(kMinimal));
}

TEST(StatsStore, AnUnreadableDocumentIsReplacedByFreshStatistics) {
    const std::string record =
        R"({"id": "0F3A1C2B-1111-4222-8333-944455556666", "date": 1, "movedToTrash": 1,
            "removedByTools": 0, "items": 1})";
    // In order: not JSON at all, no history, a non-numeric firstUse, a lastScan without
    // categorySizes, a history id that is not a UUID, and a valid record followed by one with a
    // null id. One bad record rejects the whole document, even after a good one.
    for (const std::string& stored : {
             std::string("garbage"),
             std::string(R"({"firstUse": 1, "cleanedBytes": 0, "cleanups": 0, "itemsRemoved": 0})"),
             std::string(R"({"firstUse": "x", "cleanedBytes": 0, "cleanups": 0,
                             "itemsRemoved": 0, "history": []})"),
             std::string(R"({"firstUse": 1, "cleanedBytes": 0, "cleanups": 0, "itemsRemoved": 0,
                             "history": [], "lastScan": {"date": 1, "seconds": 1, "found": 0}})"),
             std::string(R"({"firstUse": 1, "cleanedBytes": 0, "cleanups": 0, "itemsRemoved": 0,
                             "history": [{"id": "nope", "date": 1, "movedToTrash": 1,
                                          "removedByTools": 0, "items": 1}]})"),
             std::string(R"({"firstUse": 1, "cleanedBytes": 0, "cleanups": 0, "itemsRemoved": 0,
                             "history": [)") +
                 record + "," + R"({"id": null}]})",
         }) {
        Fixture fixture;
        fixture.defaults.setValue("usageStats", bytesOf(stored));
        const StatsStore store = fixture.open();
        EXPECT_EQ(store.stats(), fresh()) << stored;
        // Each rejected document is overwritten at once with fresh statistics dated by the clock.
        EXPECT_EQ(storedJson(fixture.defaults).at("firstUse").get<double>(),
                  1'700'000'000.0 - 978'307'200.0);
    }
}

// Null summaries count as absent, and the unknown "extra" member is ignored. A fractional date
// keeps its milliseconds: 2.5 becomes 978'307'202'500 ms.
TEST(StatsStore, NullSummariesReadAsAbsentAndLowerCaseIdentifiersAsUpperCase) {
    Fixture fixture;
    fixture.defaults.setValue("usageStats", bytesOf(R"({"firstUse": 1, "cleanedBytes": 0,
        "cleanups": 0, "itemsRemoved": 0, "lastScan": null, "lastStorage": null, "extra": 1,
        "history": [{"id": "0f3a1c2b-1111-4222-8333-944455556666", "date": 2.5,
                     "movedToTrash": 1, "removedByTools": 0, "items": 1}]})"));
    const StatsStore store = fixture.open();
    EXPECT_FALSE(store.stats().lastScan);
    ASSERT_EQ(store.stats().history.size(), 1U);
    EXPECT_EQ(store.stats().history[0].id, "0F3A1C2B-1111-4222-8333-944455556666");
    EXPECT_EQ(store.stats().history[0].date, Date(std::chrono::milliseconds(978'307'202'500)));
}

TEST(StatsStore, CleanupsKeepTheThirtyNewestAndCountEveryRun) {
    Fixture fixture;
    StatsStore store = fixture.open();
    const auto written = fixture.defaults.bytes("usageStats");
    // A cleanup of zero or negative items is ignored entirely: nothing is written and no change is
    // reported.
    store.recordCleanup(100, 100, 0);
    store.recordCleanup(100, 100, -1);
    EXPECT_EQ(fixture.defaults.bytes("usageStats"), written) << "no item: nothing at all";
    EXPECT_EQ(fixture.changes, 0);

    for (int run = 1; run <= 31; ++run) {
        fixture.now = kStart + std::chrono::seconds(run);
        // Run 1 reclaims no bytes but still counts. Runs 2 to 31 add 10 + 5 bytes each, so
        // cleanedBytes is the sum of both byte arguments: 30 × 15 = 450. Items: 31 × 2 = 62.
        store.recordCleanup(run == 1 ? 0 : 10, run == 1 ? 0 : 5, 2);
    }
    const auto& stats = store.stats();
    EXPECT_EQ(stats.cleanups, 31);
    EXPECT_EQ(stats.itemsRemoved, 62);
    EXPECT_EQ(stats.cleanedBytes, 30 * 15);
    ASSERT_EQ(stats.history.size(), 30U);
    // The history is newest first and holds 30 entries. The 31 runs push out run 1, so the oldest
    // kept is run 2 at kStart + 2s.
    EXPECT_EQ(stats.history.front().date, kStart + 31s);
    EXPECT_EQ(stats.history.back().date, kStart + 2s) << "the oldest is gone";
    EXPECT_EQ(fixture.changes, 31);

    // Each record gets an upper-case version-4 UUID, different from the one before it.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(stats.history.front().id, uuid)) << stats.history.front().id;
    EXPECT_NE(stats.history[0].id, stats.history[1].id);

    // A store opened without a clock reads the same statistics back from the defaults.
    const StatsStore again(fixture.defaults);
    EXPECT_EQ(again.stats(), stats) << "round trip through the defaults";
}

TEST(StatsStore, ALongerStoredHistoryIsCutOnlyByTheNextCleanup) {
    nlohmann::json document = nlohmann::json::parse(kMinimal);
    for (int index = 0; index < 35; ++index) {
        // Ids end in 10 to 44, so their order after the cut can be checked.
        document["history"].push_back(
            {{"id", "0F3A1C2B-1111-4222-8333-9444555566" + std::to_string(10 + index)},
             {"date", index},
             {"movedToTrash", 1},
             {"removedByTools", 0},
             {"items", 1}});
    }
    Fixture fixture;
    fixture.defaults.setValue("usageStats", bytesOf(document.dump()));
    StatsStore store = fixture.open();
    // A stored history longer than 30 is read in full, not cut on reading.
    EXPECT_EQ(store.stats().history.size(), 35U);
    store.recordCleanup(1, 0, 1);
    ASSERT_EQ(store.stats().history.size(), 30U);
    // The new record goes first, then the stored entries in their order up to 30. Index 0 (id
    // ending 10) is second, and the last six stored entries are dropped.
    EXPECT_EQ(store.stats().history[1].id, "0F3A1C2B-1111-4222-8333-944455556610");
}

// Two windows record into one settings file, each through defaults of its own: every record
// goes on top of what the file holds now, so neither takes the other's cleanups away, the
// statistics keep the first window's first use, and the history keeps its length.
TEST(StatsStore, TwoWindowsRecordingIntoOneFileKeepEachOthersCleanups) {
    // Two defaults objects on one file act as two windows. The first store writes fresh statistics
    // on construction, so the second, opened an hour later, still reads kStart as firstUse.
    testing::FixtureTree tree;
    const std::string path = tree.path("config/Tarvik/defaults.json");
    platform::JsonFileUserDefaults firstDefaults(path);
    platform::JsonFileUserDefaults secondDefaults(path);
    Date now = kStart;
    StatsStore first(firstDefaults, [&] { return now; });
    now = kStart + 1h;
    StatsStore second(secondDefaults, [&] { return now; });
    EXPECT_EQ(second.stats().firstUse, kStart) << "the statistics the first window started";

    first.recordCleanup(100, 0, 1);
    second.recordCleanup(150, 50, 2);
    // Each call reads the file afresh through new defaults, so every check sees what is on disk
    // now.
    const auto stored = [&] {
        const platform::JsonFileUserDefaults reread(path);
        const auto bytes = reread.bytes(StatsStore::kKey);
        return bytes ? StatsStore::decode(*bytes) : std::nullopt;
    };
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->firstUse, kStart);
    // 100 + 0 from the first window plus 150 + 50 from the second gives 300. Cleanups 2 and items
    // 1 + 2 = 3 show neither record replaced the other.
    EXPECT_EQ(stored()->cleanedBytes, 300);
    EXPECT_EQ(stored()->cleanups, 2);
    EXPECT_EQ(stored()->itemsRemoved, 3);
    ASSERT_EQ(stored()->history.size(), 2U);
    EXPECT_EQ(stored()->history[0].items, 2) << "newest first";
    EXPECT_EQ(stored()->history[1].items, 1);
    EXPECT_EQ(second.stats(), *stored()) << "what the file holds now";

    // The summaries too go on top of the other window's records.
    std::map<model::CategoryID, model::CategoryResult> results;
    results[model::CategoryID::logs] = {};
    // The first store holds statistics from before the second window's cleanup. The unchanged 300
    // bytes show the scan was recorded on top of the file, not on the first store's held copy.
    first.recordScan(kStart, results);
    EXPECT_EQ(stored()->cleanedBytes, 300);
    EXPECT_TRUE(stored()->lastScan);
    EXPECT_EQ(first.stats(), *stored());

    for (int run = 0; run < 30; ++run) {
        first.recordCleanup(1, 0, 1);
    }
    second.recordCleanup(7, 0, 7);
    ASSERT_TRUE(stored());
    // 2 + 30 + 1 = 33 cleanups and 300 + 30 + 7 = 337 bytes. The history is cut to kHistoryLength,
    // and the second window's record is newest.
    EXPECT_EQ(stored()->cleanups, 33);
    EXPECT_EQ(stored()->cleanedBytes, 337);
    ASSERT_EQ(stored()->history.size(), StatsStore::kHistoryLength);
    EXPECT_EQ(stored()->history.front().items, 7);
}

// Statistics another window recorded are read again only when asked (the defaults read their
// file again); the change handler hears of them once, and a reading that finds nothing new or
// nothing usable leaves the statistics held.
TEST(StatsStore, ReadingAgainTakesWhatTheDefaultsHoldNow) {
    Fixture fixture;
    StatsStore store = fixture.open();
    // Reading an unchanged document again does not notify the change handler.
    store.readAgain();
    EXPECT_EQ(fixture.changes, 0);

    fixture.defaults.setValue(StatsStore::kKey, bytesOf(kMinimal));
    store.readAgain();
    EXPECT_EQ(store.stats().cleanedBytes, 5);
    EXPECT_EQ(fixture.changes, 1);

    fixture.defaults.setValue(StatsStore::kKey, bytesOf("garbage"));
    // Unreadable bytes and then a removed key both leave the held statistics (cleanedBytes 5) in
    // place without a notification. Unlike at start, nothing fresh replaces them.
    store.readAgain();
    fixture.defaults.remove(StatsStore::kKey);
    store.readAgain();
    EXPECT_EQ(store.stats().cleanedBytes, 5);
    EXPECT_EQ(fixture.changes, 1);

    // A record on top of statistics that can't be read goes on top of those held.
    store.recordCleanup(10, 0, 1);
    // 5 held + 10 new = 15, and the written document decodes to exactly the held statistics.
    EXPECT_EQ(store.stats().cleanedBytes, 15);
    EXPECT_EQ(StatsStore::decode(*fixture.defaults.bytes(StatsStore::kKey)), store.stats());
}

// A history far past what this application keeps was not written by it; reading it would slow
// every start, so the statistics are left out of the defaults read (and the file set aside).
TEST(StatsStore, AHistoryPastTheReadLimitIsNotRead) {
    // The history is filled to exactly the read limit and to one past it. The limit check, the
    // member list and decode agree: accept at the limit, reject one past.
    for (const std::size_t length :
         {StatsStore::kHistoryReadLimit, StatsStore::kHistoryReadLimit + 1}) {
        nlohmann::json document = nlohmann::json::parse(kMinimal);
        for (std::size_t index = 0; index < length; ++index) {
            document["history"].push_back({{"id", "0F3A1C2B-1111-4222-8333-944455556610"},
                                           {"date", index},
                                           {"movedToTrash", 1},
                                           {"removedByTools", 0},
                                           {"items", 1}});
        }
        platform::MemoryUserDefaults defaults;
        defaults.setValue("usageStats", bytesOf(document.dump()));
        const bool within = length <= StatsStore::kHistoryReadLimit;
        EXPECT_EQ(StatsStore::isWithinReadLimits(defaults), within) << length;
        EXPECT_EQ(StatsStore::membersPastReadLimits(defaults),
                  within ? std::vector<std::string>{} : std::vector<std::string>{"usageStats"});
        EXPECT_EQ(StatsStore::decode(bytesOf(document.dump())).has_value(), within) << length;
    }
    // What isn't statistics at all is left to the decoding, which starts fresh ones.
    for (const std::string& stored :
         {std::string("not json"), std::string("[1]"), std::string(R"({"history": 5})")}) {
        platform::MemoryUserDefaults defaults;
        defaults.setValue("usageStats", bytesOf(stored));
        EXPECT_TRUE(StatsStore::isWithinReadLimits(defaults)) << stored;
    }
    EXPECT_TRUE(StatsStore::isWithinReadLimits(platform::MemoryUserDefaults()));
    // Nor is statistics nesting past what any document of ours holds (the parser would take
    // seconds over a few megabytes of it).
    std::string nesting;
    // Five characters per level until at least 1 MiB, over 200,000 nested objects. The limit check
    // rejects this before any parser sees it.
    while (nesting.size() < 1024 * 1024) {
        nesting += "{\"a\":";
    }
    platform::MemoryUserDefaults deep;
    deep.setValue("usageStats", bytesOf(nesting));
    EXPECT_FALSE(StatsStore::isWithinReadLimits(deep));
    EXPECT_FALSE(StatsStore::decode(bytesOf(nesting)));
}

TEST(StatsStore, AScanRecordsWholeSecondsAndTheReclaimableSizes) {
    Fixture fixture;
    StatsStore store = fixture.open();
    std::map<model::CategoryID, model::CategoryResult> results;
    model::CleanupItem item;
    item.size = 40;
    // Two 40-byte log items count 80. Three 40-byte copies in one duplicate group also count 80,
    // one copy fewer than listed. The empty trash category is still kept, with 0.
    results[model::CategoryID::logs].items = {item, item};
    item.duplicateGroup = "g";
    results[model::CategoryID::duplicates].items = {item, item, item};
    results[model::CategoryID::trash] = {};
    // The scan is dated when recorded, 59.9 s after it began, and its duration is truncated to 59
    // whole seconds. 160 is 80 + 80.
    fixture.now = kStart + 59'900ms;
    store.recordScan(kStart, results);

    const StatsStore::ScanSummary expected{
        kStart + 59'900ms, 59, 160, {{"logs", 80}, {"duplicates", 80}, {"trash", 0}}};
    EXPECT_EQ(store.stats().lastScan, expected);
    EXPECT_EQ(store.stats().history.size(), 0U);
    EXPECT_EQ(fixture.changes, 1);
    // Category sizes are stored under the category names.
    EXPECT_EQ(storedJson(fixture.defaults).at("lastScan").at("categorySizes").at("logs"), 80);
}

TEST(StatsStore, StorageRecordsTotalsByRawValueAndNeverANegativeRemainder) {
    Fixture fixture;
    StatsStore store = fixture.open();
    StorageReport report;
    report.date = kStart - 1h;
    report.totals = {{StorageBucket::photos, 300}, {StorageBucket::trash, 0}};
    report.diskUsed = 1000;
    // notMeasured is diskUsed minus the bucket totals: 1000 − 300 = 700. The summary is dated by
    // the report, not by the clock.
    store.recordStorage(report);
    EXPECT_EQ(store.stats().lastStorage,
              (StatsStore::StorageSummary{kStart - 1h, {{"photos", 300}, {"trash", 0}}, 700}));

    report.diskUsed = 0;
    store.recordStorage(report);
    // With diskUsed 0 the difference would be −300, and it is held at 0.
    EXPECT_EQ(store.stats().lastStorage->notMeasured, 0);
}

TEST(StatsStore, SummaryBucketsSkipUnknownAndEmptyOnesAndSortBySize) {
    const StatsStore::StorageSummary summary{
        kStart, {{"videos", 5}, {"photos", 5}, {"apps", 9}, {"trash", 0}, {"floppies", 100}}, 0};
    // The unknown "floppies" bucket and the empty "trash" are dropped, and the rest sort largest
    // first. Here the 5-byte tie keeps photos before videos.
    EXPECT_EQ(summary.sortedBuckets(), (std::vector<BucketBytes>{{StorageBucket::apps, 9},
                                                                 {StorageBucket::photos, 5},
                                                                 {StorageBucket::videos, 5}}));
}

} // namespace
} // namespace tarvik::services
