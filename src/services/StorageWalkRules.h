#pragma once
// What the storage walks on one and on several threads share: the size limits, a folder's
// bucket, group and package state from its enclosing folder, and the counters that decide
// whether a folder is big because of many small files.

#include "services/StorageBucket.h"
#include "services/StorageWalker.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::services::StorageAnalyzer::rules {

inline constexpr std::int64_t kBlockSize = 512;
inline constexpr std::int64_t kLargeFile = 1'000'000; // listed from here on; below it is small
inline constexpr std::int64_t kLargeFolderFiles = 1000;
inline constexpr std::int64_t kLargeFolderSmallBytes = 100'000'000;
inline constexpr std::size_t kListedFiles = 30;
inline constexpr std::size_t kListCut = 60; // a list holding this many is cut on the next append

// text with A-Z in lower case.
std::string lowered(std::string_view text);

// True when path lies strictly inside folder.
inline bool isInside(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path[folder.size()] == '/' && path.starts_with(folder);
}

inline bool isSubfolderKind(StorageBucket bucket) {
    return std::find(kSubfolderKinds.begin(), kSubfolderKinds.end(), bucket) !=
           kSubfolderKinds.end();
}

// The enclosing folder of a folder, as far as the folder's own traits depend on it.
struct Enclosing {
    std::optional<StorageBucket> bucket;
    const std::string& group;
    bool insidePackage = false;
};

struct FolderTraits {
    std::optional<StorageBucket> bucket;
    std::optional<std::string> ownGroup; // unset: the enclosing folder's group
    bool listable = true;
    bool insidePackage = false;
};

// The traits of the folder at path named name; enclosing is null for the walk's root, whose
// bucket is forced when the caller knows it.
FolderTraits folderTraits(const Walker& walker, const Enclosing* enclosing, const std::string& path,
                          std::string_view name, std::optional<StorageBucket> forced);

// The files counted in a folder, and below it once its subfolders are added. Unlisted means not
// inside a folder already reported as a large folder.
struct FolderCounts {
    std::int64_t bytes = 0;
    std::int64_t fileCount = 0;
    std::int64_t smallBytes = 0;
    std::int64_t unlistedBytes = 0;
    std::int64_t unlistedSmallBytes = 0;
    std::int64_t unlistedSmallFiles = 0;

    void addFile(std::int64_t allocated) {
        bytes += allocated;
        unlistedBytes += allocated;
        ++fileCount;
        if (allocated < kLargeFile) {
            smallBytes += allocated;
            unlistedSmallBytes += allocated;
            ++unlistedSmallFiles;
        }
    }

    void add(const FolderCounts& inner) {
        bytes += inner.bytes;
        fileCount += inner.fileCount;
        smallBytes += inner.smallBytes;
        unlistedBytes += inner.unlistedBytes;
        unlistedSmallBytes += inner.unlistedSmallBytes;
        unlistedSmallFiles += inner.unlistedSmallFiles;
    }

    bool isLargeFolder(bool listable) const {
        return listable && unlistedSmallFiles >= kLargeFolderFiles &&
               unlistedSmallBytes >= kLargeFolderSmallBytes &&
               2 * unlistedSmallBytes >= unlistedBytes;
    }

    // Once reported, a folder's small files no longer count for the folders around it.
    void markListed() {
        unlistedBytes = 0;
        unlistedSmallBytes = 0;
        unlistedSmallFiles = 0;
    }
};

// A file's bucket in a folder of the given bucket (none when undecided).
StorageBucket fileBucket(std::optional<StorageBucket> folderBucket,
                         std::optional<StorageBucket> forced, std::string_view name,
                         bool rootInLibrary);

} // namespace tarvik::services::StorageAnalyzer::rules
