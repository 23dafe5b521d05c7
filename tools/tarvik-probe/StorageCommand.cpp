/*
 * Checks the home folder, then builds the tool paths and system places as a scan would, with the
 * command-line overrides applied, and runs the storage analyzer over the home folder and the
 * applications folders. The report it returns becomes a single JSON object on one line. reportJson
 * converts the totals, the large folders and each bucket's folder usages, handing each folder to
 * folderJson, and key gives each bucket's raw value as its JSON key.
 */
#include "StorageCommand.h"

#include "ItemJson.h"

#include "model/SystemAccess.h"
#include "platform/Home.h"
#include "services/StorageAnalyzer.h"

#include <algorithm>

namespace tarvik::probe {

namespace {

using services::StorageReport;

// The bucket's raw value names it in both "totals" and "folders", so the same bucket has the same
// key in both.
std::string key(services::StorageBucket bucket) {
    return std::string(services::rawValue(bucket));
}

// One folder's usage: its own counts, the files listed in the report's order, and the subfolders
// as path, bytes and file count.
Json folderJson(const StorageReport::FolderUsage& usage) {
    Json files = Json::array();
    for (const auto& file : usage.files) {
        files.push_back(Json{{"path", file.path}, {"bytes", file.bytes}});
    }
    // Copying the subfolders out and sorting them by path makes them print in one order by path,
    // whatever order the report's container gives them in.
    std::vector<std::pair<std::string, StorageReport::SubfolderUsage>> sorted(
        usage.subfolders.begin(), usage.subfolders.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    Json subfolders = Json::array();
    for (const auto& [path, subfolder] : sorted) {
        subfolders.push_back(
            Json{{"path", path}, {"bytes", subfolder.bytes}, {"fileCount", subfolder.fileCount}});
    }
    return Json{{"path", usage.path},
                {"bytes", usage.bytes},
                {"fileCount", usage.fileCount},
                {"files", std::move(files)},
                {"subfolders", std::move(subfolders)}};
}

Json reportJson(const StorageReport& report) {
    Json totals = Json::object();
    for (const auto& [bucket, bytes] : report.totals) {
        totals[key(bucket)] = bytes;
    }
    Json largeFolders = Json::array();
    for (const auto& folder : report.largeFolders) {
        // A folder with no kind gets "kind": null rather than dropping the key, so every entry has
        // the same keys.
        largeFolders.push_back(Json{{"path", folder.path},
                                    {"bytes", folder.bytes},
                                    {"fileCount", folder.fileCount},
                                    {"smallBytes", folder.smallBytes},
                                    {"kind", folder.kind ? Json(key(*folder.kind)) : Json()}});
    }
    Json folders = Json::object();
    for (const auto& [bucket, usages] : report.folders) {
        Json list = Json::array();
        for (const auto& usage : usages) {
            list.push_back(folderJson(usage));
        }
        folders[key(bucket)] = std::move(list);
    }
    Json json = Json::object();
    json["totals"] = std::move(totals);
    json["diskUsed"] = report.diskUsed;
    // Unlike the other fields, this one is computed by the report, not stored in it.
    json["measured"] = report.measured();
    json["measuredWithFullDiskAccess"] = report.measuredWithFullDiskAccess;
    json["notes"] = report.notes;
    json["largeFolders"] = std::move(largeFolders);
    json["folders"] = std::move(folders);
    return json;
}

} // namespace

// Exits with 2 and writes nothing to out when the home folder fails validation; otherwise it
// always returns 0 after the one line.
int runStorage(const ProbeOptions& options, std::ostream& out, std::ostream& err) {
    const std::string home = platform::validatedHome(*options.home);
    if (home.empty()) {
        err << "tarvik-probe: can't use \"" << *options.home << "\" as the home folder\n";
        return 2;
    }
    platform::ToolPaths tools = platform::ToolPaths::standard();
    platform::SystemPaths places = platform::SystemPaths::standard(home);
    applyOverrides(options, tools, places);

    services::StorageAnalyzer::Request request;
    request.home = home;
    // The --full-disk-access flag, when given, wins over the file test the application makes on
    // the home folder.
    request.fullDiskAccess =
        options.fullDiskAccess.value_or(model::SystemAccess::hasFullDiskAccess(home));
    request.applicationFolders = services::StorageAnalyzer::applicationFolders(places, home);
    model::ScanProgress progress;
    out << line(reportJson(services::StorageAnalyzer::analyze(request, progress))) << '\n';
    return 0;
}

} // namespace tarvik::probe
