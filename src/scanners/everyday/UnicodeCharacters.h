#pragma once
// Unicode properties of the user-perceived characters of names and identifiers: letters,
// numbers, upper and lower case (model/Graphemes splits text into such characters).

#include <string>
#include <string_view>

namespace tarvik::scanners::UnicodeCharacters {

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
