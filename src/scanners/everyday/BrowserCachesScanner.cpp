/*
 * Lists browser caches from the known browser locations and locks each row whose browser is
 * running, matching a row's title to a bundle identifier through bundleIDs. runningOwner answers
 * the same question for one path: which running browser's fixed cache location holds it, if any.
 */
#include "scanners/everyday/BrowserCachesScanner.h"

#include "model/PathDisplay.h"
#include "model/Text.h"
#include "scanners/developer/KnownLocations.h"
#include "scanners/developer/LocationScanner.h"

#include <set>

namespace tarvik::scanners {

namespace {

std::string lockText(const std::string& browser) {
    return model::Text::localized(
        "Running. Quit %@ to clean its cache.",
        "Why a browser's cache row can't be selected; %@ is a browser name", {browser});
}

} // namespace

const std::map<std::string, std::string>& BrowserCachesScanner::bundleIDs() {
    // Keys must equal the titles the browser locations give their rows; a row whose title is
    // missing here is never locked. The map is built once, on first use.
    static const std::map<std::string, std::string> identifiers = {
        {"Safari", "com.apple.Safari"},
        {"Google Chrome", "com.google.Chrome"},
        {"Chrome Canary", "com.google.Chrome.canary"},
        {"Chromium", "org.chromium.Chromium"},
        {"Microsoft Edge", "com.microsoft.edgemac"},
        {"Brave", "com.brave.Browser"},
        {"Arc", "company.thebrowser.Browser"},
        {"Firefox", "org.mozilla.firefox"},
        {"Opera", "com.operasoftware.Opera"},
        {"Vivaldi", "com.vivaldi.Vivaldi"},
        {"Yandex Browser", "ru.yandex.desktop.yandex-browser"},
    };
    return identifiers;
}

model::ScanResults BrowserCachesScanner::scan(const model::ScanContext& context,
                                              std::stop_token stop) const {
    const LocationScanner locations(model::CategoryID::browserCaches, KnownLocations::browsers());
    model::ScanResults results = locations.scan(context, std::move(stop));
    model::ScanOutput output;
    // When the location scan gives no browserCaches output, the result is an empty list under that
    // category.
    if (auto found = results.find(model::CategoryID::browserCaches); found != results.end()) {
        output = std::move(found->second);
    }
    const std::set<std::string> running = platform::runningIdentifiers(context.runningApps.get());
    for (model::CleanupItem& item : output.items) {
        const auto identifier = bundleIDs().find(item.title);
        if (identifier != bundleIDs().end() && running.contains(identifier->second)) {
            item.lockedReason = lockText(item.title);
        }
    }
    return {{model::CategoryID::browserCaches, std::move(output)}};
}

std::optional<std::string> BrowserCachesScanner::runningOwner(const std::string& path,
                                                              const std::string& home,
                                                              const platform::RunningApps* apps) {
    const std::string prefix = home + "/";
    const std::set<std::string> running = platform::runningIdentifiers(apps);
    for (const Location& location : KnownLocations::browsers()) {
        // Only locations with a fixed name can be looked up in bundleIDs; the others are skipped.
        if (location.naming.kind != Location::Naming::Kind::fixed) {
            continue;
        }
        const std::string& name = location.naming.text;
        const auto identifier = bundleIDs().find(name);
        if (identifier == bundleIDs().end() || !running.contains(identifier->second)) {
            continue;
        }
        for (const std::string& relative : location.paths) {
            const std::string full = prefix + relative;
            // Comparing with a trailing "/" keeps a sibling folder whose name merely starts the
            // same from matching; the first matching location in browsers() order wins.
            if (path == full || path.starts_with(full + "/")) {
                return name;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> BrowserCachesScanner::runningOwner(const std::string& path,
                                                              const platform::RunningApps* apps) {
    // Uses the home that PathDisplay gives, for callers without a scan context.
    return runningOwner(path, model::PathDisplay::home(), apps);
}

} // namespace tarvik::scanners
