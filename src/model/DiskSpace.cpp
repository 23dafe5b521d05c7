/*
 * Finds the total and available bytes of a disk: for any path through the platform's capacity
 * query, or for the home folder's disk. Either gives nothing when it can't measure.
 */
#include "model/DiskSpace.h"

#include "platform/DiskCapacity.h"
#include "platform/Home.h"

namespace tarvik::model {

std::optional<DiskSpace> DiskSpace::current() {
    const std::string& home = platform::homeDirectory();
    if (home.empty()) {
        return std::nullopt;
    }
    return of(home);
}

std::optional<DiskSpace> DiskSpace::of(const std::string& path) {
    const auto capacity = platform::diskCapacity(path);
    if (!capacity) {
        return std::nullopt;
    }
    return DiskSpace{capacity->total, capacity->available};
}

} // namespace tarvik::model
