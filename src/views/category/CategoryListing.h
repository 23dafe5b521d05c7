#pragma once
// What a category screen shows of its result: the rows that pass the size filter and the
// search, how many rows the size filter alone hides, and the "Ask AI" rows among those shown.

#include "model/CategoryID.h"
#include "model/CleanupItem.h"
#include "views/category/SizeFilter.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarvik::views {

// The texts a search compares, converted once per result so that typing stays quick.
struct SearchableItem {
    QString title;
    QString detail;
    std::optional<QString> badge;
};
std::vector<SearchableItem> searchableItems(std::span<const model::CleanupItem> items);

// The search as compared: spaces and tabs (never line breaks) removed from both ends.
QString searchQuery(const QString& search);
// An empty query matches everything; otherwise the title, else the detail, else the badge
// must contain it, ignoring letter case but not accents.
bool matchesSearch(const SearchableItem& item, const QString& query);
bool matchesSearch(const model::CleanupItem& item, const QString& search);

// The smallest size shown: none for the Trash, the filter's minimum elsewhere.
std::int64_t minimumSize(model::CategoryID category, SizeFilter filter);

struct CategoryListing {
    std::vector<std::size_t> visible; // indices into the result's items, in their order
    std::int64_t hiddenCount = 0;     // rows that match the search but are below the minimum
    std::vector<std::size_t> askAI;   // the visible rows rated "Ask AI", in visible order
};

// texts holds searchableItems(items).
CategoryListing makeListing(std::span<const model::CleanupItem> items,
                            std::span<const SearchableItem> texts, model::CategoryID category,
                            SizeFilter filter, const QString& search);

// An item that "Select All" and "Select None" act on: not locked, not the Empty Trash row.
bool isSelectable(const model::CleanupItem& item);

} // namespace tarvik::views
