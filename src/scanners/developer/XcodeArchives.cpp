/*
 * Finds the archive rows among the items and reads each archive's Info.plist into an Archive
 * record that remembers the row's index. The records are grouped by app name in a map, each group
 * is sorted newest first, and every record rewrites its own row through that index. Rows that
 * aren't archives, the item order and the count therefore stay as handed in. The first archive of
 * each group is marked risky with a Newest badge. The others ask for a second opinion and say
 * whether a newer build of their version exists.
 */
#include "scanners/developer/XcodeArchives.h"

#include "model/DateText.h"
#include "model/PropertyList.h"
#include "model/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>

namespace tarvik::scanners::XcodeArchives {

namespace {

using model::CleanupItem;
using model::PropertyList;
using TimePoint = std::chrono::system_clock::time_point;

// The facts one archive row is relabelled from. index is the row's position in the items handed to
// label, and app is the key archives are grouped by.
struct Archive {
    std::size_t index = 0;
    std::string app;
    std::optional<std::string> version;
    std::optional<std::string> build;
    TimePoint created;
    bool uploaded = false;
};

// The distant past for an archive without any date: the earliest year the clock holds whole.
TimePoint distantPast() {
    using namespace std::chrono;
    return sys_days{year(1700) / January / 1};
}

// A property-list date (seconds since 2001) as a time point; dates beyond about 285 years from
// 1970 are held at that bound so the conversion can't overflow.
TimePoint timeOf(const PropertyList::Date& date) {
    // Adding the offset turns seconds since 2001 into seconds since 1970, the system clock's
    // epoch. A NaN date becomes 0, the 1970 epoch, so the clamp below always gets a number.
    constexpr double kSeconds2001 = 978307200.0;
    constexpr double kBound = 9.0e9;
    double seconds = date.secondsSince2001 + kSeconds2001;
    if (std::isnan(seconds)) {
        seconds = 0;
    }
    // Clamping before the cast keeps the value within what the clock's integer duration holds: a
    // date 1.0e10 seconds past 1970 comes back as 9.0e9.
    seconds = std::clamp(seconds, -kBound, kBound);
    return TimePoint(
        std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds)));
}

// True when some entry of the Distributions array has an uploadEvent dictionary whose state is
// "success". A missing key, a value that isn't an array, an empty array or any entry that isn't a
// dictionary gives false.
bool isUploaded(const PropertyList& info) {
    const PropertyList* distributions = info["Distributions"];
    const PropertyList::Array* list = distributions ? distributions->array() : nullptr;
    // Only a list made wholly of dictionaries counts.
    if (list == nullptr || !std::all_of(list->begin(), list->end(), [](const PropertyList& each) {
            return each.dictionary() != nullptr;
        })) {
        return false;
    }
    for (const PropertyList& distribution : *list) {
        const PropertyList* event = distribution["uploadEvent"];
        if (event != nullptr && event->dictionary() != nullptr &&
            event->stringAt("state") == "success") {
            return true;
        }
    }
    return false;
}

// The archive behind one row, or nothing when the row isn't an archive.
std::optional<Archive> archiveOf(const CleanupItem& item, std::size_t index) {
    const auto* trash = std::get_if<model::TrashRemoval>(&item.removal);
    if (trash == nullptr || trash->targets.empty()) {
        return std::nullopt;
    }
    const std::string& path = trash->targets.front().path;
    if (path.find("/Xcode/Archives/") == std::string::npos || !path.ends_with(".xcarchive")) {
        return std::nullopt;
    }
    // A missing or unreadable Info.plist leaves info empty. The row is still an archive then, and
    // it falls back on the row's title and date below.
    const std::optional<PropertyList> info = PropertyList::read(path + "/Info.plist");
    const PropertyList* props = info ? (*info)["ApplicationProperties"] : nullptr;
    // An ApplicationProperties entry that isn't a dictionary is treated as absent, so no version
    // or build is read from it.
    if (props != nullptr && props->dictionary() == nullptr) {
        props = nullptr;
    }
    Archive archive;
    archive.index = index;
    archive.uploaded = info && isUploaded(*info);
    const std::optional<std::string> identifier =
        props ? props->stringAt("CFBundleIdentifier") : std::nullopt;
    const std::optional<std::string> name = info ? info->stringAt("Name") : std::nullopt;
    // The grouping key is the bundle identifier, else the archive's Name, else the row title.
    // Archives that differ in which of these they carry land in separate groups.
    archive.app = identifier.value_or(name.value_or(item.title));
    if (props != nullptr) {
        archive.version = props->stringAt("CFBundleShortVersionString");
        archive.build = props->stringAt("CFBundleVersion");
    }
    const PropertyList* creation = info ? (*info)["CreationDate"] : nullptr;
    const auto date = creation ? creation->date() : std::nullopt;
    // The property-list creation date wins, then the row's own date, then distantPast, which sorts
    // such an archive last in its group.
    archive.created = date ? timeOf(*date) : item.date ? *item.date : distantPast();
    return archive;
}

