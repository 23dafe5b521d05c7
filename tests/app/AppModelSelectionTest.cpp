// Ticking and unticking: locked items, the Trash row, the one-copy rule and Select All.

#include "AppTestKit.h"

#include "app/AppModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::app {
namespace {

using model::CategoryID;
using testing::copyItem;
using testing::FakeScanner;
using testing::outputOf;
using testing::trashItem;

std::vector<std::string> idsOf(const std::vector<model::CleanupItem>& items) {
    std::vector<std::string> ids;
    for (const model::CleanupItem& item : items) {
        ids.push_back(item.id);
    }
    return ids;
}

model::CleanupItem locked() {
    model::CleanupItem item = trashItem("locked", CategoryID::logs, {"/home/tester/locked"}, 5);
    item.lockedReason = "In use";
    return item;
}

model::CleanupItem trashRow() {
    model::CleanupItem item;
    item.id = "trash";
    item.category = CategoryID::trash;
    item.size = 9;
    item.removal = model::EmptyTrash{};
    return item;
}

// Duplicates: a group of two (a1 oldest, a2), a group of three (b1 oldest, b2, b3), and "shared",
// a copy that the logs list holds too. Logs: "l", the locked item and "shared"; the Trash row.
struct SelectionFixture : ::testing::Test {
    FakeScanner duplicates{
        {CategoryID::duplicates},
        {{CategoryID::duplicates,
          outputOf({copyItem("a1", "A", true, 10), copyItem("a2", "A", false, 10),
                    copyItem("b1", "B", true, 20), copyItem("b2", "B", false, 20),
                    copyItem("b3", "B", false, 20), copyItem("shared", "C", false, 7),
                    copyItem("c2", "C", true, 7)})}}};
    FakeScanner others{
        {CategoryID::logs, CategoryID::trash},
        {{CategoryID::logs,
          outputOf({trashItem("l", CategoryID::logs, {"/home/tester/l"}, 3), locked(),
                    trashItem("shared", CategoryID::logs, {"/home/tester/s"}, 7)})},
         {CategoryID::trash, outputOf({trashRow()})}}};
    std::unique_ptr<AppModel> model =
        testing::makeModel(testing::fakeEnvironment({&duplicates, &others}));

    void SetUp() override {
        model->startScan();
        ASSERT_TRUE(testing::waitFor([&] { return model->hasScanned(); }));
    }
    const model::CleanupItem& item(CategoryID category, const std::string& id) {
        for (const model::CleanupItem& candidate : model->results().at(category).items) {
            if (candidate.id == id) {
                return candidate;
            }
        }
        throw std::runtime_error("no item " + id);
    }
    const model::CleanupItem& copy(const std::string& id) {
        return item(CategoryID::duplicates, id);
    }
};

TEST_F(SelectionFixture, LockedItemsAndTheTrashRowNeitherEnterNorLeave) {
    QSignalSpy selection(model.get(), &AppModel::selectionChanged);
    model->setSelected(item(CategoryID::logs, "locked"), true);
    model->setSelected(trashRow(), true);
    model->setAll({item(CategoryID::logs, "locked"), trashRow()}, true);
    EXPECT_TRUE(model->selection().empty());
    EXPECT_EQ(selection.count(), 0);

    // Ticked anyway (from an older list): kept, left out of the selected items, counted by the
    // per-category sum.
    model->setSelection({"locked", "l"});
    model->setSelected(item(CategoryID::logs, "locked"), false);
    model->setAll({item(CategoryID::logs, "locked")}, false);
    EXPECT_TRUE(model->selection().contains("locked"));
    EXPECT_EQ(idsOf(model->selectedItems()), std::vector<std::string>{"l"});
    EXPECT_EQ(model->selectedSize(), 3);
    const std::vector<CategoryID> logs{CategoryID::logs};
    EXPECT_EQ(model->selectedSize(logs), 8);
}

TEST_F(SelectionFixture, OneCopyOfEveryGroupStaysUnticked) {
    model->setSelected(copy("a2"), true);
    model->setSelected(copy("a1"), true); // the last unticked copy
    EXPECT_EQ(model->selection(), AppModel::Selection{"a2"});
    EXPECT_TRUE(model->isLastUnselectedCopy(copy("a1")));
    EXPECT_FALSE(model->isLastUnselectedCopy(copy("b1")));
    EXPECT_FALSE(model->isLastUnselectedCopy(item(CategoryID::logs, "l")));

    model->setSelected(copy("a2"), false);
    model->setSelected(copy("a1"), true);
    EXPECT_EQ(model->selection(), AppModel::Selection{"a1"});

    // A copy whose group has no recorded members can't be ticked, and is the last copy.
    const model::CleanupItem stray = copyItem("stray", "Z");
    model->setSelected(stray, true);
    EXPECT_FALSE(model->selection().contains("stray"));
    EXPECT_TRUE(model->isLastUnselectedCopy(stray));
}

TEST_F(SelectionFixture, SelectAllLeavesTheOldestCopyOfEachGroup) {
    const auto& items = model->results().at(CategoryID::duplicates).items;
    model->setAll(items, true);
    EXPECT_EQ(model->selection(), (AppModel::Selection{"a2", "b2", "b3", "shared"}));

    // One copy that is not the oldest ticked before: the other one is ticked.
    model->setSelection({"b2"});
    model->setAll({copy("b1"), copy("b2"), copy("b3")}, true);
    EXPECT_EQ(model->selection(), (AppModel::Selection{"b2", "b3"}));

    // Given only the two that are not the oldest of a group of three: both.
    model->setSelection({});
    model->setAll({copy("b2"), copy("b3")}, true);
    EXPECT_EQ(model->selection(), (AppModel::Selection{"b2", "b3"}));

    // Given only one copy of a group of two: that copy, also the oldest.
    model->setSelection({});
    model->setAll({copy("a1")}, true);
    EXPECT_EQ(model->selection(), AppModel::Selection{"a1"});

    model->setAll(items, false);
    EXPECT_TRUE(model->selection().empty());
}

TEST_F(SelectionFixture, AnIdInTwoListsIsSelectedOnceAsTheCopy) {
    model->setSelected(item(CategoryID::logs, "shared"), true);
    model->setSelected(item(CategoryID::logs, "l"), true);
    const auto selected = model->selectedItems();
    ASSERT_EQ(idsOf(selected), (std::vector<std::string>{"shared", "l"}));
    EXPECT_EQ(selected[0].category, CategoryID::duplicates);
    EXPECT_EQ(model->selectedSize(), 10);
    const std::vector<CategoryID> both{CategoryID::duplicates, CategoryID::logs};
    EXPECT_EQ(model->selectedSize(both), 17);
}

} // namespace
} // namespace tarvik::app
