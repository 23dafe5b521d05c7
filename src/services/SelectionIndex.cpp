/*
 * Indexes a caller's list of cleanup items by identifier and by the paths of their Trash targets.
 * It then finds the listed item that covers another item: first by matching identifier, then by
 * walking each removal path of the other item up through its parent folders. The maps hold
 * pointers into the span, so the list must outlive the index.
 */
#include "services/SelectionIndex.h"

#include "model/Removal.h"

namespace tarvik::services {

SelectionIndex::SelectionIndex(std::span<const model::CleanupItem> items) {
    for (const model::CleanupItem& item : items) {
        m_ids.insert(item.id);
        // try_emplace keeps the first entry for a repeated identifier or path, so the earlier item
        // in list order wins.
        m_byID.try_emplace(item.id, &item);
        if (const auto* trash = std::get_if<model::TrashRemoval>(&item.removal)) {
            for (const model::FileTarget& target : trash->targets) {
                m_byPath.try_emplace(target.path, &item);
            }
        }
    }
}

const model::CleanupItem* SelectionIndex::covering(const model::CleanupItem& item) const {
    if (const auto found = m_byID.find(item.id); found != m_byID.end()) {
        return found->second;
    }
    for (const std::string& path : model::removalPaths(item.removal)) {
        // For example, "/a/b/c" tries "/a/b/c", then "/a/b", then "/a", and stops when the parent
        // becomes "/". A name without "/" stops after one try because its parent is empty.
        for (std::string candidate = path; !candidate.empty() && candidate != "/";
             candidate = parentPath(candidate)) {
            if (const auto found = m_byPath.find(candidate); found != m_byPath.end()) {
                return found->second;
            }
        }
    }
    return nullptr;
}

std::string parentPath(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : trimmed.substr(0, slash);
}

bool isAtOrInside(const std::string& path, const std::string& base) {
    return path == base ||
           (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/');
}

} // namespace tarvik::services
