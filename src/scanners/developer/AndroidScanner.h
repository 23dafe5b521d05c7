#pragma once
// The Android category: Gradle's and the Android tools' data that can be downloaded or rebuilt,
// and one row per Android emulator (AVD), locked while that emulator runs.

#include "model/Scanner.h"
#include "platform/ToolPaths.h"

#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::scanners {

class AndroidScanner final : public model::Scanner {
public:
    std::vector<model::CategoryID> categories() const override {
        return {model::CategoryID::android};
    }

    // The known Android locations of the home folder, then every "*.avd" entry of
    // "~/.android/avd" with its ".ini" description file. When the process list can't be read,
    // every emulator counts as running.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

    // The names of the emulators running now, from every process's full command line ("-avd N"
    // or "@N" on a line that mentions "qemu-system" or "emulator"); nothing when ps can't start,
    // fails or doesn't answer within 10 seconds. The removal engine asks again before it moves
    // an emulator.
    // When ps couldn't start for want of resources, *wasShort (if given) is set.
    static std::optional<std::set<std::string>>
    runningAVDs(const platform::ToolPaths& tools, std::stop_token stop, bool* wasShort = nullptr);

    // The names read from ps's output, by the rules above.
    static std::set<std::string> emulatorNames(const std::string& processList);
};

} // namespace tarvik::scanners
