#pragma once
// The English names of languages, by their two- or three-letter code.

#include <optional>
#include <string_view>

namespace tarvik::services::LanguageNames {

// "French" for "fr"; nothing for a code that names no known language. Lower-case codes only.
std::optional<std::string_view> english(std::string_view code);

} // namespace tarvik::services::LanguageNames
