#pragma once
// The result of one storage analysis: allocated bytes (blocks × 512) per kind of storage, the
// folders that hold them, and the folders that are big because of many small files.

#include "services/StorageBucket.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvik::services {

struct BucketBytes {
    StorageBucket bucket = StorageBucket::other;
    std::int64_t bytes = 0;
    friend bool operator==(const BucketBytes&, const BucketBytes&) = default;
};

struct StorageReport {
    struct FileUsage {
        std::string path;
        std::int64_t bytes = 0;
        friend bool operator==(const FileUsage&, const FileUsage&) = default;
    };

    struct SubfolderUsage {
        std::int64_t bytes = 0;
        std::int64_t fileCount = 0;
        friend bool operator==(const SubfolderUsage&, const SubfolderUsage&) = default;
    };

    struct Child {
        std::string path;
        SubfolderUsage usage;
        friend bool operator==(const Child&, const Child&) = default;
    };

    // One group folder's share of one bucket.
    struct FolderUsage {
        std::string path;
        std::int64_t bytes = 0;
        std::vector<FileUsage> files; // each ≥ 1,000,000 bytes, largest first, at most 30
        std::int64_t fileCount = 0;
        // Folders strictly inside the group holding ≥ 1,000,000 bytes of this bucket; kept for
        // photos, videos, music, documents and archives only.
        std::unordered_map<std::string, SubfolderUsage> subfolders;
        friend bool operator==(const FolderUsage&, const FolderUsage&) = default;

        // The counted subfolders directly inside path, largest first (equal sizes by path).
        std::vector<Child> children(const std::string& folder) const;
        // The deepest folder reached from path by stepping into a single counted child that
        // holds all of the bytes.
        std::string collapsed(const std::string& folder) const;
    };

    struct LargeFolder {
        std::string path;
        std::int64_t bytes = 0;      // everything below the folder
        std::int64_t fileCount = 0;  // every file below it
        std::int64_t smallBytes = 0; // its files under 1,000,000 bytes each
        std::optional<StorageBucket> kind;
        friend bool operator==(const LargeFolder&, const LargeFolder&) = default;
    };

    std::chrono::system_clock::time_point date;
    std::map<StorageBucket, std::int64_t> totals;
    std::map<StorageBucket, std::vector<FolderUsage>> folders; // largest first, at most 200 each
    std::vector<LargeFolder> largeFolders;                     // largest first, at most 100
    std::int64_t diskUsed = 0; // the home disk's used bytes; 0 when unknown
    std::vector<std::string> notes;
    bool measuredWithFullDiskAccess = true;

    friend bool operator==(const StorageReport&, const StorageReport&) = default;

    // The sum of totals.
    std::int64_t measured() const;
    // The buckets whose total is above 0, largest first; equal totals in declaration order.
    std::vector<BucketBytes> sortedBuckets() const;
};

// a + b, held at the limits of int64_t instead of overflowing.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);

} // namespace tarvik::services
