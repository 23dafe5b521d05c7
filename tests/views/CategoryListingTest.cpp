// What a category screen lists: the size filter and its stored value, the search, the count of
// rows the filter hides, the "Ask AI" rows, and the worktree and duplicate groups.

#include "views/category/CategoryListing.h"

#include "CategoryTestKit.h"
#include "ViewsTestKit.h"

#include "platform/UserDefaults.h"
#include "views/category/ItemGroups.h"
#include "views/category/SizeFilter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvik::views {
namespace {

using model::CategoryID;
using testing::duplicateCopy;
using testing::row;
using testing::worktree;

// A decimal megabyte, matching the filter's boundary: the ten-megabyte minimum below is exactly
// 10'000'000 bytes.
constexpr std::int64_t kMB = 1'000'000;

// Turns a listing's indices back into item ids, in the listing's own order, so expectations can
// name rows; each index must lie inside items.
std::vector<std::string> idsAt(const std::vector<model::CleanupItem>& items,
                               const std::vector<std::size_t>& indices) {
    std::vector<std::string> ids;
    for (std::size_t index : indices) {
        ids.push_back(items[index].id);
    }
    return ids;
}

// Builds the search index from the same items each time, so the indices in the listing and in the
// searchable list always agree.
CategoryListing listingOf(const std::vector<model::CleanupItem>& items, CategoryID category,
                          SizeFilter filter, const QString& search) {
    return makeListing(items, searchableItems(items), category, filter, search);
}

// Only the integers 0, 10, 100 and 1000 name a filter, each its megabyte count; a missing key, any
// other number such as 5 or -1, or a string holding "100" all read as ten megabytes.
TEST(SizeFilter, StoredValuesReadAsTheirFilterAndAnythingElseAsTenMegabytes) {
    testing::widgetApplication();
    struct Case {
        std::optional<platform::UserDefaults::Value> stored;
        SizeFilter expected;
    };
    const Case cases[] = {
        {std::nullopt, SizeFilter::tenMB},       {std::int64_t{0}, SizeFilter::all},
        {std::int64_t{10}, SizeFilter::tenMB},   {std::int64_t{100}, SizeFilter::hundredMB},
        {std::int64_t{1000}, SizeFilter::oneGB}, {std::int64_t{5}, SizeFilter::tenMB},
        {std::int64_t{-1}, SizeFilter::tenMB},   {std::string("100"), SizeFilter::tenMB},
    };
    // Each case gets fresh defaults and a fresh model, so no stored value carries over; a nullopt
    // case leaves the key unset.
    for (const Case& entry : cases) {
        auto defaults = std::make_shared<platform::MemoryUserDefaults>();
        if (entry.stored) {
            defaults->setValue("sizeFilter", *entry.stored);
        }
        app::AppEnvironment environment = testing::fakeEnvironment({});
        environment.defaults = defaults;
        auto model = testing::makeModel(std::move(environment));
        EXPECT_EQ(storedSizeFilter(*model), entry.expected);
    }
    EXPECT_EQ(sizeFilterFromRaw(100), SizeFilter::hundredMB);
    EXPECT_EQ(sizeFilterFromRaw(11), std::nullopt);
    EXPECT_EQ(title(SizeFilter::oneGB), QStringLiteral("1 GB+"));
}

// The minimum is inclusive: 10'000'000 bytes is shown, while 9'999'999 and 0 are hidden, giving a
// hidden count of 2.
TEST(CategoryListing, AnItemExactlyAtTheMinimumIsShownAndOneByteLessIsHiddenAndCounted) {
    const std::vector<model::CleanupItem> items{row("at", CategoryID::logs, 10'000'000),
                                                row("under", CategoryID::logs, 9'999'999),
                                                row("zero", CategoryID::logs, 0)};
    const CategoryListing listing = listingOf(items, CategoryID::logs, SizeFilter::tenMB, {});
    EXPECT_EQ(idsAt(items, listing.visible), std::vector<std::string>{"at"});
    EXPECT_EQ(listing.hiddenCount, 2);
    EXPECT_EQ(listingOf(items, CategoryID::logs, SizeFilter::all, {}).visible.size(), 3U);

    // The Trash ignores the filter and counts nothing as hidden.
    const CategoryListing trash = listingOf(items, CategoryID::trash, SizeFilter::oneGB, {});
    EXPECT_EQ(trash.visible.size(), 3U);
    EXPECT_EQ(trash.hiddenCount, 0);
}

// The query is trimmed, including the non-breaking space, and compared without case but with
// accents, so "cafe" misses "Café". It must appear whole in one field: "café cache x" fails even
// though the title holds most of it.
TEST(CategoryListing, SearchIsTrimmedCaseInsensitiveAccentSensitiveOverTitleDetailAndBadge) {
    model::CleanupItem item = row("Café Cache", CategoryID::logs, 1);
    item.detail = "~/Library/Logs/Brew";
    item.badge = "Python";
    struct Case {
        const char* search;
        bool matches;
    };
    const Case cases[] = {
        {"", true},
        {" \t ", true},
        {"  café  ", true},
        {"CAFÉ", true},
        {"cafe", false},
        {"brew", true},
        {"PYTH", true},
        {"logs/brew", true},
        {"\u00A0cache", true},
        {"café cache x", false},
        {"ruby", false},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(matchesSearch(item, QString::fromUtf8(entry.search)), entry.matches)
            << entry.search;
    }
    // With the badge gone, "python" matches nothing, so the badge was the only field that held it.
    model::CleanupItem bare = item;
    bare.badge.reset();
    EXPECT_FALSE(matchesSearch(bare, QStringLiteral("python")));
}

// Under ten megabytes, small npm (1 MB), small pip (2 MB) and tiny pnpm (1 byte) are hidden: 3.
// With the search "npm", small pip no longer matches and is not counted, so 2. Ask AI lists only
// visible rows, so at one gigabyte it is empty.
TEST(CategoryListing, TheHiddenCountLeavesOutWhatTheSearchExcludesAndAskAIListsVisibleRows) {
    // Package caches: pnpm's store is rated "Ask AI", the others "Safe".
    const std::vector<model::CleanupItem> items{
        row("npm", CategoryID::packageCaches, 50 * kMB, ".npm"),
        row("small npm", CategoryID::packageCaches, 1 * kMB, ".npm-small"),
        row("small pip", CategoryID::packageCaches, 2 * kMB, "Library/Caches/pip"),
        row("pnpm", CategoryID::packageCaches, 70 * kMB, "Library/pnpm/store"),
        row("tiny pnpm", CategoryID::packageCaches, 1, "Other/pnpm/store")};
    const CategoryListing all = listingOf(items, CategoryID::packageCaches, SizeFilter::tenMB, {});
    EXPECT_EQ(all.hiddenCount, 3);
    EXPECT_EQ(idsAt(items, all.askAI), std::vector<std::string>{"pnpm"});

    const CategoryListing npm =
        listingOf(items, CategoryID::packageCaches, SizeFilter::tenMB, QStringLiteral("npm"));
    EXPECT_EQ(idsAt(items, npm.visible), (std::vector<std::string>{"npm", "pnpm"}));
    EXPECT_EQ(npm.hiddenCount, 2); // "small npm" and "tiny pnpm"; "small pip" is not searched
    const CategoryListing none =
        listingOf(items, CategoryID::packageCaches, SizeFilter::tenMB, QStringLiteral("zzz"));
    EXPECT_TRUE(none.visible.empty());
    EXPECT_EQ(none.hiddenCount, 0);
    EXPECT_TRUE(listingOf(items, CategoryID::packageCaches, SizeFilter::oneGB, {}).askAI.empty());
}

// Groups are keyed by repository path and sized by their visible members: a is 1+30+30 = 61, ahead
// of b at 50. Equal sizes keep their input order, and the row without a repository goes under the
// empty key. The hidden row at index 4 leaves /home/tester/c with no group.
TEST(ItemGroups, WorktreesGroupByRepositoryLargestFirstKeepingEqualSizesInOrder) {
    std::vector<model::CleanupItem> items{
        worktree("a-small", "/home/tester/a", 1), worktree("b-big", "/home/tester/b", 50),
        worktree("a-first", "/home/tester/a", 30), worktree("a-second", "/home/tester/a", 30),
        worktree("hidden", "/home/tester/c", 100)};
    model::CleanupItem orphan = row("orphan", CategoryID::worktrees, 5);
    items.push_back(orphan);
    const std::vector<std::size_t> visible{0, 1, 2, 3, 5}; // "hidden" filtered out
    const std::vector<ItemGroup> groups = worktreeGroups(items, visible);
    ASSERT_EQ(groups.size(), 3U);
    EXPECT_EQ(groups[0].key, "/home/tester/a");
    EXPECT_EQ(groups[0].size, 61);
    EXPECT_EQ(idsAt(items, groups[0].members),
              (std::vector<std::string>{"a-first", "a-second", "a-small"}));
    EXPECT_EQ(groups[1].key, "/home/tester/b");
    EXPECT_EQ(groups[2].key, "");
    // A trailing slash is ignored, and an empty path gives an empty name.
    EXPECT_EQ(lastPathComponent("/home/tester/a/"), "a");
    EXPECT_EQ(lastPathComponent(""), "");
}

// A file gets a group if any one copy is visible, and the group then lists every copy. D has no
// visible copy and C has only one, so neither gets a group. The size leaves out the flagged copy:
// A is 4+6+10+1 = 21 MB less 10 MB, giving 11 MB, and B is 60 MB less 30 MB, giving 30 MB. Groups
// are ordered by that size.
TEST(ItemGroups, DuplicatesShowEveryCopyOfAFileWithOneVisibleCopyOrderedByWhatTheyFree) {
    const std::vector<model::CleanupItem> items{
        duplicateCopy("a-undated", "A", "x/a", 4 * kMB),
        duplicateCopy("a-late", "A", "y/a", 6 * kMB, false, 2'000),
        duplicateCopy("a-oldest", "A", "z/a", 10 * kMB, true, 3'000),
        duplicateCopy("a-early", "A", "w/a", 1 * kMB, false, 1'000),
        duplicateCopy("b1", "B", "b1", 30 * kMB, true),
        duplicateCopy("b2", "B", "b2", 30 * kMB),
        duplicateCopy("lone", "C", "c", 90 * kMB),
        duplicateCopy("d1", "D", "d1", 90 * kMB),
        duplicateCopy("d2", "D", "d2", 90 * kMB)};
    const std::vector<std::size_t> visible{3, 4, 6}; // a-early, b1, lone; nothing of D
    const std::vector<ItemGroup> groups = duplicateGroups(items, visible);
    ASSERT_EQ(groups.size(), 2U);
    EXPECT_EQ(groups[0].key, "B");
    EXPECT_EQ(groups[0].size, 30 * kMB);
    EXPECT_EQ(groups[1].key, "A");
    EXPECT_EQ(groups[1].size, 11 * kMB);
    // The flagged copy leads even though its date, 3'000, is the latest. The dated copies follow
    // earliest first, and the undated copy comes last.
    EXPECT_EQ(idsAt(items, groups[1].members),
              (std::vector<std::string>{"a-oldest", "a-early", "a-late", "a-undated"}));
}

} // namespace
} // namespace tarvik::views
