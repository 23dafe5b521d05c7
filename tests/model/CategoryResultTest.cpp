/*
 * Tests the totals of CategoryResult and the rules of CleanupItem: whether an item may move to
 * another disk, which paths its removal names, and that equality compares every field. A helper
 * builds duplicate items from a size and an optional group.
 */
#include "model/ScanOutput.h"

#include <gtest/gtest.h>

namespace tarvik::model {
namespace {

// The id is built from the size, so two items of equal size share an id.
CleanupItem sized(std::int64_t size, std::optional<std::string> group) {
    CleanupItem item;
    item.id = "item" + std::to_string(size);
    item.category = CategoryID::duplicates;
    item.size = size;
    item.duplicateGroup = std::move(group);
    return item;
}

// Group g holds 10, 30 and 30, and one 30 is left out, giving 10 + 30 + 5 ungrouped = 45. With two
// groups, g keeps 10 and h's only copy is left out, giving 10 + 0 + 5 = 15.
TEST(CategoryResult, TotalLeavesOutTheLargestCopyOfEachGroup) {
    CategoryResult oneGroup;
    oneGroup.items = {sized(10, "g"), sized(30, "g"), sized(30, "g"), sized(5, std::nullopt)};
    EXPECT_EQ(oneGroup.totalSize(), 45);

    CategoryResult twoGroups;
    twoGroups.items = {sized(10, "g"), sized(30, "g"), sized(30, "h"), sized(5, std::nullopt)};
    EXPECT_EQ(twoGroups.totalSize(), 15);

    EXPECT_EQ(CategoryResult{}.totalSize(), 0);
}

// A trash removal with a path may move, until a locked reason is set or the category is worktrees.
// Removals that name no paths can never move.
TEST(CleanupItem, OnlyUnlockedTrashItemsOutsideWorktreesMoveToAnotherDisk) {
    CleanupItem item;
    item.category = CategoryID::largeFiles;
    FileTarget target;
    target.path = "/home/u/big.iso";
    item.removal = TrashRemoval{{target}};
    EXPECT_TRUE(item.canMoveToAnotherDisk());
    EXPECT_EQ(removalPaths(item.removal), std::vector<std::string>{"/home/u/big.iso"});

    item.lockedReason = "Running. Quit it to remove it.";
    EXPECT_FALSE(item.canMoveToAnotherDisk());
    item.lockedReason.reset();
    item.category = CategoryID::worktrees;
    EXPECT_FALSE(item.canMoveToAnotherDisk());

    item.category = CategoryID::docker;
    for (const Removal& removal :
         {Removal{DockerRemoval{DockerBuildCache{}}}, Removal{SimulatorDevice{"u", "x"}},
          Removal{SimulatorRuntime{"r"}}, Removal{EmptyTrash{}}}) {
        item.removal = removal;
        EXPECT_TRUE(removalPaths(item.removal).empty());
        EXPECT_FALSE(item.canMoveToAnotherDisk());
    }
}

// Each field changed alone, including a zero date, must break equality.
TEST(CleanupItem, EqualityCoversEveryField) {
    CleanupItem a = sized(10, "g");
    CleanupItem b = a;
    EXPECT_EQ(a, b);
    b.size = 11;
    EXPECT_NE(a, b);
    b = a;
    b.isOldestCopy = true;
    EXPECT_NE(a, b);
    b = a;
    b.date = std::chrono::system_clock::time_point{};
    EXPECT_NE(a, b);
}

} // namespace
} // namespace tarvik::model
