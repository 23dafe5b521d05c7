#pragma once
// The JSON conventions of values kept in the user's defaults: dates as seconds since
// 2001-01-01 00:00:00 UTC, UUIDs as upper-case text, absent optional members left out; and
// strict readers that answer nothing for a member that is missing or of the wrong type.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::services::StoredJson {

using Json = nlohmann::json;
using Date = std::chrono::system_clock::time_point;

Json date(Date value);
// Any JSON number within about 290 years of 1970 (the clock's range); nothing otherwise.
std::optional<Date> date(const Json& value);

// A new random (version 4) UUID in upper-case text.
std::string newUUID();
// The upper-case form of a UUID text (36 characters, hyphens at 8, 13, 18 and 23, any case).
std::optional<std::string> uuid(const Json& value);

// Strict member readers: nothing when object has no member key or it holds another type.
std::optional<std::int64_t> integer(const Json& object, std::string_view key);
std::optional<std::string> string(const Json& object, std::string_view key);
std::optional<std::vector<std::string>> strings(const Json& value);
// A member that may be missing or null: outer nothing when it is of the wrong type.
std::optional<std::optional<std::string>> optionalString(const Json& object, std::string_view key);
std::optional<std::optional<std::vector<std::string>>> optionalStrings(const Json& object,
                                                                       std::string_view key);

// The UTF-8 bytes of value; nothing when it can't be encoded (text that is not UTF-8).
std::optional<std::vector<std::uint8_t>> encode(const Json& value);
// The JSON document in bytes; a discarded value when they are not one or nest deeper than
// platform::kJsonDepthLimit.
Json decode(const std::vector<std::uint8_t>& bytes);

} // namespace tarvik::services::StoredJson
