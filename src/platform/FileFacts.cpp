/*
 * Answers file questions on Linux: the birth time through statx, and block sharing through the
 * FIEMAP ioctl, walked over a file's extents in batches. The remaining questions have no source on
 * this platform and give fixed answers.
 */
#include "platform/FileFacts.h"

#include "platform/DescriptorBudget.h"
#include "platform/Timestamps.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace tarvik::platform {

namespace {

// The number of extents asked for in each FIEMAP call. A file with more extents is mapped over
// several calls, each starting past the last extent seen.
constexpr std::uint32_t kExtentsPerCall = 64;

} // namespace

std::optional<FileFacts::TimePoint> FileFacts::creationTime(const std::string& path) const {
    struct statx facts {};
    // statx can succeed without a birth time when the file system keeps none. The mask shows this,
    // and then nothing is returned.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_BTIME,
                &facts) != 0 ||
        (facts.stx_mask & STATX_BTIME) == 0) {
        return std::nullopt;
    }
    // saturatingNanoseconds combines the seconds and nanoseconds into one count before it is cut
    // to the clock's duration.
    const std::int64_t nanoseconds =
        saturatingNanoseconds(static_cast<std::int64_t>(facts.stx_btime.tv_sec),
                              static_cast<std::int64_t>(facts.stx_btime.tv_nsec));
    return TimePoint(
        std::chrono::duration_cast<TimePoint::duration>(std::chrono::nanoseconds(nanoseconds)));
}

bool FileFacts::mayShareBlocks(const std::string& path) const {
    // An answer of "shares none" for want of a descriptor would compare clones as duplicates.
    UniqueFd fd(DescriptorBudget::openToRead(path.c_str()));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    // struct fiemap ends in a flexible array of extents.
    std::vector<std::uint8_t> buffer(sizeof(struct fiemap) +
                                     kExtentsPerCall * sizeof(struct fiemap_extent));
    auto* map = reinterpret_cast<struct fiemap*>(buffer.data());
    std::uint64_t start = 0;
    while (true) {
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = kExtentsPerCall;
        // No mapped extents means the file has no data blocks from start on, so it shares none.
        if (::ioctl(fd.get(), FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) {
            return false;
        }
        const struct fiemap_extent* last = nullptr;
        for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            last = &map->fm_extents[i];
            if ((last->fe_flags & FIEMAP_EXTENT_SHARED) != 0) {
                return true;
            }
        }
        // Stops at the extent flagged last, or when the last extent ends no later than start,
        // since asking again would repeat the same call forever. Otherwise the next call starts at
        // that extent's end: an extent at 0 with length 4096 moves start to 4096.
        if ((last->fe_flags & FIEMAP_EXTENT_LAST) != 0 ||
            last->fe_logical + last->fe_length <= start) {
            return false;
        }
        start = last->fe_logical + last->fe_length;
    }
}

bool FileFacts::isDataless(const std::string& /*path*/) const {
    return false;
}

std::optional<FileFacts::TimePoint> FileFacts::dateAdded(const std::string& /*path*/) const {
    return std::nullopt;
}

std::optional<FileFacts::TimePoint> FileFacts::lastUsed(const std::string& /*path*/) const {
    return std::nullopt;
}

} // namespace tarvik::platform
