#pragma once
// The order a category lists its rows in: largest first.

#include "model/CleanupItem.h"

#include <optional>
#include <vector>

namespace tarvik::scanners {

// Largest first; items of equal size keep their order.
void sortBySize(std::vector<model::CleanupItem>& items);

// The rows that were made (those present), largest first; rows of equal size keep their order.
std::vector<model::CleanupItem> largestFirst(std::vector<std::optional<model::CleanupItem>> rows);

} // namespace tarvik::scanners
