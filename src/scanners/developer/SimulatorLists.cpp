/*
 * Runs the simulator tool through xcrun and decodes its JSON into devices and runtimes. runListing
 * yields either the standard output or a failure text. decodeDevices or decodeRuntimes then parse
 * that output without exceptions and stop at the first bad field, returning a localized message
 * rather than partial records. Field readers fill the record in place: a missing required string
 * fails, while an optional field is simply left empty. Helpers also parse last-used timestamps and
 * check the shape of identifiers before they go back to the tool as arguments.
 */
#include "scanners/developer/SimulatorLists.h"

#include "model/ProcessRunner.h"
#include "model/Text.h"
#include "scanners/developer/DeveloperTools.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace tarvik::scanners::SimulatorLists {

namespace {

using Json = nlohmann::ordered_json;

// missing is for a required key that is absent or null; format is for any value of the wrong type
// or shape, and also for unparsable JSON.
enum class DecodeError { missing, format };

std::string message(DecodeError error) {
    return error == DecodeError::missing
               ? model::Text::localized("The data couldn't be read because it is missing.",
                                        "Why the simulator tool's answer couldn't be read")
               : model::Text::localized(
                     "The data couldn't be read because it isn't in the correct format.",
                     "Why the simulator tool's answer couldn't be read");
}

// Field readers: each leaves an optional field empty for a missing key or null, and returns the
// error that fails the listing.
using Result = std::optional<DecodeError>;

// The required-string overload: unlike the optional one, an absent or null key fails with missing,
// so udid, name and identifier must always be present.
Result readString(const Json& object, const char* key, std::string& field) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return DecodeError::missing;
    }
    if (!found->is_string()) {
        return DecodeError::format;
    }
    field = found->get<std::string>();
    return std::nullopt;
}

Result readString(const Json& object, const char* key, std::optional<std::string>& field) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        return DecodeError::format;
    }
    field = found->get<std::string>();
    return std::nullopt;
}

Result readBool(const Json& object, const char* key, std::optional<bool>& field) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_boolean()) {
        return DecodeError::format;
    }
    field = found->get<bool>();
    return std::nullopt;
}

// Accepts JSON numbers stored as unsigned, signed or floating point, and yields a signed 64-bit
// value or a format error.
Result readInt64(const Json& object, const char* key, std::optional<std::int64_t>& field) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        // An unsigned value above the signed maximum fails instead of wrapping:
        // 9223372036854775807 fits, 9223372036854775808 fails.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return DecodeError::format;
        }
        field = static_cast<std::int64_t>(value);
    } else if (found->is_number_integer()) {
        field = found->get<std::int64_t>();
    } else if (found->is_number_float()) {
        // A whole number written with a fraction part ("7.0") still is one.
        const double value = found->get<double>();
        // The bounds are -2^63 inclusive and 2^63 exclusive, so the cast below is defined. For
        // example, 7.0 yields 7, while 7.5, NaN and 1e19 fail.
        if (!std::isfinite(value) || std::trunc(value) != value ||
            value < -9.223372036854775808e18 || value >= 9.223372036854775808e18) {
            return DecodeError::format;
        }
        field = static_cast<std::int64_t>(value);
    } else {
        return DecodeError::format;
    }
    return std::nullopt;
}

Result decode(const Json& json, Device& device) {
    // A device entry that isn't an object, such as a bare string in a runtime's array, fails the
    // whole listing.
    if (!json.is_object()) {
        return DecodeError::format;
    }
    // Every reader runs while the braced list is built, left to right, before any result is
    // checked. The loop then returns the first error in key order, so a missing "udid" is reported
    // ahead of a wrongly typed "state". Some fields may already be filled, but on error the record
    // is discarded.
    for (Result error :
         {readString(json, "udid", device.udid), readString(json, "name", device.name),
          readString(json, "state", device.state),
          readBool(json, "isAvailable", device.isAvailable),
          readString(json, "availabilityError", device.availabilityError),
          readString(json, "dataPath", device.dataPath),
          readInt64(json, "dataPathSize", device.dataPathSize),
          readString(json, "lastUsedAt", device.lastUsedAt)}) {
        if (error) {
            return error;
        }
    }
    return std::nullopt;
}

