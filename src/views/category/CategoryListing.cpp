/*
 * Turns a category's items into the rows a screen shows. searchableItems converts each item's
 * texts to QString once, and searchQuery trims the typed search. makeListing walks items and texts
 * side by side: it drops rows the search misses, counts rows below the size minimum as hidden, and
 * collects the indices of the shown rows and of the "Ask AI" rows. The single-item matchesSearch
 * overload runs the same conversion and trimming for one item.
 */
#include "views/category/CategoryListing.h"

#include "views/look/Texts.h"

#include <variant>

namespace tarvik::views {
namespace {

// The search field's whitespace: tabs and the space separators, never line breaks.
bool isBlank(QChar character) {
    // Only tabs and Unicode space separators count, so a newline or other control character at
    // either end stays in the query.
    return character == QLatin1Char('\t') || character.category() == QChar::Separator_Space;
}

bool contains(const QString& text, const QString& query) {
    return text.contains(query, Qt::CaseInsensitive);
}

} // namespace

std::vector<SearchableItem> searchableItems(std::span<const model::CleanupItem> items) {
    std::vector<SearchableItem> texts;
    texts.reserve(items.size());
    for (const model::CleanupItem& item : items) {
        texts.push_back({qs(item.title), qs(item.detail),
                         item.badge ? std::optional(qs(*item.badge)) : std::nullopt});
    }
    return texts;
}

QString searchQuery(const QString& search) {
    qsizetype begin = 0;
    qsizetype end = search.size();
    while (begin < end && isBlank(search.at(begin))) {
        ++begin;
    }
    // This loop stops at begin, so an all-blank search such as "\t  " leaves begin == end == 3 and
    // gives an empty query, which matches every item.
    while (end > begin && isBlank(search.at(end - 1))) {
        --end;
    }
    return search.mid(begin, end - begin);
}

bool matchesSearch(const SearchableItem& item, const QString& query) {
    if (query.isEmpty()) {
        return true;
    }
    return contains(item.title, query) || contains(item.detail, query) ||
           (item.badge && contains(*item.badge, query));
}

bool matchesSearch(const model::CleanupItem& item, const QString& search) {
    // A one-element array lets the span-based searchableItems serve a single item; front() holds
    // that item's texts.
    const model::CleanupItem items[] = {item};
    return matchesSearch(searchableItems(items).front(), searchQuery(search));
}

std::int64_t minimumSize(model::CategoryID category, SizeFilter filter) {
    return category == model::CategoryID::trash ? 0 : minimumBytes(filter);
}

CategoryListing makeListing(std::span<const model::CleanupItem> items,
                            std::span<const SearchableItem> texts, model::CategoryID category,
                            SizeFilter filter, const QString& search) {
    const QString query = searchQuery(search);
    const std::int64_t minimum = minimumSize(category, filter);
    CategoryListing listing;
    // texts is read at the same index as items, so it must have at least as many entries as items.
    for (std::size_t index = 0; index < items.size(); ++index) {
        const model::CleanupItem& item = items[index];
        // The search is checked before the size, so hiddenCount counts only rows that match the
        // search.
        if (!matchesSearch(texts[index], query)) {
            continue;
        }
        if (item.size < minimum) {
            ++listing.hiddenCount;
            continue;
        }
        listing.visible.push_back(index);
        if (item.safety() == model::Safety::askAI) {
            listing.askAI.push_back(index);
        }
    }
    // Zeroed so the Trash screen never reports rows hidden by the size filter, whatever its item
    // sizes are.
    if (category == model::CategoryID::trash) {
        listing.hiddenCount = 0;
    }
    return listing;
}

bool isSelectable(const model::CleanupItem& item) {
    // Locked items and rows removed by EmptyTrash are left out; CategoryView shows Select All and
    // Select None only while some visible row passes this test.
    return !item.lockedReason && !std::holds_alternative<model::EmptyTrash>(item.removal);
}

} // namespace tarvik::views
