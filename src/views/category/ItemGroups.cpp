/*
 * Builds the grouped row order of the worktree and duplicate categories from a category's items
 * and the indices now visible. Groups hold item indices, not copies of items. Both builders
 * partition by key in a std::map, so groups first come out in key order. sortGroupsBySize then
 * sets each group's size and stably puts the largest first, leaving equal sizes in key order.
 * lastPathComponent supplies the name shown for a group.
 */
#include "views/category/ItemGroups.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <tuple>

namespace tarvik::views {
namespace {

// Every group's size is set first, then a stable descending sort runs, so ties keep their incoming
// order.
template <typename Size> void sortGroupsBySize(std::vector<ItemGroup>& groups, Size size) {
    for (ItemGroup& group : groups) {
        group.size = size(group);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ItemGroup& a, const ItemGroup& b) { return a.size > b.size; });
}

} // namespace

std::vector<ItemGroup> worktreeGroups(std::span<const model::CleanupItem> items,
                                      std::span<const std::size_t> visible) {
    std::map<std::string, std::vector<std::size_t>> partitions;
    for (std::size_t index : visible) {
        // An item without a projectPath joins the group with the empty key.
        partitions[items[index].projectPath.value_or(std::string())].push_back(index);
    }
    std::vector<ItemGroup> groups;
    for (auto& [key, members] : partitions) {
        // Within a repository the largest worktree comes first; equal sizes keep their visible
        // order.
        std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            return items[a].size > items[b].size;
        });
        groups.push_back({key, std::move(members), 0});
    }
    sortGroupsBySize(groups, [&](const ItemGroup& group) {
        std::int64_t total = 0;
        for (std::size_t index : group.members) {
            total += items[index].size;
        }
        return total;
    });
    return groups;
}

std::vector<ItemGroup> duplicateGroups(std::span<const model::CleanupItem> items,
                                       std::span<const std::size_t> visible) {
    // Collects the keys of files that have at least one visible copy.
    std::set<std::string> shown;
    for (std::size_t index : visible) {
        if (items[index].duplicateGroup) {
            shown.insert(*items[index].duplicateGroup);
        }
    }
    std::map<std::string, std::vector<std::size_t>> partitions;
    // Members come from all items, not only visible ones, so a group lists every copy even when
    // some are hidden.
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& group = items[index].duplicateGroup;
        if (group && shown.contains(*group)) {
            partitions[*group].push_back(index);
        }
    }
    const auto order = [&](std::size_t index) {
        const model::CleanupItem& item = items[index];
        // The copy marked oldest maps to 0 and sorts first. A missing date becomes the largest
        // time point, so undated copies sort last.
        return std::make_tuple(item.isOldestCopy ? 0 : 1,
                               item.date.value_or(std::chrono::system_clock::time_point::max()));
    };
    std::vector<ItemGroup> groups;
    for (auto& [key, members] : partitions) {
        // A file with only one copy is not a duplicate and gets no group.
        if (members.size() < 2) {
            continue;
        }
        std::stable_sort(members.begin(), members.end(),
                         [&](std::size_t a, std::size_t b) { return order(a) < order(b); });
        groups.push_back({key, std::move(members), 0});
    }
    sortGroupsBySize(groups, [&](const ItemGroup& group) {
        std::int64_t total = 0;
        std::int64_t largest = 0;
        for (std::size_t index : group.members) {
            total += items[index].size;
            largest = std::max(largest, items[index].size);
        }
        // The group's size is the total minus the largest copy: three copies of 10 MB give 20 MB.
        return total - largest;
    });
    return groups;
}

std::string lastPathComponent(const std::string& path) {
    std::size_t end = path.size();
    // Trailing slashes are dropped, but at least one character is kept, so "/" stays "/".
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    if (end == 0) {
        return {};
    }
    // Example "/a/b/": end trims to 4, the last slash before that is at 2, and the result is "b".
    // A path without a slash is returned whole, minus trailing slashes.
    const std::size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) {
        return path.substr(0, end);
    }
    // "/" alone, or a path of only slashes, is its own last component.
    if (slash == 0 && end == 1) {
        return "/";
    }
    return path.substr(slash + 1, end - slash - 1);
}

} // namespace tarvik::views
