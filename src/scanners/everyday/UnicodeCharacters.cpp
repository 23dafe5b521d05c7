/*
 * Classifies user-perceived characters by Unicode properties through utf8proc. scalars decodes
 * text into code points, and mapped re-encodes each one through a case mapping. Letter and number
 * tests look only at the first scalar's general category. The case tests accept a lone scalar that
 * utf8proc marks upper or lower; otherwise they require the whole character to be unchanged by the
 * mapping and to have case at all, so digits and punctuation are neither upper nor lower case.
 */
#include "scanners/everyday/UnicodeCharacters.h"

#include <utf8proc.h>

#include <cstdint>
#include <vector>

namespace tarvik::scanners::UnicodeCharacters {

namespace {

using Mapping = utf8proc_int32_t (*)(utf8proc_int32_t);

// The scalars of valid UTF-8 text.
std::vector<utf8proc_int32_t> scalars(std::string_view text) {
    std::vector<utf8proc_int32_t> result;
    const auto* data = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_ssize_t position = 0;
    while (position < size) {
        utf8proc_int32_t scalar = 0;
        utf8proc_ssize_t length = utf8proc_iterate(data + position, size - position, &scalar);
        // utf8proc_iterate returns a negative error for an invalid or truncated sequence; taking
        // one byte as U+FFFD keeps the loop advancing, so "\xFF\xFF" gives two scalars.
        if (length <= 0) {
            scalar = 0xFFFD;
            length = 1;
        }
        result.push_back(scalar);
        position += length;
    }
    return result;
}

std::string mapped(std::string_view text, Mapping mapping) {
    std::string out;
    out.reserve(text.size());
    const auto* data = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_ssize_t position = 0;
    while (position < size) {
        utf8proc_int32_t scalar = 0;
        const utf8proc_ssize_t length = utf8proc_iterate(data + position, size - position, &scalar);
        // An undecodable byte is copied unchanged rather than replaced, so comparing the mapped
        // text with the input still matches on those bytes.
        if (length <= 0) {
            out.push_back(text[static_cast<std::size_t>(position)]);
            ++position;
            continue;
        }
        // Four bytes hold the longest UTF-8 encoding; utf8proc_encode_char returns how many it
        // wrote.
        utf8proc_uint8_t encoded[4];
        const utf8proc_ssize_t written = utf8proc_encode_char(mapping(scalar), encoded);
        out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
        position += length;
    }
    return out;
}

utf8proc_category_t categoryOfFirst(std::string_view character) {
    const auto all = scalars(character);
    // Empty text has no first scalar and counts as unassigned (Cn), so it is neither a letter nor
    // a number.
    return all.empty() ? UTF8PROC_CATEGORY_CN : utf8proc_category(all.front());
}

bool isCasedScalar(utf8proc_int32_t scalar) {
    const utf8proc_category_t category = utf8proc_category(scalar);
    // A scalar counts as cased by its category or by utf8proc's own upper or lower flag, whichever
    // says so.
    return category == UTF8PROC_CATEGORY_LU || category == UTF8PROC_CATEGORY_LL ||
           category == UTF8PROC_CATEGORY_LT || utf8proc_isupper(scalar) || utf8proc_islower(scalar);
}

bool hasCase(std::string_view character, const std::vector<utf8proc_int32_t>& all) {
    if (all.size() == 1 && isCasedScalar(all.front())) {
        return true;
    }
    // With several scalars, such as "e" followed by U+0301, case shows when either mapping changes
    // the text: lower-casing leaves it, upper-casing does not.
    return lowercased(character) != character || uppercased(character) != character;
}

} // namespace

bool isLetter(std::string_view character) {
    switch (categoryOfFirst(character)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_NL:
        return true;
    default:
        return false;
    }
}

bool isNumber(std::string_view character) {
    switch (categoryOfFirst(character)) {
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

bool isUppercase(std::string_view character) {
    const auto all = scalars(character);
    if (all.size() == 1 && utf8proc_isupper(all.front())) {
        return true;
    }
    // "1" is left unchanged by upper-casing but fails hasCase, so it is not upper case; empty text
    // is neither.
    return !all.empty() && uppercased(character) == character && hasCase(character, all);
}

bool isLowercase(std::string_view character) {
    const auto all = scalars(character);
    if (all.size() == 1 && utf8proc_islower(all.front())) {
        return true;
    }
    return !all.empty() && lowercased(character) == character && hasCase(character, all);
}

std::string lowercased(std::string_view text) {
    return mapped(text, utf8proc_tolower);
}

std::string uppercased(std::string_view text) {
    return mapped(text, utf8proc_toupper);
}

} // namespace tarvik::scanners::UnicodeCharacters
