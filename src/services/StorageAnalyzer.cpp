/*
 * Builds the list of walks for one storage analysis, runs them at most kWalksAtOnce at a time and
 * folds their partial results into one StorageReport. walkList puts the applications folders
 * first, forced into the apps bucket, then each entry of the home but "Library", then each entry
 * of "Library", passing over entries on another disk or under a mount and, without Full Disk
 * Access, the protected Library folders. merge adds bucket totals with saturation, joins the group
 * folders of one bucket and path, takes back the bytes of linked files already counted by an
 * earlier walk, and cuts each list to its limit. analyze then adds the disk figures, the notes and
 * the date.
 */
#include "services/StorageAnalyzer.h"

#include "model/Concurrency.h"
#include "model/FileInfo.h"
#include "model/Text.h"
#include "platform/FolderIdentity.h"
#include "scanners/developer/ProjectScanner.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvik::services::StorageAnalyzer {

namespace {

// Each group keeps at most this many files after every merge, the largest.
constexpr std::size_t kFilesPerGroup = 30;
// After sorting, each bucket's group list is cut to this many.
constexpr std::size_t kGroupsPerBucket = 200;
// The merged large-folder list is cut to this many, the largest.
constexpr std::size_t kLargeFolders = 100;

// Folders of the home's "Library" (where it has one) left alone when the access probe says the
// protected folders can't be read.
constexpr std::array<std::string_view, 5> kProtectedLibraryFolders = {
    "Containers", "Group Containers", "Mail", "Messages", "Safari"};

// Largest first; used with stable sorts, so files of equal size keep the order they were joined
// in.
bool largerFile(const StorageReport::FileUsage& a, const StorageReport::FileUsage& b) {
    return a.bytes > b.bytes;
}

// Folds one walk's usage of a group into the merged one. Both file lists are joined, sorted again
// and cut to kFilesPerGroup, and since the files already held come first, they stay ahead of
// newcomers of equal size.
void mergeUsage(StorageReport::FolderUsage& into, StorageReport::FolderUsage&& usage) {
    into.bytes = saturatingAdd(into.bytes, usage.bytes);
    into.fileCount += usage.fileCount;
    for (auto& [path, subfolder] : usage.subfolders) {
        // A subfolder key not held yet is copied in whole; one already held has its bytes and file
        // count added.
        auto [found, inserted] = into.subfolders.try_emplace(path, subfolder);
        if (!inserted) {
            found->second.bytes = saturatingAdd(found->second.bytes, subfolder.bytes);
            found->second.fileCount += subfolder.fileCount;
        }
    }
    into.files.insert(into.files.end(), std::make_move_iterator(usage.files.begin()),
                      std::make_move_iterator(usage.files.end()));
    std::stable_sort(into.files.begin(), into.files.end(), largerFile);
    if (into.files.size() > kFilesPerGroup) {
        into.files.resize(kFilesPerGroup);
    }
}

// A folder of the home on another disk, or one where something is mounted (a bind mount too):
// one walk of the whole home wouldn't enter it, so neither do the walks of its parts.
bool isOtherDisk(const std::string& path, const struct stat& home) {
    // lstat does not follow links, so a link to a folder on another disk is not taken for one; a
    // path that can't be read gives false and stays in the walk list. Example: home on device 1
    // and an entry on device 2 gives true, as does an entry on device 1 that is a mount root.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           (status.st_dev != home.st_dev || platform::isMountRootAt(AT_FDCWD, path.c_str()));
}

} // namespace

