#pragma once
// The simulator tool's two listings, of devices and of installed runtimes, decoded strictly from
// its JSON: a listing succeeds whole or fails with a message for the user.

#include "platform/ToolPaths.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarvik::scanners::SimulatorLists {

// One simulator device. Optional fields are absent when their key is missing or null.
struct Device {
    std::string udid;
    std::string name;
    std::optional<std::string> state;
    std::optional<bool> isAvailable; // missing counts as available
    std::optional<std::string> availabilityError;
    std::optional<std::string> dataPath;
    std::optional<std::int64_t> dataPathSize;
    std::optional<std::string> lastUsedAt; // ISO 8601 text, kept as the tool printed it
    friend bool operator==(const Device&, const Device&) = default;
};

// The devices grouped under the runtime identifier they run on, in the listing's order.
struct DeviceList {
    std::vector<std::pair<std::string, std::vector<Device>>> devices;
    friend bool operator==(const DeviceList&, const DeviceList&) = default;
};

// One installed runtime.
struct Runtime {
    std::string identifier; // by which it is removed
    std::optional<std::string> version;
    std::optional<std::string> build;
    std::optional<std::string> runtimeIdentifier; // the device listing's key for its devices
    std::optional<std::int64_t> sizeBytes;
    std::optional<bool> deletable; // missing counts as not deletable
    std::optional<std::string> lastUsedAt;
    friend bool operator==(const Runtime&, const Runtime&) = default;
};

// A listing's records, or the message that says why there are none: the system's reason when
// the tool didn't start, the tool's own error when it failed or the time-out's text, or why the
// output couldn't be read.
template <typename Records> using Listing = std::variant<Records, std::string>;

inline constexpr std::chrono::seconds kListingTimeout{60};

// "simctl list devices --json" through xcrun.
Listing<DeviceList> listDevices(const platform::ToolPaths& tools, std::stop_token stop,
                                std::chrono::milliseconds timeout = kListingTimeout);
// "simctl runtime list --json" through xcrun; the runtimes in the output's order.
Listing<std::vector<Runtime>> listRuntimes(const platform::ToolPaths& tools, std::stop_token stop,
                                           std::chrono::milliseconds timeout = kListingTimeout);

// Decoding alone: any missing required key, value of the wrong type, number that is not a whole
// 64-bit integer or text around the JSON fails the whole listing.
Listing<DeviceList> decodeDevices(std::string_view json);
Listing<std::vector<Runtime>> decodeRuntimes(std::string_view json);

// Everything but exactly "Shutdown" counts as running, a missing state included.
bool isRunning(const Device& device);

// "2024-05-01T10:20:30Z" or with a "+02:00" offset; no fractional seconds.
std::optional<std::chrono::system_clock::time_point>
lastUsedDate(const std::optional<std::string>& text);

// Shapes of identifiers that go back to the simulator tool as arguments.
bool isDeviceID(std::string_view text);  // a UUID: 8-4-4-4-12 hexadecimal digits
bool isRuntimeID(std::string_view text); // letters, digits, "._-", starting with a letter or digit

} // namespace tarvik::scanners::SimulatorLists
