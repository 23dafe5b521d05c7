/*
 * Turns the planned rows of AI-agent data into cleanup items. Each row's paths are summed in size,
 * and rows that are too small are dropped. The rest are dated by their newest change, given trash
 * targets, and locked when their app is running or their data changed within a day. scan plans the
 * rows once and shares one read-only snapshot of running apps and the one-day cutoff among up to
 * four parallel workers. projectName turns an agent's encoded project folder name back into a
 * short home-relative path, and uninstalledAppSupportFolders names the Application Support folders
 * of agents judged not installed.
 */
#include "scanners/developer/AgentsScanner.h"

#include "model/Concurrency.h"
#include "model/FileSizer.h"
#include "model/FileTarget.h"
#include "model/RelativeDate.h"
#include "model/TemporaryFolders.h"
#include "model/Text.h"
#include "platform/RunningApps.h"
#include "scanners/RowOrder.h"
#include "scanners/developer/AgentTable.h"
#include "scanners/developer/InstalledApps.h"
#include "scanners/developer/LocationScanner.h"

#include <algorithm>

namespace tarvik::scanners {

namespace {

using Clock = std::chrono::system_clock;

constexpr std::string_view kAppSupport = "Library/Application Support/";

// What every row's transform shares: read-only.
struct Shared {
    // Held by reference; scan's context outlives every worker because the parallel map finishes
    // before scan returns.
    const model::ScanContext& context;
    std::set<std::string> running; // bundle identifiers of the running applications
    Clock::time_point cutoff;      // a change after this is "in the last day"
    std::int64_t entryLimit;       // the most entries newestChange looks at
};

struct NewestChange {
    std::optional<Clock::time_point> date;
    bool isMeasured = true; // false when some tree could not be walked whole
};

// The latest change over the paths. A tree that can't be walked whole counts as changed at the
// scan's moment, but that moment was not measured and must not be shown as a date.
NewestChange newestChange(const std::vector<std::string>& paths, const Shared& shared,
                          std::stop_token stop) {
    const model::ScanContext& context = shared.context;
    // Walked trees answer whole seconds, so this instant can only come back unmeasured.
    const Clock::time_point marker =
        std::chrono::time_point_cast<std::chrono::seconds>(context.now) +
        std::chrono::nanoseconds(1);
    NewestChange newest;
    for (const std::string& path : paths) {
        auto date = model::TemporaryFolders::newestChange(path, stop, marker, shared.entryLimit);
        // An unmeasured tree is dated now, so it beats every measured date and, being after the
        // one-day cutoff, locks a row that waits for quiet.
        if (date == marker) {
            newest.isMeasured = false;
            date = context.now;
        }
        // Paths with no date leave the running maximum untouched; when no path has a date, the
        // result has none.
        if (date && (!newest.date || *date > *newest.date)) {
            newest.date = date;
        }
    }
    return newest;
}

std::optional<std::string> lockedReason(const AgentsScanner::Row& row, const NewestChange& newest,
                                        const Shared& shared) {
    // The running lock is checked first, so a row that is both running and recently changed shows
    // only the running reason.
    if (row.lockIfRunning && shared.running.count(*row.lockIfRunning) > 0) {
        return model::Text::localized("Running. Quit %@ to remove it.",
                                      "Why a row can't be selected; %@ is an app or agent name",
                                      {row.agent});
    }
    if (row.lockIfRecent && newest.date && *newest.date > shared.cutoff) {
        return model::Text::localized("Changed in the last day; a session may be running.",
                                      "Why an AI agent's session history can't be selected");
    }
    return std::nullopt;
}

std::optional<model::CleanupItem> makeItem(const AgentsScanner::Row& row, const Shared& shared,
                                           std::stop_token stop) {
    std::int64_t size = 0;
    for (const std::string& path : row.paths) {
        // Sizes are summed before anything else, so a row under the size floor is dropped without
        // walking its trees for dates or making targets.
        size += model::FileSizer::measure(path, shared.context.progress.get(), stop).allocated;
    }
    if (!LocationScanner::isLargeEnough(size)) {
        return std::nullopt;
    }
    const NewestChange newest = newestChange(row.paths, shared, stop);
    model::TrashRemoval removal;
    for (const std::string& path : row.paths) {
        auto target = model::FileTarget::watching(path, stop);
        // A path that can't be watched drops the whole row, not just that path.
        if (!target) {
            return std::nullopt;
        }
        // Each target carries the row's own lock conditions: the one-day quiet wait and, when set,
        // the bundle identifier whose running blocks it.
        target->quietForADay = row.lockIfRecent;
        if (row.lockIfRunning) {
            target->usedWhileRunning = {*row.lockIfRunning};
        }
        removal.targets.push_back(std::move(*target));
    }

    model::CleanupItem item;
    // A one-path row is known by its path. A several-path row is known by "agents:" plus its
    // untranslated id title, falling back to the shown title.
    item.id =
        row.paths.size() == 1 ? row.paths.front() : "agents:" + row.idTitle.value_or(row.title);
    item.category = model::CategoryID::aiAgents;
    item.title = row.title;
    item.badge = row.agent;
    item.detail = row.note;
    // An unmeasured date is never shown or stored as the item's date, though it has already
    // counted toward the recent-change lock.
    if (newest.date && newest.isMeasured) {
        item.detail += std::string(model::Text::kSeparator) +
                       model::Text::localized(
                           "last changed %@",
                           "Fact in a row's detail line; %@ is a relative date like '3 months ago'",
                           {model::relativeDescription(*newest.date, shared.context.now)});
        item.date = newest.date;
    }
    item.size = size;
    item.removal = std::move(removal);
    item.lockedReason = lockedReason(row, newest, shared);
    item.safetyLevel = row.safety;
    return item;
}

std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement is never rescanned; "a--b" with
    // "--" replaced by "/." gives "a/.b".
    for (auto position = text.find(from); position != std::string::npos;
         position = text.find(from, position + to.size())) {
        text.replace(position, from.size(), to);
    }
    return text;
}

// Agents write "/" and "." as "-"; "--" was "/.".
std::string decodedProjectPath(const std::string& folder) {
    // "--" is replaced first so that it is not read as two separators; "-Users-ana--config-app"
    // gives "/Users/ana/.config/app".
    return replacedAll(replacedAll(folder, "--", "/."), "-", "/");
}

} // namespace

