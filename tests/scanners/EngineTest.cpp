// The whole catalog over one rich fixture home, all scanners at once as the application runs a
// full scan.

#include "EngineHome.h"

#include "model/CategoryID.h"
#include "model/CleanupItem.h"
#include "model/PathDisplay.h"
#include "model/Removal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::scanners {
namespace {

using model::CategoryID;
using testing::EngineHome;

// One cleanup item reduced to what the row check compares: its id and its title.
struct Row {
    std::string id;
    std::string title;
    // Defaulted equality compares id, then title, so EXPECT_EQ can compare whole vectors of rows.
    friend bool operator==(const Row&, const Row&) = default;
};

// gtest finds this overload by argument-dependent lookup, so a failed comparison prints each row
// as {id, title}.
void PrintTo(const Row& row, std::ostream* out) {
    *out << "{" << row.id << ", " << row.title << "}";
}

// The rows each category must hold for the fixture, in the order the scanners return them.
std::map<CategoryID, std::vector<Row>> expectedRows(const EngineHome& fixture) {
    // Shorthands for the fixture's two roots: paths below the home, and paths elsewhere in the
    // tree such as Applications, data and system/tmp.
    const auto home = [&](const std::string& relative) { return fixture.path(relative); };
    const auto outside = [&](const std::string& relative) { return fixture.outside(relative); };
    // Same encoding as makeDeveloperData ('/' and '.' become '-'), so the expected Claude sessions
    // id is the folder the fixture made.
    std::string encoded = fixture.path("Code/shop");
    std::replace(encoded.begin(), encoded.end(), '/', '-');
    std::replace(encoded.begin(), encoded.end(), '.', '-');
    // One entry per category. The test asserts that this map has kCategoryCount entries, so a
    // category missing here fails that assertion instead of making at() throw.
    return {
        {CategoryID::projects, {{home("Code/shop/node_modules"), "shop"}}},
        {CategoryID::worktrees, {{home("Code/shop-feature"), "shop-feature"}}},
        {CategoryID::xcode,
         {{outside("Applications/Xcode-beta.app"), "Xcode-beta 16.0"},
          {home("Library/Developer/Xcode/DerivedData/Shop-abcdefghijklmnop"),
           "Shop-abcdefghijklmnop"}}},
        {CategoryID::simulators, {{"sim:device:" + EngineHome::simulatorID(), "iPhone 15"}}},
        {CategoryID::android,
         {{home(".gradle/caches"), "Gradle caches"},
          {home(".android/avd/Pixel_8.avd"), "Pixel 8"}}},
        {CategoryID::packageCaches,
         {{home(".npm/_cacache"), "npm cache"}, {home("Library/Caches/Yarn"), "Yarn cache"}}},
        {CategoryID::editors,
         {{home("Library/Application Support/Code/CachedData"), "VS Code caches"}}},
        {CategoryID::docker, {{"docker:image:" + EngineHome::dockerImageID(), "app:1"}}},
        {CategoryID::aiModels, {{home(".ollama/models"), "Ollama models"}}},
        {CategoryID::aiAgents,
         {{home(".claude/projects/" + encoded), "Claude Code sessions \u00B7 ~/Code/shop"}}},
        {CategoryID::apps, {{outside("Applications/Reader.app"), "Reader 2.1"}}},
        {CategoryID::leftovers, {{"leftovers:org.sample.oldtool", "Oldtool (org.sample)"}}},
        {CategoryID::appCaches, {{home("Library/Caches/com.example.reader"), "Reader"}}},
        {CategoryID::logs, {{home("Library/Logs/com.example.reader"), "Reader"}}},
        {CategoryID::browserCaches, {{home("Library/Caches/Firefox"), "Firefox"}}},
        {CategoryID::installers, {{home("Downloads/Setup.dmg"), "Setup.dmg"}}},
        {CategoryID::oldDownloads, {{home("Downloads/report.pdf"), "report.pdf"}}},
        {CategoryID::temporary,
         {{outside("system/tmp/build-output.log"), "build-output.log"},
          {outside("user-tmp/session.log"), "session.log"},
          {home("tmp/notes.txt"), "notes.txt"}}},
        {CategoryID::largeFiles,
         {{home("Movies/film.mkv"), "film.mkv"}, {home("Downloads/dataset.tar"), "dataset.tar"}}},
        {CategoryID::duplicates,
         {{home("Documents/photos.zip"),
           model::PathDisplay::abbreviated(home("Documents/photos.zip"))},
          {home("Pictures/photos copy.zip"),
           model::PathDisplay::abbreviated(home("Pictures/photos copy.zip"))}}},
        {CategoryID::devices,
         {{home("Library/Application Support/MobileSync/Backup/00008110-1"), "Ann's iPhone"}}},
        {CategoryID::trash, {{"trash", "Trash"}}},
    };
}

// Keeps the scanner's order, so comparing against expectedRows checks ordering as well as content.
std::vector<Row> rowsOf(const model::ScanOutput& output) {
    std::vector<Row> rows;
    for (const model::CleanupItem& item : output.items) {
        rows.push_back({item.id, item.title});
    }
    return rows;
}

TEST(Engine, AFullScanFillsEveryCategoryWithTheRowsOfTheHome) {
    EngineHome fixture;
    const model::ScanContext context = fixture.context();
    // A default stop token never requests a stop, so every scanner runs to completion.
    const testing::CatalogRun run = testing::runCatalog(context, {});

    const auto expected = expectedRows(fixture);
    ASSERT_EQ(expected.size(), model::kCategoryCount);
    for (const CategoryID category : model::allCategories()) {
        SCOPED_TRACE(std::string(model::rawValue(category)));
        // Exactly one scanner may own each category; a second would make output() silently pick
        // the first.
        EXPECT_EQ(run.outputsFor(category), 1);
        const model::ScanOutput output = run.output(category);
        EXPECT_EQ(rowsOf(output), expected.at(category));
        for (const model::CleanupItem& item : output.items) {
            EXPECT_EQ(item.category, category) << item.id;
            // No row in the fixture may come back locked.
            EXPECT_EQ(item.lockedReason, std::nullopt) << item.id;
        }
        // No category may report notes, and only the temporary category carries a summary.
        EXPECT_EQ(output.notes, std::vector<std::string>{});
        EXPECT_EQ(output.summary.has_value(), category == CategoryID::temporary);
    }

    // The walkers counted what they saw into the one shared progress.
    EXPECT_GT(context.progress->read().entries, 0);

    // The application's row moves its bundle with its data, the cache and log that two other
    // categories offer on their own included.
    const auto apps = run.output(CategoryID::apps);
    ASSERT_EQ(apps.items.size(), 1u);
    // removalPaths must list the bundle first, then the cache, preferences and logs found under
    // the bundle's identifier.
    EXPECT_EQ(
        model::removalPaths(apps.items[0].removal),
        (std::vector<std::string>{fixture.outside("Applications/Reader.app"),
                                  fixture.path("Library/Caches/com.example.reader"),
                                  fixture.path("Library/Preferences/com.example.reader.plist"),
                                  fixture.path("Library/Logs/com.example.reader")}));
    // The removed application's two places make one row.
    const auto leftovers = run.output(CategoryID::leftovers);
    ASSERT_EQ(leftovers.items.size(), 1u);
    // Application Support comes before Preferences.
    EXPECT_EQ(
        model::removalPaths(leftovers.items[0].removal),
        (std::vector<std::string>{fixture.path("Library/Application Support/org.sample.oldtool"),
                                  fixture.path("Library/Preferences/org.sample.oldtool.plist")}));
    // The duplicates are one group, the oldest copy first.
    const auto duplicates = run.output(CategoryID::duplicates);
    ASSERT_EQ(duplicates.items.size(), 2u);
    // Both copies must share one group; the first must be marked as the oldest copy.
    EXPECT_EQ(duplicates.items[0].duplicateGroup, duplicates.items[1].duplicateGroup);
    EXPECT_EQ(duplicates.items[0].badge, "Oldest copy");
    // The Trash row is removed by emptying the trash as a whole, not by a list of paths.
    EXPECT_TRUE(std::holds_alternative<model::EmptyTrash>(
        run.output(CategoryID::trash).items.at(0).removal));
}

} // namespace
} // namespace tarvik::scanners
