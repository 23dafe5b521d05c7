/*
 * Builds the editors category from the known editor cache locations, drops rows inside the
 * Application Support folders of uninstalled agents, and locks each remaining row whose first
 * removal path belongs to a running editor. The owner table maps a path fragment to a bundle
 * identifier, or to an identifier prefix when the entry ends in ".", and runningOwner matches it
 * against the running applications.
 */
#include "scanners/developer/EditorsScanner.h"

#include "model/Text.h"
#include "scanners/developer/AgentsScanner.h"
#include "scanners/developer/KnownLocations.h"
#include "scanners/developer/LocationScanner.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tarvik::scanners {

namespace {

// Links a cache path fragment to the bundle identifier of the application that owns it.
struct Owner {
    std::string_view fragment;
    std::string_view identifier; // ending in "." stands for every identifier starting with it
};

constexpr std::array<Owner, 5> kOwners = {{
    {"/Library/Application Support/Code/", "com.microsoft.VSCode"},
    {"/Library/Application Support/Cursor/", "com.todesktop.230313mzl4w4u92"},
    {"/Library/Application Support/Windsurf/", "com.exafunction.windsurf"},
    {"/Library/Caches/JetBrains/", "com.jetbrains."},
    {"/Library/Caches/Zed", "dev.zed.Zed"},
}};

// The launcher of the JetBrains IDEs is no IDE and holds none of their caches.
constexpr std::string_view kToolbox = "com.jetbrains.toolbox";

// For the owner "com.example." both "com.example.a" and "com.example." match, while any owner
// without a final dot must match exactly.
bool matches(std::string_view identifier, std::string_view owner) {
    if (!owner.empty() && owner.back() == '.') {
        return identifier.substr(0, owner.size()) == owner;
    }
    return identifier == owner;
}

// Compares only the prefix's length of path, so a path shorter than a prefix never matches.
bool startsWithAny(const std::string& path, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
        return path.compare(0, prefix.size(), prefix) == 0;
    });
}

} // namespace

model::ScanResults EditorsScanner::scan(const model::ScanContext& context,
                                        std::stop_token stop) const {
    // The cache rows come from the generic location scanner over the known editor locations; only
    // its editors output is kept.
    const LocationScanner locations(model::CategoryID::editors, KnownLocations::editors());
    auto results = locations.scan(context, stop);
    model::ScanOutput output = std::move(results[model::CategoryID::editors]);

    // Each folder gets a trailing "/", so the folder "Foo" does not also remove rows under
    // "FooBar".
    std::vector<std::string> gone;
    for (const std::string& name :
         AgentsScanner::uninstalledAppSupportFolders(context.home, context.systemPaths)) {
        gone.push_back(context.home + "/Library/Application Support/" + name + "/");
    }
    // A row is dropped when any of its removal paths lies inside such a folder, not just its
    // first.
    std::erase_if(output.items, [&](const model::CleanupItem& item) {
        const auto paths = model::removalPaths(item.removal);
        return std::any_of(paths.begin(), paths.end(),
                           [&](const std::string& path) { return startsWithAny(path, gone); });
    });

    // Only the first removal path decides the lock; a row with none is left unlocked.
    for (model::CleanupItem& item : output.items) {
        const auto paths = model::removalPaths(item.removal);
        if (paths.empty()) {
            continue;
        }
        if (const auto owner = runningOwner(paths.front(), context.runningApps.get())) {
            item.lockedReason = model::Text::localized(
                "Running. Quit %@ to clean its cache.",
                "Why a browser's cache row can't be selected; %@ is a browser name", {*owner});
        }
    }
    return {{model::CategoryID::editors, std::move(output)}};
}

std::optional<std::string> EditorsScanner::runningOwner(const std::string& path,
                                                        const platform::RunningApps* apps) {
    std::vector<std::string_view> owners;
    // A path can match several fragments, and every matching owner is tried against each running
    // application.
    for (const Owner& owner : kOwners) {
        if (path.find(owner.fragment) != std::string::npos) {
            owners.push_back(owner.identifier);
        }
    }
    // With no matching fragment the running applications are never listed.
    if (owners.empty() || apps == nullptr) {
        return std::nullopt;
    }
    // Applications are tried in the order the list gives them; the first that matches any owner
    // names the lock.
    for (const platform::RunningApp& app : apps->list()) {
        // Without this skip the launcher would match the "com.jetbrains." prefix and lock the
        // caches of IDEs that aren't running.
        if (app.bundleIdentifier.empty() || app.bundleIdentifier == kToolbox) {
            continue;
        }
        const bool owns = std::any_of(owners.begin(), owners.end(), [&](std::string_view owner) {
            return matches(app.bundleIdentifier, owner);
        });
        if (owns) {
            // An application without a display name is named by its bundle identifier.
            return app.name.empty() ? app.bundleIdentifier : app.name;
        }
    }
    return std::nullopt;
}

} // namespace tarvik::scanners
