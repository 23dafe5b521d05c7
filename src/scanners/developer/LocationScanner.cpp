/*
 * Turns a table of Location records into cleanup items for one category. candidates reads the
 * table in order: a record with one path is expanded against the disk, where "*" segments match
 * visible names, and gives one row per match or one per visible child of each match. A record with
 * several paths gives one combined row of whichever paths exist. Each row is titled by its Naming
 * kind and given a detail line. measure then sizes the rows four at a time and drops unreadable or
 * undersized ones, and scan orders the rest with sortBySize.
 */
#include "scanners/developer/LocationScanner.h"

#include "model/Concurrency.h"
#include "model/FileInfo.h"
#include "model/FileSizer.h"
#include "model/FileTarget.h"
#include "model/Graphemes.h"
#include "model/PathDisplay.h"
#include "model/PropertyList.h"
#include "model/Text.h"
#include "platform/PathText.h"
#include "platform/Timestamps.h"
#include "scanners/KnownFolder.h"
#include "scanners/RowOrder.h"
#include "scanners/developer/AppNames.h"
#include "scanners/developer/InstalledApps.h"

#include <algorithm>
#include <array>
#include <ctime>

#include <fnmatch.h>
#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

using Kind = Location::Naming::Kind;

using model::FileInfo::exists;

using platform::lastComponent;
using platform::parentFolder;

// Cuts text at each occurrence of separator. With dropEmpty, empty pieces are discarded, whether
// leading, trailing or between adjacent separators. Example: "/a//b" split at "/" gives {"a","b"},
// and {"","a","","b"} without dropEmpty.
std::vector<std::string> split(const std::string& text, const std::string& separator,
                               bool dropEmpty) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto found = text.find(separator, start);
        std::string part =
            text.substr(start, found == std::string::npos ? std::string::npos : found - start);
        if (!dropEmpty || !part.empty()) {
            parts.push_back(std::move(part));
        }
        if (found == std::string::npos) {
            return parts;
        }
        // Resumes after the whole separator, so a two-character separator such as "--" is never
        // matched across its own first character.
        start = found + separator.size();
    }
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains "from" is not
    // replaced again. Example: "android-34" with "android-" → "Android " gives "Android 34".
    for (auto position = text.find(from); position != std::string::npos;
         position = text.find(from, position + to.size())) {
        text.replace(position, from.size(), to);
    }
    return text;
}

// Joins the parts from index from to the end. A from at or past the end gives an empty string.
std::string joined(const std::vector<std::string>& parts, std::size_t from,
                   const std::string& separator) {
    std::string result;
    for (std::size_t index = from; index < parts.size(); ++index) {
        result += (index == from ? "" : separator) + parts[index];
    }
    return result;
}

// "Project-<hash>" gives "Project" when the dash and hash are at least 21 characters long.
std::string derivedDataTitle(const std::string& name) {
    // rfind picks the last dash, so a project name that holds dashes of its own keeps them. The
    // grapheme count includes the dash: "My-App-" plus 20 hash characters gives "My-App", while
    // "App-v2" stays as it is.
    const auto dash = name.rfind('-');
    if (dash != std::string::npos && model::Graphemes::count(name.substr(dash)) >= 21) {
        return name.substr(0, dash);
    }
    return name;
}

// Reads the last three path components as api, tag and abi. Example:
// ".../android-34/google_apis/arm64-v8a" gives "Android 34", then "google apis", then "arm64-v8a",
// joined by Text::kSeparator. A path with fewer than three components keeps the plain name.
std::string systemImageTitle(const std::string& path, const std::string& name) {
    const auto components = split(path, "/", true);
    if (components.size() < 3) {
        return name;
    }
    const std::size_t count = components.size();
    return replacedAll(components[count - 3], "android-", "Android ") +
           std::string(model::Text::kSeparator) + replacedAll(components[count - 2], "_", " ") +
           std::string(model::Text::kSeparator) + components[count - 1];
}

// The date of an archive as the abbreviated date style writes it in English ("Jan 5, 2024").
std::string abbreviatedDate(std::time_t seconds) {
    // The month names are fixed English strings and are not localized.
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm parts{};
    // localtime_r breaks the time down in the local time zone. A failed conversion or an
    // out-of-range month gives an empty date.
    if (::localtime_r(&seconds, &parts) == nullptr || parts.tm_mon < 0 || parts.tm_mon > 11) {
        return {};
    }
    // tm_year counts from 1900. For tm_mon 0, tm_mday 5 and tm_year 124 this gives "Jan 5, 2024".
    return std::string(kMonths[static_cast<std::size_t>(parts.tm_mon)]) + " " +
           std::to_string(parts.tm_mday) + ", " + std::to_string(parts.tm_year + 1900);
}

