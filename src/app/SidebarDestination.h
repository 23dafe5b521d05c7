/*
 * Names a detail-pane screen as a small value: a kind plus, for the category kind only, which
 * category. Values are built through the static factories and work as keys in Qt and standard hash
 * containers.
 */
#pragma once
// The screen shown in the main window's detail pane.

#include "model/CategoryID.h"

#include <cstddef>
#include <functional>
#include <optional>

namespace tarvik::app {

class SidebarDestination {
public:
    enum class Kind { overview, storage, largeFolders, category, safeList, about };

    static SidebarDestination overview() { return SidebarDestination(Kind::overview); }
    static SidebarDestination storage() { return SidebarDestination(Kind::storage); }
    static SidebarDestination largeFolders() { return SidebarDestination(Kind::largeFolders); }
    static SidebarDestination category(model::CategoryID id) {
        return SidebarDestination(Kind::category, id);
    }
    static SidebarDestination safeList() { return SidebarDestination(Kind::safeList); }
    static SidebarDestination about() { return SidebarDestination(Kind::about); }

    Kind kind() const { return m_kind; }
    // Set exactly for Kind::category.
    std::optional<model::CategoryID> categoryID() const { return m_category; }

    // Compares kind and category together, the same fields qHash mixes.
    friend bool operator==(const SidebarDestination&, const SidebarDestination&) = default;

private:
    // Private, so only the factories build values and only category() sets a category.
    explicit SidebarDestination(Kind kind, std::optional<model::CategoryID> category = {})
        : m_kind(kind), m_category(category) {}

    Kind m_kind;
    std::optional<model::CategoryID> m_category;
};

std::size_t qHash(const SidebarDestination& destination, std::size_t seed = 0) noexcept;

} // namespace tarvik::app

// Lets std::unordered_map and similar containers use the same hash, called with seed 0.
template <> struct std::hash<tarvik::app::SidebarDestination> {
    std::size_t operator()(const tarvik::app::SidebarDestination& destination) const noexcept {
        return tarvik::app::qHash(destination);
    }
};
