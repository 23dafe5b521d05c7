#pragma once
// The storage analysis: the home folder (each of its entries, and each entry of its folder
// "Library" where it has one, a walk of its own) and the applications folders, six walks at a
// time, merged into one report.

#include "model/DiskSpace.h"
#include "model/ScanProgress.h"
#include "platform/SystemPaths.h"
#include "services/StorageReport.h"
#include "services/StorageWalker.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::services::StorageAnalyzer {

inline constexpr std::int64_t kWalksAtOnce = 6;

struct Request {
    std::string home; // no trailing "/"
    bool fullDiskAccess = true;
    // Walked as applications, in order, before the home folder's entries.
    std::vector<std::string> applicationFolders;
    // The home disk's figures; unset: measured on the disk that holds home.
    std::function<std::optional<model::DiskSpace>()> diskSpace;
};

struct WalkRoot {
    std::string path;
    std::optional<StorageBucket> forced;
    friend bool operator==(const WalkRoot&, const WalkRoot&) = default;
};

// The applications folders of places that lie outside home (those inside are walked as part of
// the home folder), without repeats.
std::vector<std::string> applicationFolders(const platform::SystemPaths& places,
                                            const std::string& home);

// The walks of one analysis, in order.
std::vector<WalkRoot> walkList(const Request& request);

// Never fails. A stop ends every walk at its next check and skips walks not yet started; the
// report of what was counted is still built and returned. Folders left out for want of
// descriptors are counted in a note.
StorageReport analyze(const Request& request, model::ScanProgress& progress,
                      std::stop_token stop = {});

// The walks' results, in walk-list order, as one report (without the disk figures, the notes
// and the date).
StorageReport merge(std::vector<Partial> partials);

// The note of an analysis without Full Disk Access.
std::string noFullDiskAccessNote();

// The note of an analysis whose walks left count folders out (no descriptor could be had for
// them): its sums are short of the whole.
std::string foldersLeftOutNote(std::int64_t count);

} // namespace tarvik::services::StorageAnalyzer
