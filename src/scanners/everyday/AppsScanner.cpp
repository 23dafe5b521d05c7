/*
 * Builds the uninstaller's rows: one per offered application, holding its bundle plus the Library
 * data AppData finds for it, moved to the Trash together. scan first builds the shared Tables:
 * running identifiers, offered and installed applications, copies per identifier and application
 * groups. RowMaker then turns each offered application into a row, three at a time, only reading
 * the tables. An identifier offered more than once gets no data. Folders named after the stem that
 * another application's words cover are left on disk with a note.
 */
#include "scanners/everyday/AppsScanner.h"

#include "model/ByteCountFormatter.h"
#include "model/Concurrency.h"
#include "model/FileInfo.h"
#include "model/FileSizer.h"
#include "model/RelativeDate.h"
#include "model/Text.h"
#include "platform/PathText.h"
#include "platform/RunningApps.h"
#include "scanners/RowOrder.h"
#include "scanners/developer/ProjectActivity.h"
#include "scanners/everyday/AppData.h"
#include "scanners/everyday/AppNameMatching.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

using App = AppsScanner::App;

// Passed to Concurrency::map as the number of applications turned into rows at once.
constexpr std::int64_t kParallelApps = 3;

// Built once per scan before any row; the rows only read them.
struct Tables {
    std::set<std::string> running;
    std::vector<App> apps; // offered, in the order found
    std::vector<App> all;  // every installed application, in the order found
    std::set<std::string> ids;
    // Offered bundles per identifier; a count above one marks the identifier as shared by several
    // copies.
    std::map<std::string, int> copies;
    std::map<std::string, std::vector<std::string>> groups; // named by the bundle itself
    std::set<std::string> sharedGroups;
};

// The groups each identifier's own bundles name, and those named under two or more identifiers
// (by the bundles or by code nested in them).
void readGroups(const platform::CodeSignatures& signatures, Tables& tables) {
    // Keyed by identifier, so several copies of one identifier count as a single namer below.
    std::map<std::string, std::set<std::string>> allGroups;
    for (const App& app : tables.apps) {
        const std::vector<std::string> own = signatures.applicationGroups(app.path);
        // try_emplace keeps the first copy's groups when one identifier is offered twice.
        tables.groups.try_emplace(app.bundleID, own);
        std::set<std::string>& named = allGroups[app.bundleID];
        named.insert(own.begin(), own.end());
        for (const std::string& code : InstalledApplications::nestedCode(app.path, 0)) {
            const auto nested = signatures.applicationGroups(code);
            named.insert(nested.begin(), nested.end());
        }
    }
    std::map<std::string, int> namers;
    for (const auto& [id, named] : allGroups) {
        for (const std::string& group : named) {
            // Counting to exactly 2 inserts each shared group once, however many more identifiers
            // name it.
            if (++namers[group] == 2) {
                tables.sharedGroups.insert(group);
            }
        }
    }
}

Tables buildTables(const model::ScanContext& context, const platform::CodeSignatures& signatures,
                   const std::string& ownIdentifier) {
    using InstalledApplications::Scope;
    Tables tables;
    tables.running = platform::runningIdentifiers(context.runningApps.get());
    tables.apps =
        InstalledApplications::installedApps(context.systemPaths, Scope::offered, ownIdentifier);
    // Without Full Disk Access groups and sharedGroups stay empty; AppData then looks at no
    // containers either.
    if (context.fullDiskAccess) {
        readGroups(signatures, tables);
    }
    // ids and copies come from offered applications only; all is read afterwards with the
    // everything scope.
    for (const App& app : tables.apps) {
        tables.ids.insert(app.bundleID);
        ++tables.copies[app.bundleID];
    }
    tables.all =
        InstalledApplications::installedApps(context.systemPaths, Scope::everything, ownIdentifier);
    return tables;
}