// Rewrites the row of the archive at place in its app's group, newest first.
void relabel(CleanupItem& item, const Archive& archive, const std::vector<Archive>& group,
             std::size_t place) {
    std::vector<std::string> facts;
    if (archive.version) {
        facts.push_back(archive.build
                            ? model::Text::localized("Version %@ (%@)",
                                                     "Xcode archive detail; first %@ is the app "
                                                     "version, second %@ the build number",
                                                     {*archive.version, *archive.build})
                            : model::Text::localized("Version %@",
                                                     "Xcode archive detail; %@ is the app version",
                                                     {*archive.version}));
    }
    facts.push_back(model::Text::localized("archived %@",
                                           "Fact in an Xcode archive's detail line; %@ is a date "
                                           "and time like “Dec 15, 2026 at 3:07 PM”",
                                           {dateAndTime(archive.created)}));
    if (archive.uploaded) {
        facts.push_back(
            model::Text::localized("uploaded to Apple", "Fact in an Xcode archive's detail line"));
    }
    std::optional<std::string> badge;
    model::Safety level = model::Safety::askAI;
    // place 0 is the first archive of the group after label's newest-first sort.
    if (place == 0) {
        facts.push_back(model::Text::localized(
            "newest archive of this app: its build and crash symbols exist only here",
            "Fact in an Xcode archive's detail line"));
        badge = model::Text::localized("Newest", "Badge of the newest Xcode archive of an app");
        level = model::Safety::risky;
    } else {
        // Looks only at archives placed before this one. For versions 2.0, 1.5, 2.0 by place, this
        // gives true for place 2 and false for place 1. An archive without a version always gets
        // the git-tag fact.
        const bool newerOfSameVersion =
            archive.version &&
            std::any_of(group.begin(), group.begin() + static_cast<std::ptrdiff_t>(place),
                        [&](const Archive& newer) { return newer.version == archive.version; });
        facts.push_back(
            newerOfSameVersion
                ? model::Text::localized("a newer build of this version exists",
                                         "Fact in an Xcode archive's detail line")
                : model::Text::localized("the build comes back from its git tag; only crash "
                                         "symbols for this build are lost",
                                         "Fact in an Xcode archive's detail line"));
    }
    // A fresh item is built, so fields not copied here, such as lockedReason, fall back to their
    // defaults. The date becomes the archive's created time, which may be distantPast.
    CleanupItem relabelled;
    relabelled.id = item.id;
    relabelled.category = item.category;
    relabelled.title = item.title;
    relabelled.badge = std::move(badge);
    relabelled.detail = model::Text::joined(facts);
    relabelled.size = item.size;
    relabelled.removal = item.removal;
    relabelled.date = archive.created;
    relabelled.safetyLevel = level;
    item = std::move(relabelled);
}

} // namespace

std::vector<CleanupItem> label(std::vector<CleanupItem> items) {
    std::map<std::string, std::vector<Archive>> groups;
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (auto archive = archiveOf(items[index], index)) {
            groups[archive->app].push_back(std::move(*archive));
        }
    }
    for (auto& [app, group] : groups) {
        // stable_sort keeps row order among archives with equal created times, so the earlier such
        // row gets place 0 and the risky level.
        std::stable_sort(group.begin(), group.end(),
                         [](const Archive& a, const Archive& b) { return a.created > b.created; });
        for (std::size_t place = 0; place < group.size(); ++place) {
            relabel(items[group[place].index], group[place], group, place);
        }
    }
    return items;
}

std::string dateAndTime(std::chrono::system_clock::time_point time) {
    return model::DateText::dateAndTime(time);
}

} // namespace tarvik::scanners::XcodeArchives
