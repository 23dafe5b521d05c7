#pragma once
// User-perceived characters (extended grapheme clusters) of UTF-8 text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::model::Graphemes {

// Number of user-perceived characters; invalid bytes count one each.
std::size_t count(std::string_view text);

// The first `limit` user-perceived characters of text, never cutting one apart.
std::string prefix(std::string_view text, std::size_t limit);

// The user-perceived characters of text, in order; every invalid UTF-8 sequence becomes a
// character of its own, U+FFFD.
std::vector<std::string> clusters(std::string_view text);

// text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string sanitizedUtf8(std::string_view bytes);

} // namespace tarvik::model::Graphemes
