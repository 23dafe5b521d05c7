// The ticked items: the tick rules and what the screens read back.

#include "app/AppModel.h"

#include <algorithm>
#include <utility>

namespace tarvik::app {

namespace {

using model::CategoryID;

} // namespace

bool AppModel::isTickable(const model::CleanupItem& item) const {
    // Locked items and emptying the Trash can never be ticked, so tick rules and selectedItems
    // skip them.
    return !item.lockedReason && !std::holds_alternative<model::EmptyTrash>(item.removal);
}

std::optional<std::string> AppModel::duplicateGroup(const model::CleanupItem& item) const {
    if (item.duplicateGroup) {
        return item.duplicateGroup;
    }
    // An item without its own group is looked up by id in the index, so the same item listed in
    // another category is still known as a copy.
    const auto found = m_duplicateGroupOf.find(item.id);
    if (found != m_duplicateGroupOf.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::vector<model::CleanupItem> AppModel::selectedItems() const {
    // The duplicates category is walked first, so an item listed there and elsewhere is taken from
    // the duplicates list.
    std::vector<CategoryID> order{CategoryID::duplicates};
    for (const CategoryID category : model::allCategories()) {
        if (category != CategoryID::duplicates) {
            order.push_back(category);
        }
    }
    std::vector<model::CleanupItem> selected;
    std::set<std::string> seen;
    for (const CategoryID category : order) {
        const auto found = m_results.find(category);
        if (found == m_results.end()) {
            continue;
        }
        for (const model::CleanupItem& item : found->second.items) {
            // Items are kept only when they are ticked and tickable, and each id only once.
            if (m_selection.contains(item.id) && isTickable(item) && seen.insert(item.id).second) {
                selected.push_back(item);
            }
        }
    }
    return selected;
}

std::int64_t AppModel::selectedSize() const {
    std::int64_t total = 0;
    // Uses the deduplicated selection, so an item listed in two categories counts once.
    for (const model::CleanupItem& item : selectedItems()) {
        total += item.size;
    }
    return total;
}

std::int64_t AppModel::selectedSize(std::span<const model::CategoryID> categories) const {
    std::int64_t total = 0;
    for (const CategoryID category : categories) {
        const auto found = m_results.find(category);
        if (found == m_results.end()) {
            continue;
        }
        for (const model::CleanupItem& item : found->second.items) {
            // Unlike selectedSize(), ids aren't deduplicated and tickability isn't checked, so an
            // item in two of the given categories counts twice.
            if (m_selection.contains(item.id)) {
                total += item.size;
            }
        }
    }
    return total;
}

bool AppModel::isLastUnselectedCopy(const model::CleanupItem& item) const {
    const std::optional<std::string> group = duplicateGroup(item);
    if (!group) {
        return false;
    }
    const auto found = m_duplicateMembers.find(*group);
    if (found == m_duplicateMembers.end()) {
        // A group missing from the index is treated as having no other copy.
        return true;
    }
    // True when every other member of the group is ticked, so this item is the only one left
    // unticked.
    return std::all_of(found->second.begin(), found->second.end(), [&](const std::string& id) {
        return id == item.id || m_selection.contains(id);
    });
}

void AppModel::setSelected(const model::CleanupItem& item, bool on) {
    if (!isTickable(item)) {
        return;
    }
    Selection selection = m_selection;
    // Unticking is always allowed for a tickable item.
    if (!on) {
        selection.erase(item.id);
    } else if (const std::optional<std::string> group = duplicateGroup(item); !group) {
        selection.insert(item.id);
    } else {
        // Ticked only while another copy stays unticked.
        const auto found = m_duplicateMembers.find(*group);
        if (found == m_duplicateMembers.end()) {
            // A group missing from the index can't be ticked at all.
            return;
        }
        const bool anotherStays =
            std::any_of(found->second.begin(), found->second.end(), [&](const std::string& id) {
                return id != item.id && !m_selection.contains(id);
            });
        if (!anotherStays) {
            return;
        }
        selection.insert(item.id);
    }
    setSelection(std::move(selection));
}

void AppModel::setAll(const std::vector<model::CleanupItem>& items, bool selected) {
    Selection selection = m_selection;
    // Unticking skips untickable items.
    if (!selected) {
        for (const model::CleanupItem& item : items) {
            if (isTickable(item)) {
                selection.erase(item.id);
            }
        }
        setSelection(std::move(selection));
        return;
    }
    // Unticked copies per group, over the whole duplicates list: each group keeps one.
    std::map<std::string, std::string> groupOf;
    std::map<std::string, int> unticked;
    std::set<std::string> oldest;
    for (const model::CleanupItem& copy : result(CategoryID::duplicates).items) {
        if (copy.duplicateGroup) {
            groupOf[copy.id] = *copy.duplicateGroup;
            if (!m_selection.contains(copy.id)) {
                // Counts only copies that are unticked now, before this call ticks anything.
                ++unticked[*copy.duplicateGroup];
            }
        }
        if (copy.isOldestCopy) {
            oldest.insert(copy.id);
        }
    }
    // The oldest copies come last, so that they are the ones left unticked.
    std::vector<const model::CleanupItem*> ordered;
    for (const model::CleanupItem& item : items) {
        ordered.push_back(&item);
    }
    std::stable_partition(ordered.begin(), ordered.end(), [&](const model::CleanupItem* item) {
        return !oldest.contains(item->id);
    });
    for (const model::CleanupItem* item : ordered) {
        // Items already ticked are skipped and don't lower their group's count.
        if (!isTickable(*item) || selection.contains(item->id)) {
            continue;
        }
        const auto group = groupOf.find(item->id);
        if (group == groupOf.end()) {
            selection.insert(item->id);
        } else if (int& count = unticked[group->second]; count >= 2) {
            selection.insert(item->id);
            --count;
        }
    }
    setSelection(std::move(selection));
}

} // namespace tarvik::app
