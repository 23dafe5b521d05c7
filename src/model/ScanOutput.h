#pragma once
// What a scanner returns for one category, and what the application keeps per category.

#include "model/CategoryID.h"
#include "model/CleanupItem.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::model {

struct ScanOutput {
    std::vector<CleanupItem> items;
    std::vector<std::string> notes; // sentences shown above the list
    std::optional<std::string> summary;
    friend bool operator==(const ScanOutput&, const ScanOutput&) = default;
};

using ScanResults = std::map<CategoryID, ScanOutput>;

struct CategoryResult {
    enum class State { idle, scanning, done };
    State state = State::idle;
    std::vector<CleanupItem> items;
    std::vector<std::string> notes;
    std::optional<std::string> summary;
    friend bool operator==(const CategoryResult&, const CategoryResult&) = default;

    // Sum of sizes, less the largest copy of every duplicate group, which stays on disk.
    std::int64_t totalSize() const;
};

} // namespace tarvik::model
