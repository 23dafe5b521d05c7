/*
 * Collects the app-caches category from two sources. Folder candidates are each unclaimed folder
 * in ~/Library/Caches, Mail's attachment copies and, only with full disk access, the Caches
 * folders inside app containers and group containers; LocationScanner::measure turns these into
 * rows. Separately, each folder in ~/Library/Application Support is searched for the web cache
 * folders WebCache offers. The folders found for one app are summed into a single row, which is
 * locked while an app of that name runs. Both row sets are merged and sorted by size.
 */
#include "scanners/everyday/AppCachesScanner.h"

#include "model/Concurrency.h"
#include "model/FileInfo.h"
#include "model/FileSizer.h"
#include "model/FileTarget.h"
#include "model/PathDisplay.h"
#include "model/Text.h"
#include "scanners/KnownFolder.h"
#include "scanners/RowOrder.h"
#include "scanners/developer/AgentsScanner.h"
#include "scanners/developer/AppNames.h"
#include "scanners/developer/InstalledApps.h"
#include "scanners/developer/KnownLocations.h"
#include "scanners/everyday/ContainerOwners.h"
#include "scanners/everyday/UnicodeCharacters.h"
#include "scanners/everyday/WebCache.h"

#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

// This platform has no main bundle, so no folder is the application's own.
const std::string kOwnIdentifier;

using model::FileInfo::isFolder;