std::vector<std::string> dataOf(const App& app, const std::vector<App>& others,
                                const Tables& tables, const model::ScanContext& context) {
    AppData::Inputs inputs;
    inputs.home = context.home;
    inputs.fullDiskAccess = context.fullDiskAccess;
    // The app's own groups less the shared ones; an identifier with no entry, as without Full Disk
    // Access, gets none.
    if (const auto found = tables.groups.find(app.bundleID); found != tables.groups.end()) {
        for (const std::string& group : found->second) {
            if (!tables.sharedGroups.contains(group)) {
                inputs.groups.push_back(group);
            }
        }
    }
    inputs.sharedGroups = tables.sharedGroups;
    // Other identifiers are the offered and the installed ones together, with the app's own
    // removed so that it never claims against itself.
    inputs.otherIDs = tables.ids;
    for (const App& installed : tables.all) {
        inputs.otherIDs.insert(installed.bundleID);
    }
    inputs.otherIDs.erase(app.bundleID);
    inputs.otherApps = others;
    return AppData::leftovers(app, inputs);
}

using platform::lastComponent;

using model::FileInfo::exists;

std::string sizeText(std::int64_t appBytes, std::int64_t dataBytes, std::size_t places) {
    // With no data places the detail shows the app's size alone; otherwise localizedCount picks
    // the singular or plural form from the number of places.
    if (places == 0) {
        return model::Text::localized("App %@",
                                      "Uninstaller row detail; %@ is the app's size like '1.2 GB'",
                                      {model::formatBytes(appBytes)});
    }
    const auto count = static_cast<std::int64_t>(places);
    return model::Text::localizedCount(
        "App %@ + app data %@ in %lld places", "App %@ + app data %@ in %lld place",
        "Uninstaller row detail; first %@ is the app's size, second %@ its data size, %lld the "
        "number of places",
        count, {model::formatBytes(appBytes), model::formatBytes(dataBytes), count});
}

std::string openedText(const std::optional<model::Clock::time_point>& date,
                       model::Clock::time_point now) {
    if (!date) {
        return model::Text::localized(
            "never opened", "Fact in a row's detail line: the app or file was never opened");
    }
    return model::Text::localized(
        "opened %@", "Fact in a row's detail line; %@ is a relative date like '3 months ago'",
        {model::relativeDescription(*date, now)});
}

std::vector<model::FileTarget> targetsOf(model::FileTarget bundle, const App& app,
                                         const std::vector<std::string>& data) {
    std::vector<model::FileTarget> targets = {std::move(bundle)};
    for (const std::string& path : data) {
        // Each data target is marked as used by the application's identifier while it runs; a path
        // for which identity gives nothing is left out of the removal.
        if (auto target = model::FileTarget::identity(path)) {
            target->usedWhileRunning = {app.bundleID};
            targets.push_back(std::move(*target));
        }
    }
    return targets;
}

class RowMaker {
public:
    RowMaker(const Tables& tables, const model::ScanContext& context,
             const platform::FileFacts& facts, std::stop_token stop)
        : m_tables(tables), m_context(context), m_facts(facts), m_stop(std::move(stop)) {}

