/*
 * Supplies the report's arithmetic and lookups: the saturating add used for every byte sum, the
 * sum and sorted view of bucket totals, and the walk through a group's subfolder table by path.
 */
#include "services/StorageReport.h"

#include "platform/PathText.h"

#include <algorithm>
#include <limits>

namespace tarvik::services {

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // Overflow needs both operands of one sign, so b's sign picks the limit: max + 1 gives max,
    // min + (-1) gives min.
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

std::int64_t StorageReport::measured() const {
    std::int64_t sum = 0;
    for (const auto& [bucket, bytes] : totals) {
        sum = saturatingAdd(sum, bytes);
    }
    return sum;
}

std::vector<BucketBytes> StorageReport::sortedBuckets() const {
    std::vector<BucketBytes> sorted;
    // Going through allStorageBuckets gives declaration order; totals of 0 or less are left out.
    for (const StorageBucket bucket : allStorageBuckets()) {
        if (const auto found = totals.find(bucket); found != totals.end() && found->second > 0) {
            sorted.push_back({bucket, found->second});
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BucketBytes& a, const BucketBytes& b) { return a.bytes > b.bytes; });
    return sorted;
}

std::vector<StorageReport::Child>
StorageReport::FolderUsage::children(const std::string& folder) const {
    std::vector<Child> found;
    for (const auto& [key, usage] : subfolders) {
        // Keys with no "/" are passed over; for folder "/u/Pics", "/u/Pics/2020" is a child but
        // "/u/Pics/2020/a" is not.
        if (key.find('/') != std::string::npos && platform::parentFolder(key) == folder) {
            found.push_back({key, usage});
        }
    }
    std::sort(found.begin(), found.end(), [](const Child& a, const Child& b) {
        return a.usage.bytes != b.usage.bytes ? a.usage.bytes > b.usage.bytes : a.path < b.path;
    });
    return found;
}

std::string StorageReport::FolderUsage::collapsed(const std::string& folder) const {
    std::string current = folder;
    while (true) {
        const auto own = subfolders.find(current);
        if (own == subfolders.end()) {
            return current;
        }
        const std::vector<Child> inside = children(current);
        // Stops when the folder is not in the table, has no child or several, or its one child
        // holds fewer bytes. Example: "/u/Pics" at 5 MB whose one child "/u/Pics/2020" holds 5 MB
        // steps down into it.
        if (inside.size() != 1 || inside.front().usage.bytes != own->second.bytes) {
            return current;
        }
        current = inside.front().path;
    }
}

} // namespace tarvik::services
