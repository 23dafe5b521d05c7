/*
 * Makes sure a cleanup never takes every copy of a group of duplicates. leaveOneOfEveryGroup
 * prunes the item list in advance, asking a SelectionIndex which items cover which copies.
 * survivingCopies later lists, for one item, the other copies of its group that the remaining
 * items leave alone. The two text functions give the localized reasons shown to the user.
 */
#include "services/LastCopy.h"

#include "model/Text.h"
#include "services/SelectionIndex.h"

#include <algorithm>
#include <map>
#include <memory>

namespace tarvik::services::LastCopy {

std::vector<model::CleanupItem>
leaveOneOfEveryGroup(std::vector<model::CleanupItem> items,
                     std::span<const model::CleanupItem> duplicates) {
    auto index = std::make_unique<SelectionIndex>(items);
    std::map<std::string, std::vector<model::CleanupItem>> groups;
    for (const model::CleanupItem& copy : duplicates) {
        // Copies without a group share the empty-string key, so they are checked together as one
        // group.
        groups[copy.duplicateGroup.value_or(std::string())].push_back(copy);
    }
    for (const auto& [group, copies] : groups) {
        const bool holdsACopy =
            std::any_of(copies.begin(), copies.end(), [&](const model::CleanupItem& copy) {
                return index->ids().contains(copy.id);
            });
        const bool allGo =
            std::all_of(copies.begin(), copies.end(), [&](const model::CleanupItem& copy) {
                return index->covering(copy) != nullptr;
            });
        if (!holdsACopy || !allGo) {
            continue;
        }
        const auto oldest =
            std::find_if(copies.begin(), copies.end(),
                         [](const model::CleanupItem& copy) { return copy.isOldestCopy; });
        const model::CleanupItem& kept = oldest != copies.end() ? *oldest : copies.front();
        // Repeats until nothing covers the kept copy. The index is rebuilt after each erase
        // because covering answers from the items as they stood when the index was built. Every
        // item with the taker's id goes at once.
        while (const model::CleanupItem* taker = index->covering(kept)) {
            const std::string id = taker->id;
            std::erase_if(items, [&](const model::CleanupItem& item) { return item.id == id; });
            index = std::make_unique<SelectionIndex>(items);
        }
    }
    return items;
}

std::optional<std::vector<model::FileTarget>>
survivingCopies(const model::CleanupItem& item, std::span<const model::CleanupItem> duplicates,
                std::span<const model::CleanupItem> remaining) {
    const auto self =
        std::find_if(duplicates.begin(), duplicates.end(), [&](const model::CleanupItem& copy) {
            return copy.id == item.id && copy.duplicateGroup;
        });
    if (self == duplicates.end()) {
        return std::nullopt;
    }
    const SelectionIndex index(remaining);
    std::vector<model::FileTarget> targets;
    for (const model::CleanupItem& copy : duplicates) {
        // Skips copies of other groups and copies that remaining covers, item itself included.
        if (copy.duplicateGroup != self->duplicateGroup || index.covering(copy)) {
            continue;
        }
        const auto* trash = std::get_if<model::TrashRemoval>(&copy.removal);
        // A copy with no Trash removal, or with no targets, adds nothing, so an empty vector does
        // not prove that every copy is covered.
        if (trash && !trash->targets.empty()) {
            targets.push_back(trash->targets.front());
        }
    }
    return targets;
}

std::string noCopyLeft() {
    return model::Text::localized("It changed since the scan. Scan again.",
                                  "Failure of a cleanup item whose last duplicate copy changed");
}

std::string oneCopyStays() {
    return model::Text::localized("One copy always stays.",
                                  "Tooltip of a disabled Duplicates checkbox");
}

} // namespace tarvik::services::LastCopy
