/*
 * Asks statvfs about the file system that holds a path and turns its block counts into byte
 * totals, clamped to the int64_t range.
 */
#include "platform/DiskCapacity.h"

#include <limits>

#include <sys/statvfs.h>

namespace tarvik::platform {

namespace {

// Gives count times size, or the largest int64_t when the product would pass it: count 2^62 with
// size 4 is above kMax / 4 (2^61 - 1), so it saturates. A zero size skips the division and gives
// 0.
std::int64_t saturatingProduct(unsigned long long count, unsigned long long size) {
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    if (size != 0 && count > kMax / size) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(count * size);
}

} // namespace

std::optional<DiskCapacity> diskCapacity(const std::string& path) {
    struct statvfs status {};
    if (path.empty() || ::statvfs(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return DiskCapacity{saturatingProduct(status.f_blocks, status.f_frsize),
                        saturatingProduct(status.f_bavail, status.f_frsize)};
}

} // namespace tarvik::platform