// base + "/" + relative is a folder reached without passing through a symbolic link below base,
// so that a row never measures or removes something elsewhere.
bool isFolderBelow(const std::string& base, const std::string& relative) {
    // Checks each prefix in turn: for base B and relative "x/Data/Library/Caches", it tests B/x,
    // B/x/Data, B/x/Data/Library and then the Caches folder. The first prefix that isn't a folder
    // ends the walk with false. An empty relative tests nothing and gives true.
    std::string path = base;
    std::size_t start = 0;
    while (start < relative.size()) {
        const auto slash = relative.find('/', start);
        const auto end = slash == std::string::npos ? relative.size() : slash;
        path.append("/").append(relative, start, end - start);
        if (!isFolder(path)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Candidates of the folders directly in Library/Caches that no other table claims.
void addLibraryCaches(const model::ScanContext& context, const InstalledApps& apps,
                      std::vector<LocationScanner::Candidate>& candidates) {
    const std::string caches = context.home + "/Library/Caches";
    // The whole Caches folder is skipped unless isKnownFolder accepts it for this home.
    if (!isKnownFolder(context.home, caches)) {
        return;
    }
    const auto& claimed = KnownLocations::claimedCacheFolders();
    for (const std::string& name : model::FileInfo::children(caches)) {
        // Skips hidden entries, names listed in claimedCacheFolders so a claimed folder isn't
        // listed here too, and folders KnownLocations treats as sync service data.
        if (name.starts_with('.') || claimed.contains(name) || name == kOwnIdentifier ||
            KnownLocations::isSyncServiceData(caches + "/" + name, context.home)) {
            continue;
        }
        candidates.push_back(
            {{caches + "/" + name}, AppNames::name(name, apps), "~/Library/Caches/" + name});
    }
}

void addMailDownloads(const model::ScanContext& context,
                      std::vector<LocationScanner::Candidate>& candidates) {
    const std::string mail =
        context.home + "/Library/Containers/com.apple.mail/Data/Library/Mail Downloads";
    struct stat status {};
    // lstat only asks whether the entry exists. The known-folder check is made on its parent, the
    // container's Data/Library, not on Mail Downloads itself.
    if (::lstat(mail.c_str(), &status) == 0 &&
        isKnownFolder(context.home, mail.substr(0, mail.rfind('/')))) {
        candidates.push_back(
            {{mail},
             model::Text::localized("Mail attachment copies", "App Caches row title"),
             model::Text::localized("Opened attachments; the messages keep the originals",
                                    "Detail of the Mail attachment copies row")});
    }
}

// Holds one Application Support folder and the web cache folders found inside it, which together
// become one row.
struct WebCacheOwner {
    std::string name;
    std::vector<std::string> paths;
};

std::optional<model::CleanupItem> webCacheRow(const WebCacheOwner& owner,
                                              const std::string& support,
                                              const std::set<std::string>& running,
                                              const model::ScanContext& context,
                                              const InstalledApps& apps, std::stop_token stop) {
    // All cache folders of the owner are added up before the size check, so several small folders
    // can together pass isLargeEnough.
    std::int64_t size = 0;
    for (const std::string& path : owner.paths) {
        size += model::FileSizer::measure(path, context.progress.get(), stop).allocated;
    }
    const std::string title = AppNames::name(owner.name, apps);
    const std::string lowerTitle = UnicodeCharacters::lowercased(title);
    const std::string lowerName = UnicodeCharacters::lowercased(owner.name);
    model::TrashRemoval removal;
    for (const std::string& path : owner.paths) {
        if (auto target = model::FileTarget::identity(path)) {
            // Each target records the lowercased title and folder name as the app names that use
            // it while running.
            target->usedWhileRunning = {lowerTitle, lowerName};
            removal.targets.push_back(std::move(*target));
        }
    }
    // Gives no row when the total is too small or no folder's identity could be taken.
    if (!LocationScanner::isLargeEnough(size) || removal.targets.empty()) {
        return std::nullopt;
    }
    model::CleanupItem item;
    // The id appends "#webcache" to the app's support folder path, which keeps it apart from an id
    // that is that path alone.
    item.id = support + "/" + owner.name + "#webcache";
    item.category = model::CategoryID::appCaches;
    item.title = title;
    item.badge = model::Text::localized("Inside app data",
                                        "Badge of web caches inside an app's own data folder");
    item.detail =
        model::Text::localized("Web caches in ~/Library/Application Support/%@",
                               "App Caches row detail; %@ is an app's folder name", {owner.name});
    item.size = size;
    item.removal = std::move(removal);
    // Matching is case-insensitive: the running set holds lowercased app names, checked against
    // both the title and the folder name.
    if (running.contains(lowerTitle) || running.contains(lowerName)) {
        item.lockedReason =
            model::Text::localized("Running. Quit %@ to clean its caches.",
                                   "Why a row can't be selected; %@ is an app name", {title});
    }
    return item;
}

} // namespace

const std::vector<std::string>& AppCachesScanner::webCacheFolders() {
    return WebCache::offeredFolders();
}

std::vector<LocationScanner::Candidate>
AppCachesScanner::containerCaches(const model::ScanContext& context, const InstalledApps& apps) {
    std::vector<LocationScanner::Candidate> candidates;
    // A container's Caches is offered only when the container root is a known folder, each folder
    // down to Caches is reached without a link, and the folder isn't sync service data.
    const auto addIfCache = [&](const std::string& base, const std::string& relative,
                                const std::string& title) {
        const std::string path = base + "/" + relative;
        if (isKnownFolder(context.home, base) && isFolderBelow(base, relative) &&
            !KnownLocations::isSyncServiceData(path, context.home)) {
            candidates.push_back(
                {{path}, title, model::PathDisplay::abbreviated(path, context.home)});
        }
    };
    const std::string containers = context.home + "/Library/Containers";
    for (const std::string& name : model::FileInfo::children(containers)) {
        if (!name.starts_with('.') && name != kOwnIdentifier) {
            addIfCache(containers, name + "/Data/Library/Caches", AppNames::name(name, apps));
        }
    }
    const std::string groups = context.home + "/Library/Group Containers";
    for (const std::string& name : model::FileInfo::children(groups)) {
        if (!name.starts_with('.')) {
            // For a group container, the row title comes from the app ID that ContainerOwners
            // derives from the group's name.
            addIfCache(groups, name + "/Library/Caches",
                       AppNames::name(ContainerOwners::appID(name), apps));
        }
    }
    return candidates;
}

std::vector<model::CleanupItem>
AppCachesScanner::webCachesInsideAppData(const model::ScanContext& context,
                                         const InstalledApps& apps, std::stop_token stop) {
    const std::string support = context.home + "/Library/Application Support";
    if (!isKnownFolder(context.home, support)) {
        return {};
    }
    // Support folders of uninstalled apps, as AgentsScanner lists them, get no web cache row here.
    std::set<std::string> skipped =
        AgentsScanner::uninstalledAppSupportFolders(context.home, context.systemPaths);
    // The editors category lists these editors' caches.
    skipped.insert({"Code", "Cursor", "Windsurf"});
    std::set<std::string> running;
    if (context.runningApps) {
        for (const platform::RunningApp& app : context.runningApps->list()) {
            if (!app.name.empty()) {
                running.insert(UnicodeCharacters::lowercased(app.name));
            }
        }
    }
    std::vector<WebCacheOwner> owners;
    for (const std::string& name : model::FileInfo::children(support)) {
        // Hidden folders and folders starting with "com.apple." are skipped as well.
        if (name.starts_with('.') || skipped.contains(name) || name.starts_with("com.apple.")) {
            continue;
        }
        WebCacheOwner owner{name, {}};
        for (const std::string& folder : webCacheFolders()) {
            // Each offered cache folder counts only when it is reached from support without a link
            // below it.
            if (isFolderBelow(support, name + "/" + folder)) {
                owner.paths.push_back(support + "/" + name + "/" + folder);
            }
        }
        if (!owner.paths.empty()) {
            owners.push_back(std::move(owner));
        }
    }
    std::vector<model::CleanupItem> rows;
    // Four owners are measured at once, and an owner whose row was dropped adds nothing.
    for (auto& row : model::Concurrency::map(owners, 4, stop, [&](const WebCacheOwner& owner) {
             return webCacheRow(owner, support, running, context, apps, stop);
         })) {
        if (row) {
            rows.push_back(std::move(*row));
        }
    }
    return rows;
}

model::ScanResults AppCachesScanner::scan(const model::ScanContext& context,
                                          std::stop_token stop) const {
    const InstalledApps apps(context.systemPaths);
    std::vector<LocationScanner::Candidate> candidates;
    addLibraryCaches(context, apps, candidates);
    addMailDownloads(context, candidates);
    // Container caches are searched only with full disk access.
    if (context.fullDiskAccess) {
        auto containers = containerCaches(context, apps);
        std::move(containers.begin(), containers.end(), std::back_inserter(candidates));
    }
    auto items = LocationScanner::measure(candidates, model::CategoryID::appCaches, context, stop);
    auto web = webCachesInsideAppData(context, apps, stop);
    std::move(web.begin(), web.end(), std::back_inserter(items));
    sortBySize(items);
    // This category has no notes and no summary.
    return {{model::CategoryID::appCaches, model::ScanOutput{std::move(items), {}, std::nullopt}}};
}

} // namespace tarvik::scanners
