/*
 * Finds old entries in temporary folders and turns them into Temporary Files rows. scan walks each
 * system temporary root with the 3-day limit and each home temporary folder with the 30-day limit
 * through findOldEntries, which drives one OldEntryWalk per root. The walk records a TreeSurvey of
 * every tree it looked at, and scan merges these into one survey. measureGroup then reuses sizes
 * and newest changes from that survey instead of walking the same trees again. rowOf measures each
 * group, builds trash targets, checks the age again and picks a simulator-device, Claude Code or
 * plain title; the rows go out largest first, under a summary that names both day limits.
 */
#include "scanners/everyday/TemporaryScanner.h"

#include "model/Concurrency.h"
#include "model/FileInfo.h"
#include "model/FileSizer.h"
#include "model/FileTarget.h"
#include "model/PathDisplay.h"
#include "model/PropertyList.h"
#include "model/RelativeDate.h"
#include "model/TemporaryFolders.h"
#include "model/Text.h"
#include "platform/PathText.h"
#include "scanners/RowOrder.h"
#include "scanners/developer/AgentsScanner.h"
#include "scanners/developer/LocationScanner.h"
#include "scanners/developer/SimulatorProbes.h"
#include "scanners/everyday/TreeSurvey.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::scanners {

namespace {

using Clock = std::chrono::system_clock;
using TimePoint = Clock::time_point;

// Seconds in a day; a limit of days becomes days * kDay seconds, e.g. 30 days is 2,592,000
// seconds.
constexpr std::int64_t kDay = 86'400;

using platform::lastComponent;
using platform::parentFolder;

// Hidden names, "com.apple." names and "NSIRD_" names are skipped at every level of the walk, so
// e.g. ".DS_Store" is never offered.
bool isPassedOver(const std::string& name) {
    return name.starts_with('.') || name.starts_with("com.apple.") || name.starts_with("NSIRD_");
}

// An entry of this user that is no symbolic link.
bool isOwnEntry(const std::string& path, struct stat& status) {
    // lstat judges a link itself and not its target; an entry whose lstat fails, or that another
    // uid owns, counts as not own.
    return ::lstat(path.c_str(), &status) == 0 && status.st_uid == ::getuid() &&
           !S_ISLNK(status.st_mode);
}

// The moment an unreadable tree counts as changed: never before the scan's own now, so that a
// scan dated ahead (as tests do) can't take such a tree for old.
TimePoint present(TimePoint now) {
    return std::max(now, Clock::now());
}

// Levels below an entry of a root that the entry's one walk records: the walk enters recent
// folders down to three levels below the root and may find simulator devices one level deeper.
constexpr int kSurveyLevels = 3;

// Collects old groups while descending from one root; m_survey is shared by descend, newestChange
// and addOldDevices so that no tree is walked twice. Call descend once, then take groups() and
// survey() on the spent walk.
class OldEntryWalk {
public:
    OldEntryWalk(TimePoint cutoff, TimePoint present, model::ScanProgress* progress,
                 std::stop_token stop)
        : m_cutoff(cutoff), m_present(present), m_progress(progress), m_stop(std::move(stop)) {}

    // depth 0 is a child of the root; one level deeper per recursion.
    void descend(const std::string& folder, int depth) {
        std::vector<std::string> looseFiles;
        for (const std::string& name : model::FileInfo::children(folder)) {
            // After a stop nothing more counts as old: the rest is passed over unlooked at.
            if (m_stop.stop_requested()) {
                break;
            }
            if (isPassedOver(name)) {
                continue;
            }
            const std::string path = folder + "/" + name;
            struct stat status {};
            if (!isOwnEntry(path, status)) {
                continue;
            }
            // A nullopt newest change skips the entry entirely: it is neither offered nor entered.
            const auto changed = newestChange(path, depth);
            if (!changed) {
                continue;
            }
            // Strictly before: an entry changed exactly at the cutoff is still recent.
            const bool old = *changed < m_cutoff;
            if (!S_ISDIR(status.st_mode)) {
                if (old) {
                    looseFiles.push_back(path);
                }
            } else if (TemporaryScanner::isSimulatorDevice(path)) {
                if (old) {
                    m_groups.push_back({path});
                }
            } else if (!addOldDevices(path, depth)) {
                if (old) {
                    m_groups.push_back({path});
                } else if (depth < 2) {
                    descend(path, depth + 1);
                }
            }
        }
        // All old loose files of one folder form a single group, pushed after the groups found in
        // its subfolders, and become one "old files" row.
        if (!looseFiles.empty()) {
            m_groups.push_back(std::move(looseFiles));
        }
    }

