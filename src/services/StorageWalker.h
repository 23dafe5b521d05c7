#pragma once
// One walk of the storage analysis: the allocated bytes of one tree (or one file) by kind of
// storage, grouped by folder, with the folders that are big because of many small files; and
// the tables that decide which kind a folder or a file is.

#include "model/ScanProgress.h"
#include "services/StorageBucket.h"
#include "services/StorageReport.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvik::services::StorageAnalyzer {

// The buckets whose group folders keep sums per subfolder.
inline constexpr std::array<StorageBucket, 5> kSubfolderKinds = {
    StorageBucket::photos, StorageBucket::videos, StorageBucket::music, StorageBucket::documents,
    StorageBucket::archives};

// A file's identity on this machine (the full device number, so two disks never collide).
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileKey&, const FileKey&) = default;
};

struct FileKeyHash {
    std::size_t operator()(const FileKey& key) const noexcept {
        return static_cast<std::size_t>((key.device * 0x9e3779b97f4a7c15ULL) ^ key.inode);
    }
};

struct LinkedFile {
    StorageBucket bucket = StorageBucket::other;
    std::int64_t bytes = 0;
    friend bool operator==(const LinkedFile&, const LinkedFile&) = default;
};

// What one walk counted.
struct Partial {
    std::unordered_map<StorageBucket, std::int64_t> totals;
    std::unordered_map<StorageBucket, std::unordered_map<std::string, StorageReport::FolderUsage>>
        folders;
    // Every file with two or more links that this walk counted, for the merge across walks.
    std::unordered_map<FileKey, LinkedFile, FileKeyHash> links;
    std::vector<StorageReport::LargeFolder> largeFolders; // in the order the walk finished them
    // Folders the walk had no descriptor for, even after waiting: what they hold isn't counted.
    std::int64_t foldersLeftOut = 0;
};

class Walker {
public:
    // home: the user's home folder, no trailing "/". progress receives the entry count in
    // batches and may be shared with other walkers. threads: at most this many threads per walk
    // (0: as many as the machine has cores, at most 8).
    Walker(std::string home, model::ScanProgress& progress, std::size_t threads = 0);

    const std::string& home() const { return m_home; }

    // Walks the tree at path (absolute, no trailing "/") without following links (the root
    // included) or entering other disks; forced is the root's bucket when the caller knows it.
    // A root that can't be opened, or is a link, gives an empty result; unreadable folders are
    // passed over. A large tree is walked on several threads, with the result a walk on one
    // thread in the file system's listing order gives. A stop, seen once 4,096 entries were
    // counted and then after each folder, ends the walk with what it counted, without large
    // folders (a folder cut short can't be judged).
    Partial walk(const std::string& path, std::optional<StorageBucket> forced,
                 std::stop_token stop = {}) const;

    // The same walk on the calling thread only; a stop is seen every 4,096 entries and keeps the
    // large folders that were finished.
    Partial walkOnOneThread(const std::string& path, std::optional<StorageBucket> forced,
                            std::stop_token stop = {}) const;

    // The folder a file is grouped under while no bucket decides: at most three levels below
    // the home folder; outside it the path itself.
    std::string groupFolder(const std::string& path) const;

    // The bucket a folder takes by its name or place, if any. parent is path without its last
    // component.
    std::optional<StorageBucket> forcedBucket(std::string_view path, std::string_view name,
                                              std::string_view parent) const;

    // The bucket of the few folders of the Library known by their full path (device backups,
    // Docker's and Mail's containers); they take it even inside a folder that has a bucket.
    std::optional<StorageBucket> bucketOfPlace(std::string_view path) const;

    // The bucket a file falls into by its extension (case ignored); other when none fits.
    static StorageBucket bucketForFileNamed(std::string_view name);

private:
    std::string m_home;
    std::string m_library; // home + "/Library"
    model::ScanProgress& m_progress;
    std::size_t m_threads = 0;
};

} // namespace tarvik::services::StorageAnalyzer
