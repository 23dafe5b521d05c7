#pragma once
// The texts of the storage screens that depend on data: the folder and file counts, the names
// of folders relative to the folder shown, and the breadcrumb's steps.

#include "services/StorageBucket.h"
#include "services/StorageReport.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

// A bucket keeps at most this many folder records; from here on the count reads "200+".
inline constexpr std::int64_t kFolderRecordLimit = 200;
// Files under this size are counted in totals only, never listed.
inline constexpr std::int64_t kLargeFileBytes = 1'000'000;

// "%lld folders" below 200, "200+ folders" from 200 on.
QString folderCount(std::int64_t count);
// "%lld files".
QString fileCount(std::int64_t count);

// The last component of path, a trailing "/" ignored.
std::string lastComponent(const std::string& path);
// path without its last component ("/" for a folder at the root).
std::string parentFolder(const std::string& path);

// path after "base/" when it lies below base; otherwise path in the "~" form.
QString relativeTitle(const app::AppModel& model, const std::string& path, const std::string& base);

// One step of the storage screen's breadcrumb. A step with a target is a button that goes
// back to that level; the last step is plain text.
struct Crumb {
    enum class Target { none, all, bucket, folder };
    QString title;
    Target target = Target::none;
    friend bool operator==(const Crumb&, const Crumb&) = default;
};

// The steps for the drill-down state; empty at the top level.
std::vector<Crumb> breadcrumb(const app::AppModel& model,
                              std::optional<services::StorageBucket> bucket,
                              const services::StorageReport::FolderUsage* folder,
                              const std::optional<std::string>& subpath);

// What the files list shows for folder with subpath open.
struct FolderLevel {
    std::string path;       // the subfolder when open, else the folder
    std::int64_t bytes = 0; // the subfolder's totals when it has a record, else the folder's
    std::int64_t files = 0;
    std::vector<services::StorageReport::Child> subfolders;  // largest first
    std::vector<services::StorageReport::FileUsage> largest; // recorded files below path
};
FolderLevel folderLevel(const services::StorageReport::FolderUsage& folder,
                        const std::optional<std::string>& subpath);

} // namespace tarvik::views