// The test uses home + "/", so with home "/Users/a" the folder "/Users/a/Applications" lies inside
// it but "/Users/ab/Applications" does not; a repeated folder is kept once, where it first
// appears.
std::vector<std::string> applicationFolders(const platform::SystemPaths& places,
                                            const std::string& home) {
    std::vector<std::string> folders;
    for (const std::string& folder : places.get(platform::SystemPaths::kApplications)) {
        const bool inHome = folder == home || folder.starts_with(home + "/");
        if (!inHome && std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    return folders;
}

std::vector<WalkRoot> walkList(const Request& request) {
    std::vector<WalkRoot> walks;
    for (const std::string& folder : request.applicationFolders) {
        walks.push_back({folder, StorageBucket::apps});
    }
    // The home as its path leads (a home that is a link leads to another folder).
    struct stat home {};
    if (::stat(request.home.c_str(), &home) != 0) {
        return walks; // nothing of it can be listed either
    }
    for (const std::string& name : model::FileInfo::children(request.home)) {
        if (name != "Library" && !isOtherDisk(request.home + "/" + name, home)) {
            walks.push_back({request.home + "/" + name, std::nullopt});
        }
    }
    const std::string library = request.home + "/Library";
    for (const std::string& name : model::FileInfo::children(library)) {
        const bool isProtected =
            std::find(kProtectedLibraryFolders.begin(), kProtectedLibraryFolders.end(), name) !=
            kProtectedLibraryFolders.end();
        // With Full Disk Access every Library entry is walked; without it, the five protected
        // names are passed over and their bytes go into no bucket.
        if ((request.fullDiskAccess || !isProtected) && !isOtherDisk(library + "/" + name, home)) {
            walks.push_back({library + "/" + name, std::nullopt});
        }
    }
    return walks;
}

StorageReport merge(std::vector<Partial> partials) {
    StorageReport report;
    std::unordered_map<StorageBucket, std::unordered_map<std::string, StorageReport::FolderUsage>>
        working;
    // File keys of links seen so far, over all partials, in walk-list order.
    std::unordered_set<FileKey, FileKeyHash> counted;
    for (Partial& partial : partials) {
        report.largeFolders.insert(report.largeFolders.end(), partial.largeFolders.begin(),
                                   partial.largeFolders.end());
        for (const auto& [bucket, bytes] : partial.totals) {
            report.totals[bucket] = saturatingAdd(report.totals[bucket], bytes);
        }
        for (auto& [bucket, usages] : partial.folders) {
            auto& table = working[bucket];
            for (auto& [group, usage] : usages) {
                // try_emplace makes an empty usage for a new group, so its path is set just then.
                auto [found, inserted] = table.try_emplace(group);
                if (inserted) {
                    found->second.path = group;
                }
                mergeUsage(found->second, std::move(usage));
            }
        }
        // A file linked into two walks counts once, in the first walk's bucket.
        for (const auto& [key, linked] : partial.links) {
            // An insertion that fails means an earlier walk, or an earlier link of this one, has
            // counted the file; its bytes come off this bucket's total.
            if (!counted.insert(key).second) {
                report.totals[linked.bucket] =
                    saturatingAdd(report.totals[linked.bucket], -linked.bytes);
            }
        }
    }
    // The groups leave the hash table, whose order isn't fixed, before they are sorted and cut.
    for (auto& [bucket, table] : working) {
        std::vector<StorageReport::FolderUsage>& usages = report.folders[bucket];
        usages.reserve(table.size());
        for (auto& [group, usage] : table) {
            usages.push_back(std::move(usage));
        }
        // Equal sizes by path, so that the cut is the same from run to run.
        std::sort(usages.begin(), usages.end(), [](const auto& a, const auto& b) {
            return a.bytes != b.bytes ? a.bytes > b.bytes : a.path < b.path;
        });
        if (usages.size() > kGroupsPerBucket) {
            usages.resize(kGroupsPerBucket);
        }
    }
    // Stable, so large folders of equal size stay in walk-list order.
    std::stable_sort(report.largeFolders.begin(), report.largeFolders.end(),
                     [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
    if (report.largeFolders.size() > kLargeFolders) {
        report.largeFolders.resize(kLargeFolders);
    }
    return report;
}

std::string noFullDiskAccessNote() {
    return model::Text::localized(
        "Without Full Disk Access, app containers, Mail, Messages and Safari data aren't "
        "measured and fall under System Data.",
        "Note above the storage analysis when it ran without Full Disk Access");
}

std::string foldersLeftOutNote(std::int64_t count) {
    return scanners::ProjectScanner::foldersLeftOutNote(count);
}

// Each walk gets its own Walker, all sharing progress; partials come back in walk-list order,
// which merge needs for its link counting.
StorageReport analyze(const Request& request, model::ScanProgress& progress, std::stop_token stop) {
    const std::vector<WalkRoot> walks = walkList(request);
    std::vector<Partial> partials =
        model::Concurrency::map(walks, kWalksAtOnce, stop, [&](const WalkRoot& root) {
            return Walker(request.home, progress).walk(root.path, root.forced, stop);
        });
    // Summed before merge takes the partials, since the report has no field for it.
    std::int64_t foldersLeftOut = 0;
    for (const Partial& partial : partials) {
        foldersLeftOut += partial.foldersLeftOut;
    }
    StorageReport report = merge(std::move(partials));
    // A diskSpace callback in the request takes the place of measuring the disk that holds home.
    const std::optional<model::DiskSpace> disk =
        request.diskSpace ? request.diskSpace() : model::DiskSpace::of(request.home);
    if (disk) {
        // Held at 0: total 100 with 120 available gives 0, not -20.
        report.diskUsed = std::max<std::int64_t>(0, disk->total - disk->available);
    }
    if (!request.fullDiskAccess) {
        report.measuredWithFullDiskAccess = false;
        // Assigned rather than appended, so this note always comes before the left-out note.
        report.notes = {noFullDiskAccessNote()};
    }
    if (foldersLeftOut > 0) {
        // The sums are short: said, rather than shown as the whole.
        report.notes.push_back(foldersLeftOutNote(foldersLeftOut));
    }
    // Stamped once every walk and the merge are done.
    report.date = std::chrono::system_clock::now();
    return report;
}

} // namespace tarvik::services::StorageAnalyzer
