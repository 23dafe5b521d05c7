#pragma once
// An index of cleanup items by identifier and by the paths of the items that go to the Trash:
// finds the item of the list that would take a given item along.

#include "model/CleanupItem.h"

#include <map>
#include <set>
#include <span>
#include <string>

namespace tarvik::services {

class SelectionIndex {
public:
    explicit SelectionIndex(std::span<const model::CleanupItem> items);

    const std::set<std::string>& ids() const { return m_ids; }

    // The indexed item with item's identifier, else the first indexed item (in list order) with
    // a Trash target at one of item's paths or at a folder above it, compared by whole
    // components; nothing when there is none. The root itself is never looked up.
    const model::CleanupItem* covering(const model::CleanupItem& item) const;

private:
    std::set<std::string> m_ids;
    std::map<std::string, const model::CleanupItem*> m_byID;
    std::map<std::string, const model::CleanupItem*> m_byPath;
};

// The folder above path: "/" for an entry of the root, empty for a name without "/". A trailing
// "/" is ignored.
std::string parentPath(const std::string& path);

// Whether path equals base or lies below it ("/a/b" under "/a", not "/ab").
bool isAtOrInside(const std::string& path, const std::string& base);

} // namespace tarvik::services
