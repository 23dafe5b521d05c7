/*
 * Splits the ordered category list into the sidebar's two groups and gives each group its
 * identifier and translated title.
 */
#include "model/CleanerGroup.h"

#include "model/Text.h"

namespace tarvik::model {

namespace {
// The split point in allCategories(): indices 0 to 9 (projects through aiAgents) are developer, 10
// to 21 (apps through trash) everyday.
constexpr std::size_t kDeveloperCount = 10;
}

const std::array<CleanerGroup, 2>& allCleanerGroups() {
    static constexpr std::array<CleanerGroup, 2> all{CleanerGroup::developer,
                                                     CleanerGroup::everyday};
    return all;
}

std::string_view rawValue(CleanerGroup group) {
    // Any value other than developer reads as "everyday".
    return group == CleanerGroup::developer ? "developer" : "everyday";
}

std::string title(CleanerGroup group) {
    if (group == CleanerGroup::developer) {
        return Text::localized(
            "Developer", "Sidebar group of developer cleanup categories (Xcode, Docker, ...)");
    }
    return Text::localized(
        "Everyday", "Sidebar group of everyday cleanup categories (apps, caches, Downloads, ...)");
}

std::vector<CategoryID> categories(CleanerGroup group) {
    const auto& all = allCategories();
    if (group == CleanerGroup::developer) {
        return {all.begin(), all.begin() + kDeveloperCount};
    }
    return {all.begin() + kDeveloperCount, all.end()};
}

} // namespace tarvik::model