// The workspace a DerivedData folder was built from, when its info.plist names one.
std::optional<std::string> derivedDataDetail(const std::string& path, const std::string& home) {
    // A missing info.plist and a missing WorkspacePath key both end in nullopt, which leaves
    // detail to use the record's text or the row's path.
    const auto info = model::PropertyList::read(path + "/info.plist");
    const auto workspace = info ? info->stringAt("WorkspacePath") : std::nullopt;
    // Only an absolute path without NUL can be looked up for what it says.
    if (!workspace || workspace->empty() || workspace->front() != '/' ||
        workspace->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::string detail = model::PathDisplay::abbreviated(*workspace, home);
    // The workspace path is still shown when it is gone, followed by a note that the project no
    // longer exists.
    if (!exists(*workspace)) {
        detail += std::string(model::Text::kSeparator) +
                  model::Text::localized("project no longer exists",
                                         "Fact in a DerivedData row's detail line");
    }
    return detail;
}

std::optional<std::string> archiveDetail(const std::string& path) {
    struct stat status {};
    // lstat reads the entry itself, so an archive that is a symbolic link is dated by the link's
    // own modification time.
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return model::Text::localized("Archived %@",
                                  "Xcode archive row detail; %@ is a date like “Dec 15, 2026”",
                                  {abbreviatedDate(status.st_mtim.tv_sec)});
}

// Expands the record's single path under home. Rows whose listed folder, or whose enclosing
// folder, fails isKnownFolder are skipped.
void addRows(const Location& location, const std::string& home, const InstalledApps& apps,
             std::vector<LocationScanner::Candidate>& candidates) {
    for (const std::string& match : LocationScanner::expand(home + "/" + location.paths.front())) {
        // The folder listed for rows, or the one holding the row, is the home's own.
        if (!isKnownFolder(home, location.perChild ? match : parentFolder(match))) {
            continue;
        }
        std::vector<std::string> rows;
        if (!location.perChild) {
            rows.push_back(match);
        } else {
            for (const std::string& name : model::FileInfo::children(match)) {
                // Hidden children, whose names start with ".", are never made into rows.
                if (name.front() != '.') {
                    rows.push_back(match + "/" + name);
                }
            }
        }
        for (const std::string& row : rows) {
            std::string detail =
                LocationScanner::detail(row, location.naming, location.detail, home);
            // This check runs for every row, whatever its naming, and adds the Local History fact
            // after the detail.
            if (exists(row + "/LocalHistory")) {
                detail += std::string(model::Text::kSeparator) +
                          model::Text::localized(
                              "holds Local History, the IDE's earlier versions of your files",
                              "Fact in a JetBrains or Android Studio cache row's detail line");
            }
            candidates.push_back(
                {{row}, LocationScanner::title(row, location.naming, apps), std::move(detail)});
        }
    }
}

// A row of several fixed paths: one candidate of whichever exist.
void addCombinedRow(const Location& location, const std::string& home, const InstalledApps& apps,
                    std::vector<LocationScanner::Candidate>& candidates) {
    // Tests each path on its own and keeps the existing ones in table order. Example: for paths
    // {"a/x","a/y"} where only a/y exists, the row has paths {home/a/y} and, without a record
    // detail, the detail "~/a".
    std::vector<std::string> existing;
    for (const std::string& path : location.paths) {
        if (exists(home + "/" + path) && isKnownFolder(home, parentFolder(home + "/" + path))) {
            existing.push_back(home + "/" + path);
        }
    }
    if (existing.empty()) {
        return;
    }
    std::string detail = location.detail
                             ? *location.detail
                             : model::PathDisplay::abbreviated(parentFolder(existing[0]), home);
    // The first existing path gives the title, and its parent folder gives the default detail.
    std::string title = LocationScanner::title(existing[0], location.naming, apps);
    candidates.push_back({std::move(existing), std::move(title), std::move(detail)});
}

// Adds up the allocated sizes of all the row's paths and takes the newest lstat modification time
// among them. The row is kept only if at least one path was readable and the total reaches
// kMinimumSize. Example: 600,000 plus 500,000 bytes gives 1,100,000, so the row is kept.
std::optional<model::CleanupItem> measureCandidate(const LocationScanner::Candidate& candidate,
                                                   model::CategoryID category,
                                                   const model::ScanContext& context,
                                                   std::stop_token stop) {
    std::int64_t total = 0;
    bool anyReadable = false;
    std::optional<std::time_t> newest;
    for (const std::string& path : candidate.paths) {
        const auto measurement = model::FileSizer::measure(path, context.progress.get(), stop);
        total += measurement.allocated;
        anyReadable = anyReadable || measurement.readable;
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0) {
            // value_or seeds the comparison with the current time, so the first path that can be
            // stat'ed sets newest on its own.
            newest = std::max(newest.value_or(status.st_mtim.tv_sec), status.st_mtim.tv_sec);
        }
    }
    if (!anyReadable || !LocationScanner::isLargeEnough(total)) {
        return std::nullopt;
    }
    model::TrashRemoval removal;
    for (const std::string& path : candidate.paths) {
        // A path with no FileTarget identity is left out of the removal. If no path has one, the
        // row is dropped.
        if (auto target = model::FileTarget::identity(path)) {
            removal.targets.push_back(std::move(*target));
        }
    }
    if (removal.targets.empty()) {
        return std::nullopt;
    }
    model::CleanupItem item;
    // The first path identifies the item, even for a combined row.
    item.id = candidate.paths.front();
    item.category = category;
    item.title = candidate.title;
    item.detail = candidate.detail;
    item.size = total;
    item.removal = std::move(removal);
    if (newest) {
        item.date = platform::saturatingDate(*newest);
    }
    return item;
}

} // namespace

