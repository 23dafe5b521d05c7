/*
 * Answers questions about Xcode and its simulators by running the developer tools each time and
 * reading their output. hasXcode runs xcode-select and checks the folder it prints. runtimeName
 * builds a display name with nonEmptyPieces. isRunning and usedSinceScan read the device listing
 * from SimulatorLists, and isRunning also reads the runtime listing when it is asked about a
 * runtime. Whenever a listing can't be had, both answer true, so a removal check holds back rather
 * than going ahead on an unknown.
 */
#include "scanners/developer/SimulatorProbes.h"

#include "model/ProcessRunner.h"
#include "model/Whitespace.h"
#include "scanners/developer/DeveloperTools.h"
#include "scanners/developer/SimulatorLists.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <sys/stat.h>

namespace tarvik::scanners::SimulatorProbes {

namespace {

// Bounds the xcode-select run; a run that hits it reports timedOut, and hasXcode then answers
// false.
constexpr std::chrono::seconds kSelectTimeout{10};

// Splits text at separator and drops empty pieces, so "a..b." gives {"a", "b"}; an empty text
// gives no pieces.
std::vector<std::string> nonEmptyPieces(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // "<=" lets the piece that runs to the end of text be read; after it, start is size + 1 and
    // the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

} // namespace

bool hasXcode(const platform::ToolPaths& tools, std::stop_token stop, bool* wasShort) {
    const auto result = model::ProcessRunner::run(toolPath(tools, "xcode-select"), {"-p"},
                                                  kSelectTimeout, {}, std::move(stop));
    // Set whether or not the run succeeds, so the caller can tell "no Xcode" from "couldn't ask".
    if (wasShort != nullptr) {
        *wasShort = model::ProcessRunner::isShortage(result);
    }
    // Null when the run produced no output, for example when the tool couldn't start.
    const auto* output = std::get_if<model::ProcessRunner::Output>(&result);
    if (output == nullptr || output->status != 0 || output->timedOut) {
        return false;
    }
    const std::string folder = model::Whitespace::trimmed(output->output);
    struct stat status {};
    // lstat doesn't follow a final link, so a folder that is itself a link counts as existing even
    // when its target is gone.
    return folder.ends_with(".app/Contents/Developer") && ::lstat(folder.c_str(), &status) == 0;
}

// An identifier with no non-empty dotted parts, such as "" or "...", comes back unchanged.
std::string runtimeName(const std::string& identifier) {
    const std::vector<std::string> components = nonEmptyPieces(identifier, '.');
    if (components.empty()) {
        return identifier;
    }
    const std::vector<std::string> parts = nonEmptyPieces(components.back(), '-');
    if (parts.empty()) {
        return components.back();
    }
    std::string version;
    // Joins every dash piece after the first with "."; "watchOS-10-2" gives version "10.2".
    for (std::size_t index = 1; index < parts.size(); ++index) {
        version += (index > 1 ? "." : "") + parts[index];
    }
    return parts.front() + " " + version;
}

bool isRunning(const platform::ToolPaths& tools, const std::optional<std::string>& device,
               const std::optional<std::string>& runtime, std::stop_token stop) {
    const auto listed = SimulatorLists::listDevices(tools, stop);
    const auto* devices = std::get_if<SimulatorLists::DeviceList>(&listed);
    if (devices == nullptr) {
        return true;
    }
    // A given device decides alone; runtime is not looked at.
    if (device) {
        for (const auto& [key, group] : devices->devices) {
            for (const SimulatorLists::Device& each : group) {
                // Only a listed device with this udid counts; the first running match answers.
                if (each.udid == *device && SimulatorLists::isRunning(each)) {
                    return true;
                }
            }
        }
        return false;
    }
    // Neither device nor runtime given: nothing can be ruled out.
    if (!runtime) {
        return true;
    }
    const auto runtimes = SimulatorLists::listRuntimes(tools, stop);
    const auto* records = std::get_if<std::vector<SimulatorLists::Runtime>>(&runtimes);
    if (records == nullptr) {
        return true;
    }
    // The runtime is looked up by its install identifier, and its runtimeIdentifier is the key the
    // device listing groups devices under.
    const auto record = std::find_if(records->begin(), records->end(),
                                     [&](const auto& each) { return each.identifier == *runtime; });
    if (record == records->end() || !record->runtimeIdentifier) {
        return true;
    }
    const auto group =
        std::find_if(devices->devices.begin(), devices->devices.end(),
                     [&](const auto& entry) { return entry.first == *record->runtimeIdentifier; });
    // No device group for the runtime means no device on it, so none can be running.
    if (group == devices->devices.end()) {
        return false;
    }
    return std::any_of(group->second.begin(), group->second.end(), SimulatorLists::isRunning);
}

bool usedSinceScan(const platform::ToolPaths& tools, const std::string& device,
                   const std::optional<std::string>& lastUsed, std::stop_token stop) {
    const auto listed = SimulatorLists::listDevices(tools, std::move(stop));
    const auto* devices = std::get_if<SimulatorLists::DeviceList>(&listed);
    if (devices == nullptr) {
        return true;
    }
    for (const auto& [key, group] : devices->devices) {
        for (const SimulatorLists::Device& each : group) {
            if (each.udid == device) {
                // The first listed device with this udid decides; two absent last-used values
                // compare equal, which means not used.
                return each.lastUsedAt != lastUsed;
            }
        }
    }
    return true;
}

} // namespace tarvik::scanners::SimulatorProbes
