/*
 * Feeds the same input to both simulator-list decoders and, for whatever each accepts, runs the ID
 * checks and date parsing over every runtime and device it yields. Every result is discarded, so
 * only a crash or a failed check inside those calls counts.
 */
#include "FuzzTargets.h"

#include "scanners/developer/SimulatorLists.h"

#include <variant>

namespace tarvik::fuzz {

// The same bytes as both listings of the simulator tool.
void simulatorLists(std::string_view input) {
    namespace Lists = scanners::SimulatorLists;
    const auto devices = Lists::decodeDevices(input);
    if (const auto* list = std::get_if<Lists::DeviceList>(&devices)) {
        for (const auto& [runtime, group] : list->devices) {
            static_cast<void>(Lists::isRuntimeID(runtime));
            for (const Lists::Device& device : group) {
                static_cast<void>(Lists::isDeviceID(device.udid));
                static_cast<void>(Lists::isRunning(device));
                static_cast<void>(Lists::lastUsedDate(device.lastUsedAt));
            }
        }
    }
    const auto runtimes = Lists::decodeRuntimes(input);
    if (const auto* list = std::get_if<std::vector<Lists::Runtime>>(&runtimes)) {
        for (const Lists::Runtime& runtime : *list) {
            static_cast<void>(Lists::isRuntimeID(runtime.identifier));
            static_cast<void>(Lists::lastUsedDate(runtime.lastUsedAt));
        }
    }
    // The raw input goes to the date parser as well, so it sees text that neither decoder
    // produced.
    static_cast<void>(Lists::lastUsedDate(std::string(input)));
}

} // namespace tarvik::fuzz
