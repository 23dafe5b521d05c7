/*
 * Turns report data into the storage screens' texts and into the contents of one drill-down level.
 * The path helpers treat paths as '/'-separated strings and never touch the file system.
 * breadcrumb and folderLevel take the drill-down state the storage view keeps (bucket, folder,
 * subpath) and derive the steps and the listed items from it.
 */
#include "views/storage/StorageTexts.h"

#include "app/AppModel.h"
#include "views/look/Texts.h"

namespace tarvik::views {
namespace {

// Strips every trailing '/' but never the last character, so "/" stays "/" and "/a//" becomes
// "/a".
std::string withoutTrailingSlash(const std::string& path) {
    std::string result = path;
    while (result.size() > 1 && result.back() == '/') {
        result.pop_back();
    }
    return result;
}

// True only for a strict descendant: base must be a prefix followed directly by '/' and at least
// one more character. "/a/bc" is not below "/a/b" because 'c' follows the prefix, and "/a/b" is
// not below itself.
bool liesBelow(const std::string& path, const std::string& base) {
    return path.size() > base.size() + 1 && path.compare(0, base.size(), base) == 0 &&
           path[base.size()] == '/';
}

} // namespace

// Folder records stop at the limit, so from 200 on the exact count is unknown and a fixed text
// replaces it.
QString folderCount(std::int64_t count) {
    if (count >= kFolderRecordLimit) {
        return text("200+ folders",
                    "Storage screens: detail of a folder with more than 200 subfolders");
    }
    return countText("%lld folders", "%lld folder",
                     "Storage screens: detail of a folder; %lld is the number of its subfolders",
                     count);
}

QString fileCount(std::int64_t count) {
    return countText("%lld files", "%lld file",
                     "Storage screens: detail of a folder; %lld is the number of files in it",
                     count);
}

// "/a/b/" gives "b", "/" gives "/", and a path with no slash, such as "name", comes back
// unchanged.
std::string lastComponent(const std::string& path) {
    const std::string trimmed = withoutTrailingSlash(path);
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos || trimmed == "/") {
        return trimmed;
    }
    return trimmed.substr(slash + 1);
}

// "/a/b" gives "/a", "/a" gives "/" because the only slash is at 0, and "name" gives an empty
// string.
std::string parentFolder(const std::string& path) {
    const std::string trimmed = withoutTrailingSlash(path);
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return slash == 0 ? std::string("/") : trimmed.substr(0, slash);
}

// With base "/x", "/x/y/z" gives "y/z"; any other path falls back to the home-relative form.
QString relativeTitle(const app::AppModel& model, const std::string& path,
                      const std::string& base) {
    if (liesBelow(path, base)) {
        return qs(path.substr(base.size() + 1));
    }
    return homePath(model, path);
}

// Each deeper level adds a step: bucket, folder and subpath together give four, namely All, the
// bucket, the folder and the subpath relative to the folder. Only the last step has no target, so
// it is plain text.
std::vector<Crumb> breadcrumb(const app::AppModel& model,
                              std::optional<services::StorageBucket> bucket,
                              const services::StorageReport::FolderUsage* folder,
                              const std::optional<std::string>& subpath) {
    if (!bucket) {
        return {};
    }
    std::vector<Crumb> steps{
        {text("All",
              "Storage screen: first step of the path above the list, back to all kinds of data"),
         Crumb::Target::all}};
    const QString bucketTitle = qs(services::title(*bucket));
    if (!folder) {
        steps.push_back({bucketTitle, Crumb::Target::none});
        return steps;
    }
    steps.push_back({bucketTitle, Crumb::Target::bucket});
    const QString folderTitle = homePath(model, folder->path);
    if (!subpath) {
        steps.push_back({folderTitle, Crumb::Target::none});
        return steps;
    }
    steps.push_back({folderTitle, Crumb::Target::folder});
    steps.push_back({relativeTitle(model, *subpath, folder->path), Crumb::Target::none});
    return steps;
}

// Totals start as the folder's and are replaced by the subpath's record when it has one; a subpath
// without a record keeps the folder's totals. largest takes every recorded file lying below the
// level at any depth, in the order of folder.files.
FolderLevel folderLevel(const services::StorageReport::FolderUsage& folder,
                        const std::optional<std::string>& subpath) {
    FolderLevel level;
    level.path = subpath.value_or(folder.path);
    level.bytes = folder.bytes;
    level.files = folder.fileCount;
    if (subpath) {
        if (const auto record = folder.subfolders.find(*subpath);
            record != folder.subfolders.end()) {
            level.bytes = record->second.bytes;
            level.files = record->second.fileCount;
        }
    }
    level.subfolders = folder.children(level.path);
    for (const auto& file : folder.files) {
        if (liesBelow(file.path, level.path)) {
            level.largest.push_back(file);
        }
    }
    return level;
}

} // namespace tarvik::views
