#pragma once
// User-perceived characters (extended grapheme clusters) of UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvik::model::Graphemes {

// Number of user-perceived characters; invalid bytes count one each.
std::size_t count(std::string_view text);

// The first `limit` user-perceived characters of text, never cutting one apart.
std::string prefix(std::string_view text, std::size_t limit);

// text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string sanitizedUtf8(std::string_view bytes);

} // namespace tarvik::model::Graphemes
