#pragma once
// One found item: what it is, how big, how it goes, and why it may not be selectable now.

#include "model/CategoryID.h"
#include "model/Removal.h"
#include "model/Safety.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::model {

struct CleanupItem {
    std::string id;
    CategoryID category = CategoryID::projects;
    std::string title;
    std::optional<std::string> badge;
    std::string detail;
    std::int64_t size = 0;
    // Measured in part or not at all: size holds only what could be measured.
    bool isSizeUnknown = false;
    Removal removal;
    std::optional<std::string> lockedReason;
    std::optional<std::chrono::system_clock::time_point> date;
    std::optional<std::string> projectPath;
    std::vector<std::string> userData;
    std::optional<Safety> safetyLevel; // the scanner's own verdict; read by some categories only
    std::optional<std::string> duplicateGroup;
    bool isOldestCopy = false;

    friend bool operator==(const CleanupItem&, const CleanupItem&) = default;

    // The label from the category's rule; no file-system access.
    Safety safety() const;
    // True for an unlocked item that goes to the Trash and is not a git worktree.
    bool canMoveToAnotherDisk() const;
};

// The rule behind CleanupItem::safety(), with the home folder given (tests).
Safety safetyFor(const CleanupItem& item, const std::string& home);

} // namespace tarvik::model
