/*
 * Computes a category's total size and builds the messages and results used when work couldn't be
 * started.
 */
#include "model/NotScanned.h"
#include "model/ScanOutput.h"
#include "model/Text.h"

#include <unordered_map>

namespace tarvik::model {

// Sums every item, then subtracts the largest size in each duplicate group, so each group counts
// all its copies but one. For example, items of 4, 4 and 6 in one group plus an ungrouped 10 give
// 24 − 6 = 18.
std::int64_t CategoryResult::totalSize() const {
    std::unordered_map<std::string, std::int64_t> largestPerGroup;
    std::int64_t total = 0;
    for (const CleanupItem& item : items) {
        total += item.size;
        if (item.duplicateGroup) {
            std::int64_t& largest = largestPerGroup[*item.duplicateGroup];
            largest = std::max(largest, item.size);
        }
    }
    for (const auto& [group, largest] : largestPerGroup) {
        total -= largest;
    }
    return total;
}

std::string workNotStarted() {
    return Text::localized("The system couldn't start this work. Quit some apps, then try again.",
                           "Shown when a move, a removal, the storage analysis or emptying the "
                           "Trash couldn't start because the system is short of resources");
}

std::string notScannedNote() {
    return Text::localized("This category wasn't scanned: the system couldn't start its work. "
                           "Quit some apps, then scan again.",
                           "Note above a category's list when the system couldn't start the "
                           "work that scans it");
}

// Adds notScannedNote() to the notes of each listed category, for when a scan couldn't start.
ScanResults notScannedResults(const std::vector<CategoryID>& categories) {
    ScanResults results;
    for (const CategoryID category : categories) {
        results[category].notes.push_back(notScannedNote());
    }
    return results;
}

} // namespace tarvik::model