LocationScanner::LocationScanner(model::CategoryID category, std::vector<Location> locations)
    : m_category(category), m_locations(std::move(locations)) {}

model::ScanResults LocationScanner::scan(const model::ScanContext& context,
                                         std::stop_token stop) const {
    auto items = measure(candidates(m_locations, context), m_category, context, std::move(stop));
    sortBySize(items);
    return {{m_category, model::ScanOutput{std::move(items), {}, std::nullopt}}};
}

std::vector<LocationScanner::Candidate>
LocationScanner::candidates(const std::vector<Location>& locations,
                            const model::ScanContext& context) {
    // InstalledApps is built once per call and shared by the titles of every record.
    const InstalledApps apps(context.systemPaths);
    std::vector<Candidate> result;
    for (const Location& location : locations) {
        // One path means expansion and rows. Several paths mean one combined row. A record with no
        // paths gives nothing.
        if (location.paths.size() == 1) {
            addRows(location, context.home, apps, result);
        } else if (!location.paths.empty()) {
            addCombinedRow(location, context.home, apps, result);
        }
    }
    return result;
}

std::vector<std::string> LocationScanner::expand(const std::string& pattern) {
    std::vector<std::string> prefixes{""};
    for (const std::string& segment : split(pattern, "/", true)) {
        std::vector<std::string> next;
        for (const std::string& prefix : prefixes) {
            if (segment.find('*') == std::string::npos) {
                next.push_back(prefix + "/" + segment);
                continue;
            }
            for (const std::string& name :
                 model::FileInfo::children(prefix.empty() ? "/" : prefix)) {
                if (name.front() != '.' && ::fnmatch(segment.c_str(), name.c_str(), 0) == 0) {
                    next.push_back(prefix + "/" + name);
                }
            }
        }
        prefixes = std::move(next);
    }
    // Unchecked literal segments are only tested here. The empty path stays behind when the
    // pattern has no segments, and it is removed too.
    std::erase_if(prefixes, [](const std::string& path) { return path.empty() || !exists(path); });
    return prefixes;
}

std::string LocationScanner::title(const std::string& path, const Location::Naming& naming,
                                   const InstalledApps& apps) {
    const std::string name = lastComponent(path);
    switch (naming.kind) {
    case Kind::fixed:
        return naming.text;
    case Kind::name:
        return naming.text + name;
    case Kind::parentAndName:
        return lastComponent(parentFolder(path)) + std::string(model::Text::kSeparator) + name;
    case Kind::appName:
        return AppNames::name(name, apps);
    case Kind::derivedData:
        return derivedDataTitle(name);
    case Kind::archive: {
        const auto dot = name.rfind('.');
        // Drops the last extension unless there is no dot or the only dot leads the name. "App
        // 2024.xcarchive" becomes "App 2024", and ".hidden" is left unchanged.
        return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    }
    case Kind::systemImage:
        return systemImageTitle(path, name);
    case Kind::huggingFace: {
        // Empty pieces are kept so that the positions stay fixed. With three or more pieces the
        // first, the kind, is dropped: "models--owner--model" gives "owner/model".
        const auto parts = split(name, "--", false);
        return parts.size() >= 3 ? joined(parts, 1, "/") : name;
    }
    }
    // Reached only for a kind value outside the enumerators.
    return name;
}

std::string LocationScanner::detail(const std::string& path, const Location::Naming& naming,
                                    const std::optional<std::string>& fallback,
                                    const std::string& home) {
    // Only derivedData and archive rows derive a detail. When that fails, the record's own detail
    // wins, and otherwise the path in "~" form.
    std::optional<std::string> derived;
    if (naming.kind == Kind::derivedData) {
        derived = derivedDataDetail(path, home);
    } else if (naming.kind == Kind::archive) {
        derived = archiveDetail(path);
    }
    if (derived) {
        return *derived;
    }
    return fallback ? *fallback : model::PathDisplay::abbreviated(path, home);
}

std::vector<model::CleanupItem> LocationScanner::measure(const std::vector<Candidate>& candidates,
                                                         model::CategoryID category,
                                                         const model::ScanContext& context,
                                                         std::stop_token stop) {
    const auto measured =
        model::Concurrency::map(candidates, 4, stop, [&](const Candidate& candidate) {
            return measureCandidate(candidate, category, context, stop);
        });
    std::vector<model::CleanupItem> items;
    for (const auto& item : measured) {
        if (item) {
            items.push_back(*item);
        }
    }
    return items;
}

} // namespace tarvik::scanners
