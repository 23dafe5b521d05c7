#pragma once
// Questions about Xcode and its simulators, asked by the simulator scan and again right before a
// simulator is removed. Each question lists afresh; nothing is cached.

#include "platform/ToolPaths.h"

#include <optional>
#include <stop_token>
#include <string>

namespace tarvik::scanners::SimulatorProbes {

// Whether the selected developer folder lies inside an Xcode application bundle that still
// exists. False when xcode-select can't start, fails, times out (10 seconds) or names the
// stand-alone command-line tools.
// When it couldn't start for want of resources, *wasShort (if given) is set: nothing is known.
bool hasXcode(const platform::ToolPaths& tools, std::stop_token stop, bool* wasShort = nullptr);

// "com.apple.CoreSimulator.SimRuntime.iOS-17-5" gives "iOS 17.5"; never fails.
std::string runtimeName(const std::string& identifier);

// True when the device (looked at alone when given), or any device on the runtime, is running,
// and whenever that can't be told: a listing failed, or the runtime or its runtime identifier
// isn't listed. A device that is no longer listed isn't running.
bool isRunning(const platform::ToolPaths& tools, const std::optional<std::string>& device,
               const std::optional<std::string>& runtime, std::stop_token stop);

// True when the device's last-used text differs from lastUsed (texts, not dates), when it is no
// longer listed, or when the listing failed.
bool usedSinceScan(const platform::ToolPaths& tools, const std::string& device,
                   const std::optional<std::string>& lastUsed, std::stop_token stop);

} // namespace tarvik::scanners::SimulatorProbes