    // Rvalue-qualified: each call moves its member out, so both are taken only once, after
    // descend.
    std::vector<TemporaryScanner::Group> groups() && { return std::move(m_groups); }
    TreeSurvey survey() && { return std::move(m_survey); }

private:
    // The newest change of an entry of a folder depth levels below the root: what the walk of
    // an entry nearer the root recorded of it, else the walk of the entry itself, which records
    // its own entries for the levels still to come.
    std::optional<TimePoint> newestChange(const std::string& path, int depth) {
        // Already recorded by the walk of an ancestor: its levels below covered this path.
        if (const TreeSurvey::Entry* known = m_survey.find(path)) {
            return known->newest;
        }
        // Walks kSurveyLevels - depth levels: 3 for a child of the root, 1 at depth 2, and 0 for a
        // device at depth 3 found by addOldDevices.
        m_survey.merge(
            TreeSurvey::walk(path, kSurveyLevels - depth, m_present, m_progress, m_stop));
        const TreeSurvey::Entry* walked = m_survey.find(path);
        // A walk that recorded nothing of the path itself counts it as changed at m_present, so it
        // can never be old.
        return walked != nullptr ? walked->newest : std::optional<TimePoint>(m_present);
    }

    // A folder of simulator devices offers its old devices one by one and nothing else. False
    // when the folder holds no device.
    bool addOldDevices(const std::string& folder, int depth) {
        // Devices are collected before any is judged; the count includes devices of other owners,
        // so a folder holding only those still returns true and is not offered whole.
        std::vector<std::string> devices;
        for (const std::string& name : model::FileInfo::children(folder)) {
            if (TemporaryScanner::isSimulatorDevice(folder + "/" + name)) {
                devices.push_back(folder + "/" + name);
            }
        }
        for (const std::string& device : devices) {
            struct stat status {};
            if (!isOwnEntry(device, status)) {
                continue;
            }
            // The device sits one level below the folder, so it is surveyed at depth + 1.
            const auto changed = newestChange(device, depth + 1);
            if (changed && *changed < m_cutoff) {
                m_groups.push_back({device});
            }
        }
        return !devices.empty();
    }

