/*
 * Tests the category and safety vocabulary: raw names that map back to categories, the split of
 * categories into two cleaner groups, explanation texts with their thresholds filled in, and which
 * titles go through the translator. TranslatorReset clears the translator after each of its tests,
 * so the prefixing translator set in one test can't change the texts another test expects.
 */
#include "model/CategoryID.h"
#include "model/CleanerGroup.h"
#include "model/Safety.h"
#include "model/Text.h"

#include <gtest/gtest.h>

#include <set>

namespace tarvik::model {
namespace {

class TranslatorReset : public ::testing::Test {
protected:
    void TearDown() override { Text::setTranslator({}); }
};

// The mapping is an exact match: different case, dashes or an empty string give no category.
TEST(CategoryID, RawValuesRoundTripAndAreCaseSensitive) {
    for (CategoryID category : allCategories()) {
        EXPECT_EQ(categoryFromRawValue(rawValue(category)), category);
    }
    EXPECT_EQ(categoryFromRawValue("largeFiles"), CategoryID::largeFiles);
    for (const char* text : {"LargeFiles", "large-files", "", "largefiles"}) {
        EXPECT_FALSE(categoryFromRawValue(text).has_value()) << text;
    }
    EXPECT_EQ(allCategories().front(), CategoryID::projects);
    EXPECT_EQ(allCategories().back(), CategoryID::trash);
    EXPECT_EQ(rawValue(CategoryID::browserCaches), "browserCaches");
}

// The union of the two groups must hold every category, so any new category has to be placed in
// one of them.
TEST(CleanerGroup, SplitsTheCategoriesTenAndTwelveInOrder) {
    const auto developer = categories(CleanerGroup::developer);
    const auto everyday = categories(CleanerGroup::everyday);
    ASSERT_EQ(developer.size(), 10u);
    ASSERT_EQ(everyday.size(), 12u);
    EXPECT_EQ(developer.back(), CategoryID::aiAgents);
    EXPECT_EQ(everyday.front(), CategoryID::apps);
    std::set<CategoryID> all(developer.begin(), developer.end());
    all.insert(everyday.begin(), everyday.end());
    EXPECT_EQ(all.size(), kCategoryCount);
    EXPECT_EQ(title(CleanerGroup::developer), "Developer");
}

// Some explanations are checked in full, others only by their ending or a fragment, which keeps
// the threshold numbers pinned without copying every long text.
TEST(CategoryID, ExplanationsFillInTheirThresholds) {
    EXPECT_EQ(explanation(CategoryID::oldDownloads),
              "Files and folders that have been in Downloads for 90 days or more. Installers and "
              "files of 200 MB+ are listed in their own categories.");
    const std::string leftovers = explanation(CategoryID::leftovers);
    const std::string ending = "in the last 30 days (something still uses it).";
    ASSERT_GE(leftovers.size(), ending.size());
    EXPECT_EQ(leftovers.substr(leftovers.size() - ending.size()), ending);
    EXPECT_EQ(explanation(CategoryID::largeFiles),
              "Files of 200 MB or more in your home folder. Review each one before you select it.");
    EXPECT_NE(explanation(CategoryID::duplicates).find("Files of 1 MB or more"), std::string::npos);
    EXPECT_NE(explanation(CategoryID::aiAgents).find("\"resume\""), std::string::npos);
    EXPECT_NE(explanation(CategoryID::appCaches).find("(com.apple.\u2026)"), std::string::npos);
}

// The translator prefixes every key with "de:". Every category title except the three listed as
// product names must come back prefixed, and Safety titles go through the same translator.
TEST_F(TranslatorReset, ProductNamesStayWhileOtherTitlesAreTranslated) {
    Text::setTranslator([](std::string_view key, std::string_view, std::optional<std::int64_t>) {
        return std::optional<std::string>("de:" + std::string(key));
    });
    for (CategoryID category : allCategories()) {
        const std::string text = title(category);
        const bool productName = category == CategoryID::xcode || category == CategoryID::android ||
                                 category == CategoryID::docker;
        EXPECT_EQ(text.rfind("de:", 0) == 0, !productName) << text;
    }
    EXPECT_EQ(title(Safety::askAI), "de:Ask AI");
}

// With no translator set, these are the plain source texts.
TEST(Safety, TextsOfEachLevel) {
    EXPECT_EQ(title(Safety::safe), "Safe");
    EXPECT_EQ(title(Safety::risky), "Risky");
    EXPECT_EQ(meaning(Safety::risky), "may hold data you can't get back");
    EXPECT_EQ(help(Safety::askAI), "Depends on how you use it. Click to copy a description for an "
                                   "AI assistant (Claude, Codex, ChatGPT) and ask.");
    EXPECT_EQ(systemImage(CategoryID::editors), "chevron.left.forwardslash.chevron.right");
    EXPECT_EQ(title(CategoryID::leftovers), "Removed Apps' Leftovers");
}

} // namespace
} // namespace tarvik::model
