/*
 * Builds the xcode category in three steps. LocationScanner measures the known Xcode locations,
 * XcodeArchives relabels the archive rows among them, and every other copy of Xcode in the first
 * applications folder is then added as a trash row. The copy xcode-select names is looked up first
 * and compared by real path, so it isn't offered. If xcode-select couldn't start for want of
 * resources, the category returns no rows and a not-scanned note instead. Copies are measured two
 * at a time, running ones are locked, and all rows are sorted by size at the end.
 */
#include "scanners/developer/XcodeScanner.h"

#include "model/Concurrency.h"
#include "model/FileInfo.h"
#include "model/FileSizer.h"
#include "model/FileTarget.h"
#include "model/NotScanned.h"
#include "model/ProcessRunner.h"
#include "model/PropertyList.h"
#include "model/Text.h"
#include "model/Whitespace.h"
#include "platform/PathText.h"
#include "platform/Timestamps.h"
#include "scanners/RowOrder.h"
#include "scanners/developer/DeveloperTools.h"
#include "scanners/developer/KnownLocations.h"
#include "scanners/developer/LocationScanner.h"
#include "scanners/developer/XcodeArchives.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <set>

#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

using model::CleanupItem;

constexpr std::chrono::seconds kSelectTimeout{10};
constexpr std::string_view kXcodeIdentifier = "com.apple.dt.Xcode";

// Gives the real path with links and relative parts resolved. An empty path or any realpath
// failure, such as a missing file, gives nothing.
std::optional<std::string> resolved(const std::string& path) {
    char buffer[PATH_MAX];
    if (path.empty() || ::realpath(path.c_str(), buffer) == nullptr) {
        return std::nullopt;
    }
    return std::string(buffer);
}

using platform::lastComponent;

// Removes every ".app" in the name, not just the suffix: "Xcode-beta.app" gives "Xcode-beta", and
// "Xcode.app 2.app" gives "Xcode 2". Searching again from found works because the erase pulls the
// following text into that place.
std::string withoutApp(std::string name) {
    for (std::size_t found = name.find(".app"); found != std::string::npos;
         found = name.find(".app", found)) {
        name.erase(found, 4);
    }
    return name;
}

// A copy of Xcode found in the applications folder, with its marketing version.
struct Copy {
    std::string path;
    std::optional<std::string> version;
};

// The bundles named "Xcode*.app" directly in folder that are Xcode itself (by identifier), not
// links, and not the selected copy.
std::vector<Copy> candidates(const std::string& folder,
                             const std::optional<std::string>& selectedResolved) {
    std::vector<Copy> copies;
    for (const std::string& name : model::FileInfo::children(folder)) {
        if (!name.starts_with("Xcode") || !name.ends_with(".app")) {
            continue;
        }
        const std::string path = folder + "/" + name;
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            continue;
        }
        // Compares real paths, so another name for the selected bundle is skipped too. When both
        // sides are nothing (selected unknown and this path unresolvable), the bundle is skipped
        // as well.
        if (resolved(path) == selectedResolved) {
            continue;
        }
        const auto info = model::PropertyList::read(path + "/Contents/Info.plist");
        if (!info || info->stringAt("CFBundleIdentifier") != kXcodeIdentifier) {
            continue;
        }
        copies.push_back({path, info->stringAt("CFBundleShortVersionString")});
    }
    return copies;
}

// Collects the real paths of the running apps' bundles, so they compare with each copy's real
// path. With no runningApps in the context, the set is empty and no copy is locked.
std::set<std::string> runningBundles(const model::ScanContext& context) {
    std::set<std::string> running;
    if (!context.runningApps) {
        return running;
    }
    for (const platform::RunningApp& app : context.runningApps->list()) {
        if (auto path = resolved(app.bundlePath)) {
            running.insert(std::move(*path));
        }
    }
    return running;
}