    TimePoint m_cutoff;
    // Never earlier than the scan's now; used for trees the survey can't read.
    TimePoint m_present;
    // May be null: oldEntries passes no progress.
    model::ScanProgress* m_progress;
    std::stop_token m_stop;
    std::vector<TemporaryScanner::Group> m_groups;
    TreeSurvey m_survey;
};

struct OldEntries {
    std::vector<TemporaryScanner::Group> groups;
    TreeSurvey survey; // what the walk saw of every group's paths
};

// The cutoff is now less days * kDay, e.g. 3 days gives now minus 259,200 seconds.
OldEntries findOldEntries(const std::string& root, int days, TimePoint now,
                          model::ScanProgress* progress, std::stop_token stop) {
    OldEntryWalk walk(now - std::chrono::seconds(days * kDay), present(now), progress,
                      std::move(stop));
    walk.descend(root, 0);
    return {std::move(walk).groups(), std::move(walk).survey()};
}

// "claude-<decimal integer>"
bool isClaudeSessionFolder(const std::string& component) {
    static constexpr std::string_view kPrefix = "claude-";
    // Rejects a bare "claude-", so rest is never empty when front() is read below.
    if (!component.starts_with(kPrefix) || component.size() == kPrefix.size()) {
        return false;
    }
    std::string_view rest = std::string_view(component).substr(kPrefix.size());
    // One leading '+' is dropped when a digit-like character follows, so "claude-+5" passes while
    // "claude-++5" and "claude-+-5" fail; from_chars itself accepts a leading '-'.
    if (rest.front() == '+' && rest.size() > 1 && rest[1] != '-' && rest[1] != '+') {
        rest.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // The whole rest must parse; an out-of-range number sets error and fails.
    return error == std::errc() && end == rest.data() + rest.size();
}

// Splits on '/', dropping empty parts, so "/private/tmp//x/" gives private, tmp, x.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// Shared by every rowOf call; scan and survey are references that must outlive the mapping in
// scan.
struct RowContext {
    const model::ScanContext& scan;
    TimePoint present;
    const TreeSurvey& survey;
    std::stop_token stop;
};

// The device's own title, facts and lock from its device.plist.
void makeSimulatorDeviceRow(const std::string& device, const std::string& shownSet,
                            model::CleanupItem& item) {
    const auto plist = model::PropertyList::read(device + "/device.plist");
    const bool isDictionary = plist && plist->dictionary() != nullptr;
    const std::string simulatorDevice =
        model::Text::localized("Simulator device", "Title or badge of a simulator device");
    // The plist's "name" is the title when present; otherwise the generic "Simulator device".
    item.title = isDictionary ? plist->stringAt("name").value_or(simulatorDevice) : simulatorDevice;
    item.badge = simulatorDevice;
    std::vector<std::string> facts;
    if (isDictionary) {
        if (const auto runtime = plist->stringAt("runtime")) {
            facts.push_back(SimulatorProbes::runtimeName(*runtime));
        }
        const model::PropertyList* state = (*plist)["state"];
        // A "state" of 3, stored as an integer or as a real, counts as booted and locks the row.
        const bool isBooted =
            state != nullptr &&
            (state->integer() == 3 || (std::holds_alternative<double>(state->value()) &&
                                       std::get<double>(state->value()) == 3.0));
        if (isBooted) {
            item.lockedReason =
                model::Text::localized("Running. Shut it down to remove it.",
                                       "Why a running simulator device can't be selected");
        }
    }
    // The set folder is always the last fact, after any runtime name.
    facts.push_back(model::Text::localized(
        "temporary device set in %@",
        "Fact in a temporary simulator device's detail line; %@ is a folder path", {shownSet}));
    item.detail = model::Text::joined(facts);
    item.safetyLevel = model::Safety::askAI;
}

struct GroupMeasurement {
    std::int64_t allocated = 0;
    std::optional<TimePoint> newest;
};

GroupMeasurement measureGroup(const TemporaryScanner::Group& group, const RowContext& context) {
    GroupMeasurement result;
    // Carried over from the walk that found the group: no second walk of the same trees.
    const bool isSurveyed = std::all_of(group.begin(), group.end(), [&](const std::string& path) {
        return context.survey.find(path) != nullptr;
    });
    if (isSurveyed) {
        for (const std::string& path : group) {
            const TreeSurvey::Entry& entry = *context.survey.find(path);
            result.allocated += entry.allocated;
            if (entry.newest) {
                // value_or seeds the first value with itself, so the result is the latest of all
                // paths.
                result.newest = std::max(result.newest.value_or(*entry.newest), *entry.newest);
            }
        }
        return result;
    }
    for (const std::string& path : group) {
        result.allocated +=
            model::FileSizer::measure(path, context.scan.progress.get(), context.stop).allocated;
        if (const auto changed =
                model::TemporaryFolders::newestChange(path, context.stop, context.present)) {
            result.newest = std::max(result.newest.value_or(*changed), *changed);
        }
    }
    return result;
}

// One target per path, each to be refused while its tree changed in the last day; nothing when
// some path vanished or holds anything unreadable.
std::optional<model::TrashRemoval> targetsOf(const TemporaryScanner::Group& group,
                                             std::stop_token stop) {
    model::TrashRemoval removal;
    for (const std::string& path : group) {
        auto target = model::FileTarget::watching(path, stop);
        // One path that can't be watched drops the whole group.
        if (!target) {
            return std::nullopt;
        }
        target->quietForADay = true;
        removal.targets.push_back(std::move(*target));
    }
    return removal;
}

std::optional<model::CleanupItem> rowOf(const TemporaryScanner::Group& group,
                                        const RowContext& context) {
    const auto [total, newest] = measureGroup(group, context);
    auto removal = targetsOf(group, context.stop);
    // A group with no allocated size or no targets gives no row.
    if (total <= 0 || !removal || removal->targets.empty()) {
        return std::nullopt;
    }
    const std::string& home = context.scan.home;
    const std::string& first = group.front();
    const std::string folder = parentFolder(first);
    // The trailing slash keeps e.g. "/home/u2/tmp" from counting as inside home "/home/u".
    const bool inHome = first.starts_with(home + "/");
    const auto days = inHome ? TemporaryScanner::kHomeDays : TemporaryScanner::kSystemDays;
    // Changed since the walk judged it: no longer old.
    if (newest && *newest > context.scan.now - std::chrono::seconds(days * kDay)) {
        return std::nullopt;
    }
    std::string suffix;
    if (newest) {
        suffix = std::string(model::Text::kSeparator) +
                 model::Text::localized(
                     "last changed %@",
                     "Fact in a row's detail line; %@ is a relative date like '3 months ago'",
                     {model::relativeDescription(*newest, context.scan.now)});
    }
    const std::string shownFolder = model::PathDisplay::abbreviated(folder, home);

    model::CleanupItem item;
    item.category = model::CategoryID::temporary;
    item.size = total;
    item.removal = std::move(*removal);
    item.date = newest;
    const auto count = static_cast<std::int64_t>(group.size());
    // A single path is its own id; a group of loose files takes its folder plus "#oldfiles".
    item.id = count == 1 ? first : folder + "#oldfiles";
    if (count == 1 && TemporaryScanner::isSimulatorDevice(first)) {
        item.id = first;
        makeSimulatorDeviceRow(first, shownFolder, item);
        item.detail += suffix;
        return item;
    }
    // Only the first path decides whether the row is a Claude Code one.
    if (const auto claude = TemporaryScanner::claudeCodeTemp(first, home)) {
        item.title = claude->title;
        item.badge = "Claude Code";
        item.detail = claude->detail + suffix;
        item.safetyLevel = model::Safety::askAI;
        return item;
    }
    // One path shows its own name; several show a count of the folder's old files.
    item.title = count == 1 ? lastComponent(first)
                            : model::Text::localizedCount(
                                  "%lld old files in %@", "%lld old file in %@",
                                  "Temporary Files row title; %lld is the number of files, %@ a "
                                  "folder name",
                                  count, {count, lastComponent(folder)});
    item.badge = inHome ? model::Text::localized("Your temp folder",
                                                 "Badge of an item in ~/tmp or a similar folder")
                        : model::Text::localized(
                              "System temp", "Badge of an item in the system's temporary folders");
    item.detail = shownFolder + suffix;
    return item;
}

} // namespace

// System roots are walked before home folders; the merged survey holds every walk's findings for
// measureGroup.
model::ScanResults TemporaryScanner::scan(const model::ScanContext& context,
                                          std::stop_token stop) const {
    std::vector<Group> groups;
    TreeSurvey survey;
    const auto append = [&](const std::string& root, int days) {
        auto found = findOldEntries(root, days, context.now, context.progress.get(), stop);
        std::move(found.groups.begin(), found.groups.end(), std::back_inserter(groups));
        survey.merge(std::move(found.survey));
    };
    for (const std::string& root : model::TemporaryFolders::systemRoots(context.systemPaths)) {
        append(root, kSystemDays);
    }
    for (const std::string& folder : homeTemporaryFolders(context.home)) {
        append(folder, kHomeDays);
    }

    // present is fixed once for all rows, never before context.now.
    const RowContext rowContext{context, present(context.now), survey, stop};
    model::ScanOutput output;
    // rowOf may return nothing for a group; largestFirst orders the rows that remain.
    output.items = largestFirst(model::Concurrency::map(
        groups, 4, stop, [&](const Group& group) { return rowOf(group, rowContext); }));
    // Each number of days is a counted part of its own: the two need not take the same form.
    const auto days = [](std::int64_t count) {
        return model::Text::localizedCount(
            "%lld+ days", "%lld+ day",
            "A number of days in the summary above Temporary Files, as in \"untouched for 3+ "
            "days\"",
            count, {count});
    };
    output.summary = model::Text::localized(
        "Shown: system temp items untouched for %@ (the system may also clear /tmp when it "
        "restarts) and items in your own temp folders untouched for %@.",
        "Summary above Temporary Files; the first %@ is days for system temp (\"3+ days\"), the "
        "second for the person's temp folders (\"30+ days\")",
        {days(kSystemDays), days(kHomeDays)});
    return {{model::CategoryID::temporary, std::move(output)}};
}

std::vector<TemporaryScanner::Group> TemporaryScanner::oldEntries(const std::string& root, int days,
                                                                  TimePoint now,
                                                                  std::stop_token stop) {
    // The survey is dropped and no progress is reported; only the groups are returned.
    return findOldEntries(root, days, now, nullptr, std::move(stop)).groups;
}

bool TemporaryScanner::isSimulatorDevice(const std::string& path) {
    struct stat status {};
    // status is reused: only the second lstat's result, that of "data", is tested for a folder,
    // and a link named "data" fails S_ISDIR.
    return ::lstat((path + "/device.plist").c_str(), &status) == 0 &&
           ::lstat((path + "/data").c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<std::string> TemporaryScanner::homeTemporaryFolders(const std::string& home) {
    // The order of kNames is the order of the result.
    static constexpr std::array<const char*, 4> kNames = {"tmp", "temp", "Temp", "TMP"};
    std::vector<std::string> folders;
    // By device and inode: names that differ only in case are two folders on most disks here.
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const char* name : kNames) {
        const std::string path = home + "/" + name;
        struct stat status {};
        // A failed lstat falls through to realpath, which then fails on the same missing path.
        if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            continue;
        }
        char buffer[PATH_MAX];
        // realpath also resolves links in the parent folders, so the listed path is the resolved
        // one.
        if (::realpath(path.c_str(), buffer) == nullptr) {
            continue;
        }
        const std::string resolved(buffer);
        if (::lstat(resolved.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            continue;
        }
        // insert's second is false for a device and inode already seen, so the second name of one
        // folder is skipped.
        if (seen.insert({status.st_dev, status.st_ino}).second) {
            folders.push_back(resolved);
        }
    }
    return folders;
}

std::optional<TemporaryScanner::ClaudeCodeNames>
TemporaryScanner::claudeCodeTemp(const std::string& path, const std::string& home) {
    const std::vector<std::string> parts = components(path);
    const auto session = std::find_if(parts.begin(), parts.end(), isClaudeSessionFolder);
    // The first session-like component must follow a "tmp" component; anything else is no Claude
    // Code path.
    if (session == parts.end() || session == parts.begin() || *(session - 1) != "tmp") {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(session - parts.begin());
    // Components below the session folder: 0 gives the generic names, 1 a project's names, 2 or
    // more one session's names.
    const std::size_t below = parts.size() - index - 1;
    if (below >= 1) {
        const std::string& project = parts[index + 1];
        std::string projectFolder;
        // Rebuilds the path down to the project component from the root, e.g.
        // "/private/tmp/claude-501/P" for "/private/tmp/claude-501/P/s1", where index is 2 and
        // below is 2.
        for (std::size_t position = 0; position <= index + 1; ++position) {
            projectFolder += "/" + parts[position];
        }
        struct stat status {};
        // When that project component is not an existing folder, the generic names below are
        // returned.
        if (::lstat(projectFolder.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            const std::string name = AgentsScanner::projectName(project, home);
            if (below == 1) {
                return ClaudeCodeNames{
                    model::Text::localized(
                        "Claude Code temp files · %@",
                        "Temporary Files row title; %@ is a project path like ~/www/app", {name}),
                    model::Text::localized(
                        "Scratchpads and task output of this project's past sessions",
                        "Detail of a project's Claude Code temp files")};
            }
            return ClaudeCodeNames{
                model::Text::localized(
                    "Claude Code session files · %@",
                    "Temporary Files row title; %@ is a project path like ~/www/app", {name}),
                model::Text::localized("One past session's scratchpad and task output; it may "
                                       "hold work that isn't saved elsewhere",
                                       "Detail of one Claude Code session's temp files")};
        }
    }
    return ClaudeCodeNames{
        model::Text::localized("Claude Code temp files", "Temporary Files row title"),
        model::Text::localized("Scratchpads and task output of past sessions",
                               "Detail of Claude Code temp files")};
}

} // namespace tarvik::scanners
