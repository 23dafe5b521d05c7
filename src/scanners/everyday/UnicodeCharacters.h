#pragma once
// User-perceived characters of names and identifiers, and their Unicode properties: letters,
// numbers, upper and lower case.

#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners::UnicodeCharacters {

// The user-perceived characters (extended grapheme clusters) of text, in order; an invalid
// UTF-8 byte becomes a character of its own, U+FFFD.
std::vector<std::string> characters(std::string_view text);

// By the first scalar of the character: a letter (categories L* and Nl) or a number (N*).
bool isLetter(std::string_view character);
bool isNumber(std::string_view character);

// Upper case: a single upper-case scalar, or a character with case that upper-casing leaves
// unchanged. Lower case likewise.
bool isUppercase(std::string_view character);
bool isLowercase(std::string_view character);

// Every scalar mapped to its simple lower-case (upper-case) form; invalid bytes are kept as they
// are.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

} // namespace tarvik::scanners::UnicodeCharacters
