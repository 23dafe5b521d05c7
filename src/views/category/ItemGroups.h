#pragma once
// The grouped lists of two categories: git worktrees gathered by repository (the largest
// repository first) and duplicate files gathered by content (the group that frees most first).

#include "model/CleanupItem.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvik::views {

struct ItemGroup {
    std::string key;                  // the repository folder, or the duplicate group
    std::vector<std::size_t> members; // indices into the category's items, in display order
    std::int64_t size = 0;            // the worktrees' total, or what removing copies frees
};

// The visible worktrees by projectPath (none: the empty key), each group largest first, the
// groups by total, largest first; equal totals in key order. Equal sizes keep their order.
std::vector<ItemGroup> worktreeGroups(std::span<const model::CleanupItem> items,
                                      std::span<const std::size_t> visible);

// Every copy of each file that has a visible copy, when the file has two copies or more; the
// copy marked oldest first, then by date (undated last); the groups by freeable size, most
// first; equal sizes in key order.
std::vector<ItemGroup> duplicateGroups(std::span<const model::CleanupItem> items,
                                       std::span<const std::size_t> visible);

// The last component of a path ("/a/b/" gives "b"); empty for an empty path.
std::string lastPathComponent(const std::string& path);

} // namespace tarvik::views
