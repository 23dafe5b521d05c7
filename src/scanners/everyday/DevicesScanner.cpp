/*
 * Builds the devices category from two sources: update downloads found by the shared location
 * scanner, and one row per folder in the local backup folder, read two at a time. Each backup row
 * reads the folder's Info.plist for the device name, the OS version and the last backup date. When
 * the plist date is missing or out of range, the folder's own modification time is used instead.
 * Both kinds of row go into one output, sorted by size.
 */
#include "scanners/everyday/DevicesScanner.h"

#include "model/Concurrency.h"
#include "model/DateText.h"
#include "model/FileInfo.h"
#include "model/FileSizer.h"
#include "model/FileTarget.h"
#include "model/PropertyList.h"
#include "model/Text.h"
#include "platform/Timestamps.h"
#include "scanners/KnownFolder.h"
#include "scanners/RowOrder.h"
#include "scanners/developer/KnownLocations.h"
#include "scanners/developer/LocationScanner.h"

#include <array>
#include <cmath>
#include <ctime>
#include <optional>

#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

using Clock = std::chrono::system_clock;

// Seconds from 1970-01-01 to 2001-01-01, the property-list epoch.
constexpr double kPropertyListEpoch = 978'307'200.0;

std::optional<Clock::time_point> dateOf(const model::PropertyList::Date& date) {
    // Moves seconds since 2001 onto the Unix epoch and drops fractions, so 0 gives 978,307,200 and
    // -0.5 gives 978,307,199.
    const double seconds = std::floor(date.secondsSince2001 + kPropertyListEpoch);
    // Far outside what a backup can carry (and what the clock can hold): unknown.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e11) {
        return std::nullopt;
    }
    return platform::saturatingDate(static_cast<std::int64_t>(seconds));
}

std::optional<model::CleanupItem>
backupRow(const std::string& path, const model::ScanContext& context, std::stop_token stop) {
    // Measurement comes first, so a backup that can't be read through gives no row before any
    // watch target is made.
    const auto measurement = model::FileSizer::measure(path, context.progress.get(), stop);
    if (!measurement.readable) {
        return std::nullopt;
    }
    // Without a watch target the row would have nothing to trash, so the backup is left out.
    auto target = model::FileTarget::watching(path, stop);
    if (!target) {
        return std::nullopt;
    }
    const auto plist = model::PropertyList::read(path + "/Info.plist");
    // A plist that reads but whose root isn't a dictionary is treated as absent, so every key
    // lookup below gives nothing.
    const model::PropertyList* info = plist && plist->dictionary() != nullptr ? &*plist : nullptr;
    const auto plistText = [&](const char* key) {
        return info != nullptr ? info->stringAt(key) : std::nullopt;
    };

    // "Device Name" is used when present; "Display Name" only fills in when it is missing.
    std::optional<std::string> title = plistText("Device Name");
    if (!title) {
        title = plistText("Display Name");
    }
    std::optional<Clock::time_point> date;
    if (const model::PropertyList* value = info != nullptr ? (*info)["Last Backup Date"] : nullptr;
        value != nullptr && value->date()) {
        date = dateOf(*value->date());
    }
    struct stat status {};
    // Reached only when the plist gave no usable date; lstat reads the folder entry itself, not
    // the target of a link.
    if (!date && ::lstat(path.c_str(), &status) == 0) {
        date = platform::saturatingDate(status.st_mtim);
    }
    std::string detail;
    // The detail is "iOS <version>", the separator, then the backed-up fact; with no version, only
    // the fact.
    if (const auto version = plistText("Product Version")) {
        detail = "iOS " + *version + std::string(model::Text::kSeparator);
    }
    detail +=
        date ? model::Text::localized(
                   "backed up %@",
                   "Fact in a device backup's detail line; %@ is a date like “Dec 15, 2026”",
                   {DevicesScanner::abbreviatedDate(*date)})
             : model::Text::localized("backup", "Device backup detail when its date is unknown");

    model::CleanupItem item;
    item.id = path;
    item.category = model::CategoryID::devices;
    item.title =
        title ? *title
              : model::Text::localized("Device backup",
                                       "Title of an iPhone or iPad backup without a device name");
    item.badge = model::Text::localized("Backup", "Badge of an iPhone or iPad backup");
    item.detail = std::move(detail);
    item.size = measurement.allocated;
    item.removal = model::TrashRemoval{{std::move(*target)}};
    item.date = date;
    return item;
}

} // namespace

std::string DevicesScanner::abbreviatedDate(Clock::time_point date) {
    return model::DateText::abbreviatedDate(date);
}

model::ScanResults DevicesScanner::scan(const model::ScanContext& context,
                                        std::stop_token stop) const {
    // Update downloads come from the shared location list; its devices output, if any, becomes the
    // base that the backup rows are added to.
    const LocationScanner updates(model::CategoryID::devices, KnownLocations::devices());
    model::ScanResults results = updates.scan(context, stop);
    model::ScanOutput output;
    if (auto found = results.find(model::CategoryID::devices); found != results.end()) {
        output = std::move(found->second);
    }

    const std::string folder = context.home + "/Library/Application Support/MobileSync/Backup";
    // Without a known backup folder, the update rows are returned on their own, still sorted.
    if (!isKnownFolder(context.home, folder)) {
        sortBySize(output.items);
        return {{model::CategoryID::devices, std::move(output)}};
    }
    const std::vector<std::string> names = model::FileInfo::children(folder);
    struct stat status {};
    // The note appears only when the folder exists, lists empty and Full Disk Access is missing; a
    // missing folder, or an empty one listed with access, gives no note.
    if (::lstat(folder.c_str(), &status) == 0 && names.empty() && !context.fullDiskAccess) {
        output.notes.push_back(
            model::Text::localized("Device backups can be listed only with Full Disk Access.",
                                   "Note in the iPhone & iPad category"));
    }
    std::vector<std::string> backups;
    for (const std::string& name : names) {
        // Names beginning with a dot are not taken as backups.
        if (!name.starts_with('.')) {
            backups.push_back(folder + "/" + name);
        }
    }
    // Two backups are handled at a time, all sharing the same stop token; a backup that gives no
    // row is skipped.
    for (auto& row : model::Concurrency::map(backups, 2, stop, [&](const std::string& path) {
             return backupRow(path, context, stop);
         })) {
        if (row) {
            output.items.push_back(std::move(*row));
        }
    }
    // Updates and backups are sorted together into one list.
    sortBySize(output.items);
    return {{model::CategoryID::devices, std::move(output)}};
}

} // namespace tarvik::scanners
