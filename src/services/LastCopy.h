#pragma once
// The rule that one copy of every group of duplicates stays: what a cleanup leaves out so that it
// can't take every copy of a group along, and the check before a copy goes that another is still
// there as the scan saw it.

#include "model/CleanupItem.h"
#include "model/FileTarget.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvik::services::LastCopy {

// items, in their order, less those that would take the last copy of a group along. duplicates
// is the scan's list of copies. Of a group whose every copy items cover (by id, or by a Trash
// target at or above the copy), the oldest copy stays (else the first listed), and with it every
// item that would take it along.
std::vector<model::CleanupItem>
leaveOneOfEveryGroup(std::vector<model::CleanupItem> items,
                     std::span<const model::CleanupItem> duplicates);

// The copies of item's group that remaining (the items still to go, item among them) doesn't
// cover, each by its first Trash target; nothing when item is no copy of a group in duplicates.
std::optional<std::vector<model::FileTarget>>
survivingCopies(const model::CleanupItem& item, std::span<const model::CleanupItem> duplicates,
                std::span<const model::CleanupItem> remaining);

// Why a copy didn't go: survivingCopies listed the other copies of its group, and none of them is
// still what the scan saw (Remover::anyUnchanged).
std::string noCopyLeft();

// Why an item was left out by leaveOneOfEveryGroup, as a row's ticking is refused.
std::string oneCopyStays();

} // namespace tarvik::services::LastCopy
