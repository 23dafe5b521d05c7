#include "model/ScanOutput.h"

#include <unordered_map>

namespace tarvik::model {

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

} // namespace tarvik::model
