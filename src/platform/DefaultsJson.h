#pragma once
// The JSON form of the user defaults: one object whose members hold the values, string lists as
// arrays of strings, strings and integers as themselves, and bytes as an object
// {"base64": "<standard base64 with padding>"}.

#include "platform/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform::DefaultsJson {

using Json = nlohmann::json;

Json encode(const UserDefaults::Value& value);
// Nothing for a member of another shape (a fraction, a list with a number in it, bad base64).
std::optional<UserDefaults::Value> decode(const Json& json);

// The document in text, when it is a JSON object nested no deeper than JsonFileUserDefaults'
// limit; the nesting is checked first, as the parser takes seconds over a hostile one.
std::optional<Json> parseDocument(std::string_view text);
// The document's text as it is written: indented by four spaces, ending with a line break.
std::string documentText(const Json& document);

} // namespace tarvik::platform::DefaultsJson