Result decode(const Json& json, Runtime& runtime) {
    if (!json.is_object()) {
        return DecodeError::format;
    }
    // Same pattern as the device decoder: all reads happen first, and the first error in this key
    // order wins.
    for (Result error :
         {readString(json, "identifier", runtime.identifier),
          readString(json, "version", runtime.version), readString(json, "build", runtime.build),
          readString(json, "runtimeIdentifier", runtime.runtimeIdentifier),
          readInt64(json, "sizeBytes", runtime.sizeBytes),
          readBool(json, "deletable", runtime.deletable),
          readString(json, "lastUsedAt", runtime.lastUsedAt)}) {
        if (error) {
            return error;
        }
    }
    return std::nullopt;
}

// The standard output of a listing that ran and succeeded, or why it failed.
struct Ran {
    std::optional<std::string> output;
    std::string failure;
};

// A listing counts as successful only if the tool started, exited with status 0 and didn't time
// out. Otherwise the caller gets the system's reason or the tool's error text, and never any
// output.
Ran runListing(const platform::ToolPaths& tools, const std::vector<std::string>& arguments,
               std::stop_token stop, std::chrono::milliseconds timeout) {
    const auto result = model::ProcessRunner::run(toolPath(tools, "xcrun"), arguments, timeout, {},
                                                  std::move(stop));
    if (const auto* failure = std::get_if<model::ProcessRunner::Failure>(&result)) {
        return {std::nullopt, failure->description()};
    }
    const auto& output = std::get<model::ProcessRunner::Output>(result);
    if (output.status != 0 || output.timedOut) {
        return {std::nullopt, output.errorMessage()};
    }
    return {output.output, {}};
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The bounds check comes first, so position + 1 is never read past the end. Any non-digit in the
// pair gives no value.
std::optional<int> twoDigits(std::string_view text, std::size_t position) {
    if (position + 2 > text.size() || text[position] < '0' || text[position] > '9' ||
        text[position + 1] < '0' || text[position + 1] > '9') {
        return std::nullopt;
    }
    return (text[position] - '0') * 10 + (text[position + 1] - '0');
}

} // namespace

Listing<DeviceList> decodeDevices(std::string_view text) {
    // Parsing with exceptions off turns invalid JSON, including text after the value, into a
    // discarded value, which is reported as a format error.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return message(DecodeError::format);
    }
    const auto devices = json.find("devices");
    // The "devices" key is required; an absent or null value is reported as missing rather than as
    // format.
    if (devices == json.end() || devices->is_null()) {
        return message(DecodeError::missing);
    }
    if (!devices->is_object()) {
        return message(DecodeError::format);
    }
    DeviceList list;
    // ordered_json keeps insertion order, so each runtime key and its devices appear in the
    // listing's order. An empty array still adds a group with no devices.
    for (const auto& [runtime, entries] : devices->items()) {
        if (!entries.is_array()) {
            return message(DecodeError::format);
        }
        std::vector<Device> group;
        for (const Json& entry : entries) {
            Device device;
            if (const Result error = decode(entry, device)) {
                return message(*error);
            }
            group.push_back(std::move(device));
        }
        list.devices.emplace_back(runtime, std::move(group));
    }
    return list;
}

// The top-level keys are ignored; each value must decode as a runtime. An empty object yields an
// empty list, not an error.
Listing<std::vector<Runtime>> decodeRuntimes(std::string_view text) {
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return message(DecodeError::format);
    }
    std::vector<Runtime> runtimes;
    for (const auto& [key, value] : json.items()) {
        Runtime runtime;
        if (const Result error = decode(value, runtime)) {
            return message(*error);
        }
        runtimes.push_back(std::move(runtime));
    }
    return runtimes;
}

