/*
 * Builds the Simulators category from two tool listings. It first asks whether Xcode is present,
 * then reads the device listing, which fills DeviceTables and yields one row per device. Only
 * after that does it read the runtime listing, whose rows use those tables. The order matters:
 * runtime rows need the device counts, the set of running runtimes and any listing failure. The
 * rows are sorted by size at the end, and SimulatorScanner::scan wraps the result as the only
 * category.
 */
#include "scanners/developer/SimulatorScanner.h"

#include "model/ByteCountFormatter.h"
#include "model/FileSizer.h"
#include "model/NotScanned.h"
#include "model/RelativeDate.h"
#include "model/Text.h"
#include "scanners/RowOrder.h"
#include "scanners/developer/SimulatorLists.h"
#include "scanners/developer/SimulatorProbes.h"

#include <algorithm>
#include <map>
#include <set>

namespace tarvik::scanners {

namespace {

using model::CleanupItem;
using model::Text::localized;
using SimulatorLists::Device;
using SimulatorLists::Runtime;

// What the device listing told about each runtime identifier.
struct DeviceTables {
    // Devices per runtime key, counted before device rows are filtered, so devices without a row
    // still count.
    std::map<std::string, std::int64_t> deviceCount;
    // Runtime keys that have at least one running device; a runtime whose key is here can't be
    // removed.
    std::set<std::string> running;
    std::optional<std::string> failure; // the note's text when the listing failed
};

// Shared by device and runtime rows so the "used" fact reads the same in both.
std::string usedFact(model::Clock::time_point date, model::Clock::time_point now) {
    return localized("used %@",
                     "Fact in a row's detail line; %@ is a relative date like '3 months ago'",
                     {model::relativeDescription(date, now)});
}

// The allocated size of the folder holding the device's data; 0 for a path that names no
// such folder below the root.
std::int64_t measuredSize(const std::string& dataPath, std::stop_token stop) {
    // Measures the folder that holds dataPath, so "/a/b/data" measures "/a/b". "/data" (slash at
    // 0), a relative path, or any ".." part gives 0.
    const std::size_t slash = dataPath.rfind('/');
    if (!dataPath.starts_with('/') || slash == std::string::npos || slash == 0 ||
        dataPath.find("/../") != std::string::npos || dataPath.ends_with("/..")) {
        return 0;
    }
    return model::FileSizer::measure(dataPath.substr(0, slash), nullptr, std::move(stop)).allocated;
}

std::string deviceDetail(const Device& device, const std::string& runtimeName,
                         const std::optional<model::Clock::time_point>& date,
                         model::Clock::time_point now) {
    std::vector<std::string> facts{runtimeName};
    // Only a definite false marks the device unavailable; anything else gets the available facts.
    if (device.isAvailable != false) {
        facts.push_back(date ? usedFact(*date, now)
                             : localized("never used", "Fact in a simulator's detail line"));
        facts.push_back(
            localized("removing it keeps %@",
                      "Fact in a simulator device's detail line; %@ is a runtime like iOS 17.5",
                      {runtimeName}));
    } else {
        // Xcode's own reason when given, otherwise a fixed text.
        const std::string reason = device.availabilityError.value_or(
            localized("runtime is missing", "Why a simulator device can't run, in parentheses"));
        facts.push_back(localized("can't run: its iOS is gone (%@)",
                                  "Fact in a simulator device's detail line; %@ is the reason "
                                  "from Xcode (English)",
                                  {reason}));
    }
    return model::Text::joined(facts);
}

CleanupItem deviceItem(const Device& device, const std::string& runtime,
                       const model::ScanContext& context, std::stop_token stop) {
    const bool available = device.isAvailable != false;
    // The last-used text is parsed once; the date feeds both the detail line and the row's date.
    const auto date = SimulatorLists::lastUsedDate(device.lastUsedAt);
    CleanupItem item;
    item.id = "sim:device:" + device.udid;
    item.category = model::CategoryID::simulators;
    item.title = device.name;
    item.badge = available ? localized("Device", "Badge of a simulator device")
                           : localized("Unavailable",
                                       "Badge of a simulator device whose iOS version is gone");
    item.detail = deviceDetail(device, SimulatorProbes::runtimeName(runtime), date, context.now);
    // A size the listing reports is used and clamped at 0. A folder is measured only when no size
    // is reported, and with neither the row keeps its default size.
    if (device.dataPathSize) {
        item.size = std::max<std::int64_t>(0, *device.dataPathSize);
    } else if (device.dataPath) {
        item.size = measuredSize(*device.dataPath, std::move(stop));
    }
    // Keeps the last-used text as the scan saw it, which is the lastUsed that usedSinceScan
    // compares against.
    item.removal = model::SimulatorDevice{device.udid, device.lastUsedAt};
    // A running device stays listed but can't be selected.
    if (SimulatorLists::isRunning(device)) {
        item.lockedReason = localized("Running. Shut it down to remove it.",
                                      "Why a running simulator device can't be selected");
    }
    item.date = date;
    // A device that can't run is marked as the safe kind to remove.
    if (!available) {
        item.safetyLevel = model::Safety::safe;
    }
    return item;
}

// Zero gets its own wording; otherwise the plural form follows count. For example, 3 and 7 GB read
// "3 devices stop working without it; getting it back is a 7 GB download" (size formatted by
// formatBytes).
std::string devicesFact(std::int64_t count, std::int64_t sizeBytes) {
    if (count == 0) {
        return localized("no devices use it", "Fact in a simulator runtime's detail line");
    }
    return model::Text::localizedCount(
        "%lld devices stop working without it; getting it back is a %@ download",
        "%lld device stops working without it; getting it back is a %@ download",
        "Fact in a simulator runtime's detail line; %lld is the number of devices, %@ a download "
        "size",
        count, {count, model::formatBytes(sizeBytes)});
}

CleanupItem runtimeItem(const Runtime& runtime, const DeviceTables& tables,
                        model::Clock::time_point now) {
    // With no runtimeIdentifier the key is "", which a device key normally doesn't match, so the
    // count is 0.
    const std::string key = runtime.runtimeIdentifier.value_or("");
    const auto counted = tables.deviceCount.find(key);
    const std::int64_t count = counted == tables.deviceCount.end() ? 0 : counted->second;
    // An unknown or negative size becomes 0, both for the row and for the download size in the
    // facts.
    const std::int64_t size = std::max<std::int64_t>(0, runtime.sizeBytes.value_or(0));
    const auto date = SimulatorLists::lastUsedDate(runtime.lastUsedAt);

    // When there's no runtimeIdentifier to name it, the name falls back to the version, or to an
    // empty version.
    const std::string name =
        runtime.runtimeIdentifier
            ? SimulatorProbes::runtimeName(*runtime.runtimeIdentifier)
            : localized("Simulator %@", "Simulator runtime name; %@ is its version",
                        {runtime.version.value_or("")});
    std::vector<std::string> facts{
        localized("Build %@", "Simulator runtime detail; %@ is a build number like 21F79",
                  {runtime.build.value_or("?")})};
    if (date) {
        facts.push_back(usedFact(*date, now));
    }
    // Without a device listing nothing is known about the devices on it.
    if (!tables.failure) {
        facts.push_back(devicesFact(count, size));
    }

    CleanupItem item;
    item.id = "sim:runtime:" + runtime.identifier;
    item.category = model::CategoryID::simulators;
    item.title = localized("%@ runtime",
                           "Simulator runtime row title; %@ is a platform like iOS 17.5", {name});
    item.badge = localized("Runtime", "Badge of a simulator runtime");
    item.detail = model::Text::joined(facts);
    item.size = size;
    item.removal = model::SimulatorRuntime{runtime.identifier};
    // The reasons are checked in this order and only the first applies: not deletable, then a
    // device listing failure, then a running device. Only a definite true makes a runtime
    // deletable.
    if (runtime.deletable != true) {
        item.lockedReason = localized(
            "Installed with Xcode; remove it in Xcode Settings \u203A Components.",
            "Why a simulator runtime can't be selected; Xcode Settings \u203A Components is "
            "Xcode's menu path");
    } else if (tables.failure) {
        // Without a device listing, running devices can't be ruled out, so the failure note itself
        // locks the row.
        item.lockedReason = tables.failure;
    } else if (tables.running.contains(key)) {
        item.lockedReason = localized("A simulator on it is running. Shut it down to remove it.",
                                      "Why a simulator runtime can't be selected or removed");
    }
    item.date = date;
    return item;
}

model::ScanOutput scanSimulators(const model::ScanContext& context, std::stop_token stop) {
    bool wasShort = false;
    // wasShort separates "couldn't run the check" (the standard not-scanned note) from "Xcode
    // absent".
    if (!SimulatorProbes::hasXcode(context.tools, stop, &wasShort)) {
        if (wasShort) {
            return {{}, {model::notScannedNote()}, std::nullopt};
        }
        return {{},
                {localized("Xcode isn't installed, so there are no simulators to manage.",
                           "Note in the Simulators category")},
                std::nullopt};
    }
    std::vector<CleanupItem> items;
    std::vector<std::string> notes;
    DeviceTables tables;
    const auto devices = SimulatorLists::listDevices(context.tools, stop);
    if (const auto* list = std::get_if<SimulatorLists::DeviceList>(&devices)) {
        for (const auto& [runtime, group] : list->devices) {
            // "+=" adds up the groups if a runtime key appears more than once.
            tables.deviceCount[runtime] += static_cast<std::int64_t>(group.size());
            if (std::any_of(group.begin(), group.end(), SimulatorLists::isRunning)) {
                tables.running.insert(runtime);
            }
            for (const Device& device : group) {
                // Devices whose udid doesn't pass isDeviceID get no row but are already counted
                // and checked for running above.
                if (SimulatorLists::isDeviceID(device.udid)) {
                    items.push_back(deviceItem(device, runtime, context, stop));
                }
            }
        }
    } else {
        // The failure alternative holds the tool's error text; it becomes both a note and each
        // runtime row's lock reason.
        tables.failure = localized("Couldn't list simulator devices: %@",
                                   "Note in the Simulators category; %@ is the error message",
                                   {std::get<std::string>(devices)});
        notes.push_back(*tables.failure);
    }
    const auto runtimes = SimulatorLists::listRuntimes(context.tools, stop);
    // A failed runtime listing adds no rows and no note.
    if (const auto* list = std::get_if<std::vector<Runtime>>(&runtimes)) {
        for (const Runtime& runtime : *list) {
            if (SimulatorLists::isRuntimeID(runtime.identifier)) {
                items.push_back(runtimeItem(runtime, tables, context.now));
            }
        }
    }
    // Device and runtime rows are mixed and then ordered together by size.
    sortBySize(items);
    return {std::move(items), std::move(notes), std::nullopt};
}

} // namespace

model::ScanResults SimulatorScanner::scan(const model::ScanContext& context,
                                          std::stop_token stop) const {
    // One result, keyed by the only category this scanner reports.
    return {{model::CategoryID::simulators, scanSimulators(context, std::move(stop))}};
}

} // namespace tarvik::scanners
