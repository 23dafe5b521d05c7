// The storage screens' pure parts: the bar's layout, the rows' fills, the count texts, the
// breadcrumb's steps, what a folder level lists, and the dashboard legend.

#include "../app/AppTestKit.h"
#include "ViewsTestKit.h"

#include "views/look/Theme.h"
#include "views/storage/StorageBar.h"
#include "views/storage/StoragePanel.h"
#include "views/storage/StorageParts.h"
#include "views/storage/StorageTexts.h"
#include "views/storage/UsageRow.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvik::views {
namespace {

using services::StorageBucket;

// Checks the storage screens' pure helpers against fixed inputs with no drawing: the bar's segment
// spans, the bar content built from a live report or a stored summary, a usage row's fill width,
// the count and path texts, the breadcrumb, a folder level's lists and the dashboard legend. The
// bar and the usage row share one rule, that a non-zero share is at least 2 wide but never past
// its room. Tests that produce translated texts or colours first call widgetApplication, so the
// application and its theme exist before any text or colour is asked for.
struct BarCase {
    const char* name;
    std::vector<std::int64_t> bytes; // the last entry is the grey remainder
    std::int64_t total;
    qreal width;
    std::vector<std::pair<qreal, qreal>> spans; // x, width
};

void PrintTo(const BarCase& c, std::ostream* out) {
    *out << c.name;
}

class StorageBarLayout : public ::testing::TestWithParam<BarCase> {};

TEST_P(StorageBarLayout, PlacesSegmentsWithGapsMinimumsAndClamps) {
    const BarCase& c = GetParam();
    StorageBarContent content;
    for (std::int64_t bytes : c.bytes) {
        content.segments.push_back({Qt::red, bytes});
    }
    content.total = c.total;
    std::vector<std::pair<qreal, qreal>> got;
    for (const SegmentSpan& span : layoutStorageBar(content, c.width)) {
        got.emplace_back(span.x, span.width);
        // Whatever the case, every span has to end inside the bar.
        EXPECT_LE(span.x + span.width, c.width) << c.name;
    }
    EXPECT_EQ(got, c.spans) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StorageBarLayout,
    ::testing::Values(
        // Every segment drawn: the last ends 2 before the bar's end.
        BarCase{"fills", {60, 38, 2}, 100, 106, {{0, 60}, {62, 38}, {102, 2}}},
        // A tiny share is still 2 wide.
        BarCase{"minimum", {99, 1, 0}, 100, 106, {{0, 99}, {101, 2}}},
        // Measured beyond the disk's use: the undrawn remainder still takes its gap.
        BarCase{"no remainder", {50, 50, 0}, 100, 106, {{0, 50}, {52, 50}}},
        BarCase{"grey only", {100}, 100, 100, {{0, 98}}},
        BarCase{"zero total", {10, 5}, 0, 100, {}}, BarCase{"negative total", {10}, -3, 100, {}},
        BarCase{"overflowing bytes are held to the bar", {300}, 100, 100, {{0, 100}}},
        BarCase{"a huge count stays finite",
                {std::int64_t{9'000'000'000'000'000'000}, 1},
                std::int64_t{1'000},
                50,
                {{0, 50}}},
        // Thirteen minimum segments in 20 pixels: those that fit, the last cut at the end.
        BarCase{"too narrow",
                std::vector<std::int64_t>(13, 1),
                13,
                19,
                {{0, 2}, {4, 2}, {8, 2}, {12, 2}, {16, 2}}}),
    [](const auto& param) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes '_'; the cast to unsigned char keeps isalnum defined for bytes above 127.
        std::string name = param.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

// Builds a report from per-bucket totals and the disk's used bytes, the only two fields the bar
// reads here.
services::StorageReport reportOf(std::map<StorageBucket, std::int64_t> totals,
                                 std::int64_t diskUsed) {
    services::StorageReport report;
    report.totals = std::move(totals);
    report.diskUsed = diskUsed;
    return report;
}

TEST(StorageBarContent, ReportAndSummaryGiveTheSameBar) {
    testing::widgetApplication();
    const auto report = reportOf({{StorageBucket::photos, 30},
                                  {StorageBucket::apps, 50},
                                  {StorageBucket::music, 30},
                                  {StorageBucket::mail, 0}},
                                 150);
    // The expected order puts the largest share first: apps 50 ahead of photos 30 and music 30.
    // Mail's 0 gets no segment, and the grey remainder is 150 used minus 110 measured, 40.
    const StorageBarContent live = StorageBarContent::fromReport(report);
    const std::vector<StorageSegment> expected{{bucketColour(StorageBucket::apps), 50},
                                               {bucketColour(StorageBucket::photos), 30},
                                               {bucketColour(StorageBucket::music), 30},
                                               {unmeasuredColour(), 40}};
    EXPECT_EQ(live.segments, expected);
    EXPECT_EQ(live.total, 150);
    EXPECT_EQ(unmeasuredColour(), Theme::faded(Theme::secondaryText(), 0.35));

    services::StatsStore::StorageSummary summary;
    // The "unknown" key matches no bucket and is left out: the total is 50 + 30 + 30 + 40 = 150,
    // not 249.
    summary.totals = {{"apps", 50}, {"photos", 30}, {"music", 30}, {"unknown", 99}};
    summary.notMeasured = 40;
    const StorageBarContent stored = StorageBarContent::fromSummary(summary);
    EXPECT_EQ(stored.total, 150);
    ASSERT_EQ(stored.segments.size(), 4U);
    EXPECT_EQ(stored.segments.front(), expected.front());
    EXPECT_EQ(stored.segments.back(), expected.back());

    // Measured beyond the disk's use: a remainder of 0, and the total is what was measured.
    const StorageBarContent over =
        StorageBarContent::fromReport(reportOf({{StorageBucket::videos, 80}}, 60));
    // Measuring 80 on a disk that reports 60 used gives a total of 80, so the measured share never
    // exceeds the bar.
    EXPECT_EQ(over.total, 80);
    EXPECT_EQ(over.segments.back().bytes, 0);
}

TEST(UsageRowFill, IsAtLeastTwoNeverPastTheTrackAndEmptyWithoutTotal) {
    struct Case {
        std::int64_t bytes, total;
        qreal track, fill;
    };
    // Read as bytes, total, track, expected fill. 50 of 100 in 200 fills half; 0 and 1 byte are
    // raised to the 2 minimum; 300 of 100 stops at the track; a total of 0 or below gives 0; a
    // 1-wide track caps the minimum at 1; a byte count near the int64 limit still yields the full
    // 300.
    const Case cases[] = {
        {50, 100, 200, 100},
        {0, 100, 200, 2},
        {1, 1'000'000, 200, 2},
        {300, 100, 200, 200},
        {5, 0, 200, 0},
        {5, -1, 200, 0},
        {1, 100, 1, 1},
        {100, 100, 200, 200},
        {std::int64_t{9'000'000'000'000'000'000}, 1, 300, 300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsageRow::fillWidth(c.bytes, c.total, c.track), c.fill)
            << c.bytes << " of " << c.total << " in " << c.track;
    }
}

TEST(StorageTexts, CountsReadAsTheirKeysSay) {
    testing::widgetApplication();
    // Past 199 the count stops growing and reads "200+".
    EXPECT_EQ(folderCount(0), QStringLiteral("0 folders"));
    EXPECT_EQ(folderCount(1), QStringLiteral("1 folder"));
    EXPECT_EQ(folderCount(199), QStringLiteral("199 folders"));
    EXPECT_EQ(folderCount(200), QStringLiteral("200+ folders"));
    EXPECT_EQ(folderCount(201), QStringLiteral("200+ folders"));
    EXPECT_EQ(fileCount(1), QStringLiteral("1 file"));
    EXPECT_EQ(fileCount(12'345), QStringLiteral("12345 files"));
    // A trailing slash is ignored when taking the last component, and a file directly under the
    // root has "/" as its parent.
    EXPECT_EQ(lastComponent("/home/tester/Pictures/"), "Pictures");
    EXPECT_EQ(parentFolder("/home/tester/a.mov"), "/home/tester");
    EXPECT_EQ(parentFolder("/a.mov"), "/");
}

TEST(StorageTexts, BreadcrumbStepsFollowTheDrillDown) {
    auto model = testing::makeModel(testing::fakeEnvironment({}));
    services::StorageReport::FolderUsage pictures;
    pictures.path = "/home/tester/Pictures";
    services::StorageReport::FolderUsage home;
    home.path = "/home/tester";
    using T = Crumb::Target;
    const QString all = QStringLiteral("All");
    const QString photos = QStringLiteral("Photos");
    struct Case {
        std::optional<StorageBucket> bucket;
        const services::StorageReport::FolderUsage* folder;
        std::optional<std::string> subpath;
        std::vector<Crumb> steps;
    };
    // With the fake environment's home at /home/tester, as the texts show, the home folder reads
    // "~". Without a bucket there are no steps. Each step links back with its target, and the last
    // one, the current place, gets none. A subpath inside the folder is shown relative to it.
    const std::vector<Case> cases = {
        {{}, nullptr, {}, {}},
        {StorageBucket::photos, nullptr, {}, {{all, T::all}, {photos, T::none}}},
        {StorageBucket::photos,
         &pictures,
         {},
         {{all, T::all}, {photos, T::bucket}, {QStringLiteral("~/Pictures"), T::none}}},
        {StorageBucket::photos,
         &pictures,
         "/home/tester/Pictures/2019/Trip",
         {{all, T::all},
          {photos, T::bucket},
          {QStringLiteral("~/Pictures"), T::folder},
          {QStringLiteral("2019/Trip"), T::none}}},
        // A subpath outside the folder (and a look-alike prefix) is shown in the "~" form.
        {StorageBucket::photos,
         &pictures,
         "/home/tester/Pictures2/x",
         {{all, T::all},
          {photos, T::bucket},
          {QStringLiteral("~/Pictures"), T::folder},
          {QStringLiteral("~/Pictures2/x"), T::none}}},
        {StorageBucket::documents,
         &home,
         "/media/disk/Docs",
         {{all, T::all},
          {QStringLiteral("Documents"), T::bucket},
          {QStringLiteral("~"), T::folder},
          {QStringLiteral("/media/disk/Docs"), T::none}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(breadcrumb(*model, c.bucket, c.folder, c.subpath), c.steps)
            << c.subpath.value_or("-");
    }
}

TEST(StorageTexts, AFolderLevelListsWhatLiesBelowItsPath) {
    services::StorageReport::FolderUsage folder;
    folder.path = "/h/Pictures";
    folder.bytes = 100;
    folder.fileCount = 9;
    // Only the first two files lie below /h/Pictures: the "Elsewhere" one lies outside it, and
    // "Pictures2019" only shares a prefix.
    folder.files = {{"/h/Pictures/2019/a.jpg", 40},
                    {"/h/Pictures/b.jpg", 30},
                    {"/h/Elsewhere/c.jpg", 20},
                    {"/h/Pictures2019/d.jpg", 10}};
    // Trip, nested in 2019, holds the same 60 bytes in 3 files as 2019 does.
    folder.subfolders = {{"/h/Pictures/2019", {60, 3}},
                         {"/h/Pictures/2020", {20, 2}},
                         {"/h/Pictures/2019/Trip", {60, 3}}};

    const FolderLevel top = folderLevel(folder, {});
    EXPECT_EQ(top.path, "/h/Pictures");
    EXPECT_EQ(top.bytes, 100);
    EXPECT_EQ(top.files, 9);
    // Only the direct children 2019 and 2020 are listed, and 2019 collapses to its single nested
    // Trip folder.
    ASSERT_EQ(top.subfolders.size(), 2U);
    EXPECT_EQ(top.subfolders.front().path, "/h/Pictures/2019");
    EXPECT_EQ(folder.collapsed(top.subfolders.front().path), "/h/Pictures/2019/Trip");
    ASSERT_EQ(top.largest.size(), 2U);
    // The two files below the path come largest first, so the 30-byte b.jpg is last.
    EXPECT_EQ(top.largest.back().path, "/h/Pictures/b.jpg");

    // A subfolder with a record takes its own 20 bytes and 2 files, and no listed file lies below
    // it.
    const FolderLevel year = folderLevel(folder, "/h/Pictures/2020");
    EXPECT_EQ(year.bytes, 20);
    EXPECT_EQ(year.files, 2);
    EXPECT_TRUE(year.largest.empty());

    // A subfolder without a record: the folder's own totals, the lists below the subfolder.
    const FolderLevel unknown = folderLevel(folder, "/h/Pictures/2019/Trip/Day1");
    EXPECT_EQ(unknown.bytes, 100);
    EXPECT_EQ(unknown.files, 9);
    EXPECT_TRUE(unknown.subfolders.empty());
}

TEST(StoragePanelLegend, ListsTheEightLargestThenTheUnmeasuredSpace) {
    testing::widgetApplication();
    std::vector<services::BucketBytes> buckets;
    // Buckets get descending sizes in their enumeration order, starting at 1000, so the legend's
    // order follows that enumeration.
    std::int64_t bytes = 1'000;
    for (StorageBucket bucket : services::allStorageBuckets()) {
        buckets.push_back({bucket, bytes--});
    }
    const auto entries = StoragePanel::legend(buckets, 5);
    // Eight bucket entries plus one for the 5 unmeasured bytes.
    ASSERT_EQ(entries.size(), 9U);
    EXPECT_EQ(entries[0].title, QStringLiteral("Applications"));
    EXPECT_EQ(entries[7].title, QStringLiteral("iPhone & iPad Backups"));
    EXPECT_EQ(entries[8], (LegendEntry{unmeasuredColour(), QStringLiteral("System Data"), 5}));
    // With nothing unmeasured the extra entry is left out, and no buckets give no entries at all.
    EXPECT_EQ(StoragePanel::legend(buckets, 0).size(), 8U);
    EXPECT_TRUE(StoragePanel::legend({}, 0).empty());
}

} // namespace
} // namespace tarvik::views
