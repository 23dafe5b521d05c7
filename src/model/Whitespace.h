#pragma once
// Trimming of whitespace and line breaks around texts from tools and files.

#include <string>
#include <string_view>

namespace tarvik::model::Whitespace {

// text without leading and trailing whitespace and newlines: the Unicode space separators,
// line and paragraph separators, U+0009 to U+000D and U+0085. Invalid UTF-8 is left in place.
std::string trimmed(std::string_view text);

} // namespace tarvik::model::Whitespace