std::optional<CleanupItem> copyItem(const Copy& copy, const model::ScanContext& context,
                                    const std::optional<std::string>& selected,
                                    const std::set<std::string>& running, std::stop_token stop) {
    const model::FileSizer::Measurement measured =
        model::FileSizer::measure(copy.path, context.progress.get(), std::move(stop));
    // A copy whose size can't be read, or whose identity can't be taken for the trash target,
    // gives nothing, and scan adds no row for it.
    if (!measured.readable) {
        return std::nullopt;
    }
    auto target = model::FileTarget::identity(copy.path);
    if (!target) {
        return std::nullopt;
    }
    const std::string name = withoutApp(lastComponent(copy.path));
    CleanupItem item;
    item.id = copy.path;
    item.category = model::CategoryID::xcode;
    // Gives a title such as "Xcode-beta 16.0" from the bundle name and its marketing version, or
    // just the name when Info.plist has no version.
    item.title = copy.version ? name + " " + *copy.version : name;
    item.badge =
        model::Text::localized("Xcode app", "Badge of another copy of Xcode in /Applications");
    item.detail = selected
                      ? model::Text::localized(
                            "Another copy of Xcode; the one selected for builds is %@",
                            "Detail of another Xcode copy; %@ is the selected Xcode's name like "
                            "Xcode.app",
                            {lastComponent(*selected)})
                      : model::Text::localized(
                            "Another copy of Xcode; the one selected for builds is not this one",
                            "Detail of another Xcode copy when the selected Xcode is unknown");
    item.size = measured.allocated;
    item.removal = model::TrashRemoval{{std::move(*target)}};
    // The copy is resolved again here, so a running app whose bundle path is another name for this
    // copy still matches.
    if (const auto real = resolved(copy.path); real && running.contains(*real)) {
        item.lockedReason = model::Text::localized("Running. Quit it to remove it.",
                                                   "Why a running app can't be selected");
    }
    struct stat status {};
    if (::lstat(copy.path.c_str(), &status) == 0) {
        // The date is the bundle's own modification time from lstat; it stays unset when lstat
        // fails.
        item.date = platform::saturatingDate(status.st_mtim);
    }
    return item;
}

} // namespace

std::optional<std::string> XcodeScanner::selectedXcode(const platform::ToolPaths& tools,
                                                       std::stop_token stop, bool* wasShort) {
    // Runs "xcode-select -p" with the 10 second timeout. wasShort is set from the result before
    // any other check, so it is reported even when the run failed.
    const auto result = model::ProcessRunner::run(toolPath(tools, "xcode-select"), {"-p"},
                                                  kSelectTimeout, {}, std::move(stop));
    if (wasShort != nullptr) {
        *wasShort = model::ProcessRunner::isShortage(result);
    }
    const auto* output = std::get_if<model::ProcessRunner::Output>(&result);
    if (output == nullptr || output->status != 0 || output->timedOut) {
        return std::nullopt;
    }
    // Output such as "/Applications/Xcode.app/Contents/Developer" is cut after the first ".app" to
    // give "/Applications/Xcode.app". A folder without ".app/", such as a command-line-tools
    // folder, gives nothing.
    const std::string folder = model::Whitespace::trimmed(output->output);
    const std::size_t found = folder.find(".app/");
    if (found == std::string::npos) {
        return std::nullopt;
    }
    return folder.substr(0, found) + ".app";
}

model::ScanResults XcodeScanner::scan(const model::ScanContext& context,
                                      std::stop_token stop) const {
    model::ScanResults located =
        LocationScanner(model::CategoryID::xcode, KnownLocations::xcode()).scan(context, stop);
    // The LocationScanner output for xcode is kept and only its items are replaced, so its notes
    // and summary pass through.
    model::ScanOutput output = std::move(located[model::CategoryID::xcode]);
    std::vector<CleanupItem> items = XcodeArchives::label(std::move(output.items));

    bool wasShort = false;
    const std::optional<std::string> selected = selectedXcode(context.tools, stop, &wasShort);
    if (wasShort) {
        // Without xcode-select's answer the selected copy would be offered as another one.
        return {{model::CategoryID::xcode, {{}, {model::notScannedNote()}, std::nullopt}}};
    }
    const std::optional<std::string> selectedResolved =
        selected ? resolved(*selected) : std::nullopt;
    const std::set<std::string> running = runningBundles(context);
    const auto& folders = context.systemPaths.get(platform::SystemPaths::kApplications);
    // Only the first applications folder is searched; with none listed, no copy is added.
    const std::vector<Copy> copies =
        folders.empty() ? std::vector<Copy>{} : candidates(folders.front(), selectedResolved);
    // Two copies are measured at once, and a copy that gave nothing adds no row.
    for (auto& copy : model::Concurrency::map(copies, 2, stop, [&](const Copy& copy) {
             return copyItem(copy, context, selected, running, stop);
         })) {
        if (copy) {
            items.push_back(std::move(*copy));
        }
    }
    sortBySize(items);
    output.items = std::move(items);
    return {{model::CategoryID::xcode, std::move(output)}};
}

} // namespace tarvik::scanners
