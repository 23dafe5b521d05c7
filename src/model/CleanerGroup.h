#pragma once
// The two sidebar groups of categories.

#include "model/CategoryID.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::model {

enum class CleanerGroup { developer, everyday };

const std::array<CleanerGroup, 2>& allCleanerGroups();
std::string_view rawValue(CleanerGroup group);
std::string title(CleanerGroup group);
// developer: the first ten categories; everyday: the last twelve; in declaration order.
std::vector<CategoryID> categories(CleanerGroup group);

} // namespace tarvik::model
