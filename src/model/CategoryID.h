#pragma once
// The 22 cleanup categories, in their fixed order.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::model {

enum class CategoryID {
    projects,
    worktrees,
    xcode,
    simulators,
    android,
    packageCaches,
    editors,
    docker,
    aiModels,
    aiAgents,
    apps,
    leftovers,
    appCaches,
    logs,
    browserCaches,
    installers,
    oldDownloads,
    temporary,
    largeFiles,
    duplicates,
    devices,
    trash,
};

inline constexpr std::size_t kCategoryCount = 22;

// All cases in declaration order.
const std::array<CategoryID, kCategoryCount>& allCategories();

// The case name, which is also the identifier stored in settings and statistics.
std::string_view rawValue(CategoryID category);

// The case whose name equals text exactly (case-sensitive).
std::optional<CategoryID> categoryFromRawValue(std::string_view text);

std::string title(CategoryID category);
std::string_view systemImage(CategoryID category);
std::string explanation(CategoryID category);

} // namespace tarvik::model
