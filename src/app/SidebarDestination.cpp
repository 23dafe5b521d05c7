/*
 * Hashes a destination from the same kind and category that its equality compares.
 */
#include "app/SidebarDestination.h"

#include <QHashFunctions>

namespace tarvik::app {

std::size_t qHash(const SidebarDestination& destination, std::size_t seed) noexcept {
    // Adding one keeps an ID whose int value is 0, which hashes as 1, apart from no category,
    // which hashes as 0.
    const int category =
        destination.categoryID() ? static_cast<int>(*destination.categoryID()) + 1 : 0;
    return ::qHashMulti(seed, static_cast<int>(destination.kind()), category);
}

} // namespace tarvik::app
