/*
 * Trims whitespace from both ends of a UTF-8 text, one code point at a time. The front is read
 * forward, and the back is read by stepping back to each code point's lead byte. Both ends stop at
 * the first code point that is not whitespace or does not decode.
 */
#include "model/Whitespace.h"

#include <utf8proc.h>

namespace tarvik::model::Whitespace {

namespace {

bool isWhitespaceOrNewline(utf8proc_int32_t codepoint) {
    // Tab, line feed, vertical tab, form feed, carriage return and U+0085 are control characters,
    // not Z categories, so they are listed by value.
    if ((codepoint >= 0x09 && codepoint <= 0x0D) || codepoint == 0x85) {
        return true;
    }
    const utf8proc_category_t category = utf8proc_category(codepoint);
    return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL ||
           category == UTF8PROC_CATEGORY_ZP;
}

// Length of the code point starting at position when it is whitespace, else 0.
std::size_t whitespaceAt(std::string_view text, std::size_t position) {
    utf8proc_int32_t codepoint = -1;
    const auto length =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + position),
                         static_cast<utf8proc_ssize_t>(text.size() - position), &codepoint);
    // A negative length means invalid UTF-8, which ends the trimming at that point.
    if (length <= 0 || !isWhitespaceOrNewline(codepoint)) {
        return 0;
    }
    return static_cast<std::size_t>(length);
}

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string trimmed(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t length = whitespaceAt(text, start);
        if (length == 0) {
            break;
        }
        start += length;
    }
    std::size_t end = text.size();
    while (end > start) {
        // Back up to the first byte of the last code point (at most 4 bytes long).
        std::size_t lead = end - 1;
        // Steps over at most three continuation bytes, as a code point is four bytes at most; it
        // never goes below start.
        while (lead > start && end - lead < 4 && isContinuationByte(text[lead])) {
            --lead;
        }
        const std::size_t length = whitespaceAt(text, lead);
        // Stray continuation bytes or a cut-off sequence don't decode to exactly end, so the trim
        // stops there. With “a” followed by U+3000 (3 bytes), end = 4, lead backs up to 1, length
        // = 3, 1 + 3 = 4, so end becomes 1.
        if (length == 0 || lead + length != end) {
            break;
        }
        end = lead;
    }
    return std::string(text.substr(start, end - start));
}

} // namespace tarvik::model::Whitespace
