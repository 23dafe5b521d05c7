/*
 * Puts rows largest first: largestFirst drops the rows that were not made and hands the rest to
 * sortBySize, whose stable sort keeps ties in their given order.
 */
#include "scanners/RowOrder.h"

#include <algorithm>

namespace tarvik::scanners {

void sortBySize(std::vector<model::CleanupItem>& items) {
    std::stable_sort(
        items.begin(), items.end(),
        [](const model::CleanupItem& a, const model::CleanupItem& b) { return a.size > b.size; });
}

std::vector<model::CleanupItem> largestFirst(std::vector<std::optional<model::CleanupItem>> rows) {
    std::vector<model::CleanupItem> items;
    items.reserve(rows.size());
    for (auto& row : rows) {
        if (row) {
            items.push_back(std::move(*row));
        }
    }
    sortBySize(items);
    return items;
}

} // namespace tarvik::scanners