Listing<DeviceList> listDevices(const platform::ToolPaths& tools, std::stop_token stop,
                                std::chrono::milliseconds timeout) {
    const Ran ran =
        runListing(tools, {"simctl", "list", "devices", "--json"}, std::move(stop), timeout);
    if (!ran.output) {
        return ran.failure;
    }
    return decodeDevices(*ran.output);
}

Listing<std::vector<Runtime>> listRuntimes(const platform::ToolPaths& tools, std::stop_token stop,
                                           std::chrono::milliseconds timeout) {
    const Ran ran =
        runListing(tools, {"simctl", "runtime", "list", "--json"}, std::move(stop), timeout);
    if (!ran.output) {
        return ran.failure;
    }
    return decodeRuntimes(*ran.output);
}

bool isRunning(const Device& device) {
    // A missing state compares unequal to "Shutdown", so a device without a state counts as
    // running.
    return device.state != "Shutdown";
}

std::optional<std::chrono::system_clock::time_point>
lastUsedDate(const std::optional<std::string>& text) {
    // yyyy-MM-ddTHH:mm:ss followed by "Z" or "+HH:MM" / "-HH:MM".
    if (!text || text->size() < 20) {
        return std::nullopt;
    }
    const std::string_view value = *text;
    // The year is read as two digit pairs, so "2024" becomes 20 * 100 + 24. Day-of-month validity,
    // such as 30 February, is left to date.ok() below.
    const auto high = twoDigits(value, 0);
    const auto low = twoDigits(value, 2);
    const auto month = twoDigits(value, 5);
    const auto day = twoDigits(value, 8);
    const auto hour = twoDigits(value, 11);
    const auto minute = twoDigits(value, 14);
    const auto second = twoDigits(value, 17);
    if (!high || !low || !month || !day || !hour || !minute || !second || value[4] != '-' ||
        value[7] != '-' || value[10] != 'T' || value[13] != ':' || value[16] != ':' || *month < 1 ||
        *month > 12 || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    int offset = 0;
    // The zone is everything from index 19 on. Fractional seconds such as "30.5Z" leave ".5Z"
    // here, which then fails.
    const std::string_view zone = value.substr(19);
    if (zone != "Z") {
        const auto offsetHours = twoDigits(zone, 1);
        const auto offsetMinutes = twoDigits(zone, 4);
        // The size test short-circuits first, so zone[3] is only read when the zone has exactly
        // six characters.
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':' ||
            !offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59) {
            return std::nullopt;
        }
        // The offset is subtracted to reach UTC: "+02:00" gives 7200 seconds, so 10:20:30+02:00
        // becomes 08:20:30 UTC, and "-05:30" gives -19800, which moves the time later.
        offset = (*offsetHours * 3600 + *offsetMinutes * 60) * (zone[0] == '-' ? -1 : 1);
    }
    using namespace std::chrono;
    const year_month_day date{year(*high * 100 + *low), std::chrono::month(*month),
                              std::chrono::day(*day)};
    // The clock holds about 292 years around 1970; a date beyond that is no date.
    if (!date.ok() || date.year() < year(1700) || date.year() > year(2200)) {
        return std::nullopt;
    }
    return sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) - seconds(offset);
}

bool isDeviceID(std::string_view text) {
    // Exactly 36 characters, with dashes at 8, 13, 18 and 23 and hex digits of either case
    // everywhere else. Braces and other UUID spellings fail.
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t index = 0; index < text.size(); ++index) {
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash ? text[index] != '-' : !isHex(text[index])) {
            return false;
        }
    }
    return true;
}

bool isRuntimeID(std::string_view text) {
    const auto alphanumeric = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    // Empty text, text over 256 characters, and text that starts with ".", "_" or "-" are all
    // rejected before the character loop runs.
    if (text.empty() || text.size() > 256 || !alphanumeric(text.front())) {
        return false;
    }
    for (char c : text) {
        if (!alphanumeric(c) && c != '.' && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

} // namespace tarvik::scanners::SimulatorLists