    std::optional<model::CleanupItem> operator()(const App& app) const {
        const auto bundle = model::FileSizer::measure(app.path, m_context.progress.get(), m_stop);
        // A bundle not measured whole gets no row.
        if (!bundle.readable) {
            return std::nullopt;
        }
        auto bundleTarget = model::FileTarget::identity(app.path);
        if (!bundleTarget) {
            return std::nullopt;
        }
        std::vector<App> others;
        // others leaves out every copy with the same identifier, so a second copy never owns its
        // twin's stem.
        std::copy_if(m_tables.all.begin(), m_tables.all.end(), std::back_inserter(others),
                     [&](const App& other) { return other.bundleID != app.bundleID; });
        // at finds every key here, because copies was filled from the same offered list the rows
        // are made from.
        const bool shared = m_tables.copies.at(app.bundleID) > 1;
        const std::vector<std::string> data =
            shared ? std::vector<std::string>{} : dataOf(app, others, m_tables, m_context);
        const auto owner = AppNameMatching::nameOwner(app, others);
        std::vector<std::string> kept;
        // Name folders are reported as staying only for an unshared application whose stem another
        // application's words hold, and only those that exist.
        if (!shared && owner) {
            for (const std::string& folder : AppNameMatching::nameFolders(app, m_context.home)) {
                if (exists(folder)) {
                    kept.push_back(folder);
                }
            }
        }
        std::int64_t dataSize = 0;
        for (const std::string& path : data) {
            // Data is measured without the progress reporter; only the bundle measurement above
            // reports progress.
            dataSize += model::FileSizer::measure(path, nullptr, m_stop).allocated;
        }
        const auto date = ProjectActivity::lastOpened(app.path, m_facts);

        std::vector<std::string> facts = {sizeText(bundle.allocated, dataSize, data.size()),
                                          openedText(date, m_context.now)};
        // Only the first folder that stays is named in the note.
        if (owner && !kept.empty()) {
            facts.push_back(model::Text::localized(
                "\u201C%@\u201D folder stays: it may belong to %@",
                "Fact in an uninstaller row's detail line; first %@ is a folder name, second %@ "
                "another app's name",
                {lastComponent(kept.front()), owner->name}));
        }
        model::CleanupItem item;
        item.id = app.path;
        item.category = model::CategoryID::apps;
        item.title = app.version ? app.name + " " + *app.version : app.name;
        if (app.path.starts_with(m_context.home + "/")) {
            item.badge =
                model::Text::localized("Your apps", "Badge of an app installed in ~/Applications");
        }
        item.detail = model::Text::joined(facts);
        // The size counts the bundle and its data, the same paths the Trash removal moves
        // together.
        item.size = dataSize + bundle.allocated;
        item.removal = model::TrashRemoval{targetsOf(std::move(*bundleTarget), app, data)};
        // A running application is still listed but cannot be selected until it quits.
        if (m_tables.running.contains(app.bundleID)) {
            item.lockedReason = model::Text::localized("Running. Quit it to remove it.",
                                                       "Why a running app can't be selected");
        }
        item.date = date;
        return item;
    }

private:
    const Tables& m_tables;
    const model::ScanContext& m_context;
    const platform::FileFacts& m_facts;
    std::stop_token m_stop;
};

} // namespace

AppsScanner::AppsScanner()
    : AppsScanner(std::make_shared<platform::CodeSignatures>(),
                  std::make_shared<platform::FileFacts>()) {}

AppsScanner::AppsScanner(std::shared_ptr<const platform::CodeSignatures> signatures,
                         std::shared_ptr<const platform::FileFacts> facts,
                         std::string ownIdentifier)
    : m_signatures(std::move(signatures)), m_facts(std::move(facts)),
      m_ownIdentifier(std::move(ownIdentifier)) {}

std::vector<model::CategoryID> AppsScanner::categories() const {
    return {model::CategoryID::apps};
}

model::ScanResults AppsScanner::scan(const model::ScanContext& context,
                                     std::stop_token stop) const {
    const Tables tables = buildTables(context, *m_signatures, m_ownIdentifier);
    const RowMaker makeRow(tables, context, *m_facts, stop);
    auto rows = model::Concurrency::map(tables.apps, kParallelApps, stop, makeRow);

    model::ScanOutput output;
    output.items = largestFirst(std::move(rows));
    // Without Full Disk Access no container is collected for any row, and this note says so above
    // the list.
    if (!context.fullDiskAccess) {
        output.notes.push_back(model::Text::localized(
            "Without Full Disk Access, the data of App Store apps (their containers) isn't listed "
            "as leftovers.",
            "Note above the Apps list"));
    }
    return {{model::CategoryID::apps, std::move(output)}};
}

} // namespace tarvik::scanners