model::ScanResults AgentsScanner::scan(const model::ScanContext& context,
                                       std::stop_token stop) const {
    // One InstalledApps snapshot is built per scan and handed to row planning.
    const InstalledApps apps(context.systemPaths);
    const std::vector<Row> planned = rows(context, apps);
    const Shared shared{context, platform::runningIdentifiers(context.runningApps.get()),
                        context.now - std::chrono::hours(24), m_entryLimit};
    auto made = model::Concurrency::map(
        planned, 4, stop, [&](const Row& row) { return makeItem(row, shared, stop); });
    return {{model::CategoryID::aiAgents,
             model::ScanOutput{largestFirst(std::move(made)), {}, std::nullopt}}};
}

std::string AgentsScanner::projectName(const std::string& folder, const std::string& home) {
    const std::string decoded = decodedProjectPath(folder);
    // Two known Claude folders get fixed short names before any home matching.
    if (decoded.find("/Claude/scratch/") != std::string::npos) {
        return model::Text::localized(
            "Claude app scratch", "Short name of the Claude app's scratch folder in a row title");
    }
    if (decoded.find("/claude/sandbox/status") != std::string::npos) {
        return model::Text::localized(
            "Claude sandbox status", "Short name of Claude's sandbox status folder in a row title");
    }
    // The home folder as it reads after the same encoding and decoding, so that a home whose
    // name holds "-" or "." still matches.
    const std::string encodedHome = replacedAll(replacedAll(home, "/", "-"), ".", "-");
    // For example, home "/Users/ana.b" encodes to "-Users-ana-b" and decodes to "/Users/ana/b",
    // the same form that a project folder under that home decodes to, so the two compare equal.
    const std::string h = decodedProjectPath(encodedHome);
    if (decoded == h) {
        return "~";
    }
    // The trailing "/" in the compared prefix keeps "/Users/anab" from matching home "/Users/ana".
    // The rest is appended after "~", so "/Users/ana/www/app" gives "~/www/app".
    if (decoded.compare(0, h.size() + 1, h + "/") == 0) {
        return std::string("~").append(decoded, h.size());
    }
    // Folders outside the home folder come back as their full decoded path.
    return decoded;
}

std::set<std::string>
AgentsScanner::uninstalledAppSupportFolders(const std::string& home,
                                            const platform::SystemPaths& systemPaths) {
    const InstalledApps apps(systemPaths);
    std::set<std::string> names;
    // Each agent is judged against the same InstalledApps snapshot.
    for (const AgentTable::Agent& agent : AgentTable::agents()) {
        if (AgentTable::isInstalled(agent, home, systemPaths, apps)) {
            continue;
        }
        for (const std::string& folder : agent.dataFolders) {
            // Only data folders under "Library/Application Support/" give a name, namely the part
            // after that prefix, so "Library/Application Support/Cursor" gives "Cursor". Home
            // dot-folders are ignored, and the set drops duplicates.
            if (folder.compare(0, kAppSupport.size(), kAppSupport) == 0) {
                names.insert(folder.substr(kAppSupport.size()));
            }
        }
    }
    return names;
}

} // namespace tarvik::scanners
