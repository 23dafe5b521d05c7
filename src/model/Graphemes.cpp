/*
 * Counts, truncates and splits UTF-8 text by user-perceived characters. Each public function first
 * runs sanitizedUtf8, so forEachCluster only sees well-formed UTF-8. It then asks utf8proc's
 * stateful grapheme-break test about each pair of neighbouring code points. visit receives the
 * byte range of each finished cluster and can end the walk by returning false.
 */
#include "model/Graphemes.h"

#include <utf8proc.h>

#include <cstdint>

namespace tarvik::model::Graphemes {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at position, or 0 with *consumed set to the length of the
// maximal ill-formed subpart that one U+FFFD replaces.
std::size_t sequenceLength(std::string_view bytes, std::size_t position, std::size_t* consumed) {
    const auto byte = [&](std::size_t offset) {
        return static_cast<unsigned char>(bytes[position + offset]);
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Only the second byte has a narrowed range: after 0xE0 and 0xF0 it excludes overlong
        // forms, after 0xED surrogates, and after 0xF4 values above U+10FFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        *consumed = 1;
        // Stray continuation bytes, 0xC0, 0xC1 and 0xF5 and above are never leads; each one is
        // replaced on its own.
        return 0;
    }
    for (std::size_t offset = 1; offset < length; ++offset) {
        // For a sequence cut off by the end of the text, the bytes seen so far form one ill-formed
        // subpart; a three-byte lead and one valid continuation at the end give consumed 2.
        if (position + offset >= bytes.size()) {
            *consumed = offset;
            return 0;
        }
        const unsigned char next = byte(offset);
        const unsigned char min = offset == 1 ? low : 0x80;
        const unsigned char max = offset == 1 ? high : 0xBF;
        // The bad byte is not consumed, so it starts the next step; a lead of 0xC3 followed by 'A'
        // replaces only the lead, then copies 'A'.
        if (next < min || next > max) {
            *consumed = offset;
            return 0;
        }
    }
    return length;
}

// Calls visit(start, end) for every user-perceived character of valid UTF-8 text.
template <typename Visit> void forEachCluster(std::string_view text, Visit visit) {
    const auto* data = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    utf8proc_ssize_t position = 0;
    // previous stays -1 until the first code point, so no break is tested before it, and empty
    // text visits nothing.
    utf8proc_int32_t previous = -1;
    utf8proc_int32_t state = 0;
    std::size_t clusterStart = 0;
    while (position < size) {
        utf8proc_int32_t codepoint = 0;
        utf8proc_ssize_t length = utf8proc_iterate(data + position, size - position, &codepoint);
        // This branch is never taken on sanitized input; one byte is stepped over as U+FFFD so the
        // loop always advances.
        if (length <= 0) {
            codepoint = 0xFFFD;
            length = 1;
        }
        if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, codepoint, &state)) {
            if (!visit(clusterStart, static_cast<std::size_t>(position))) {
                return;
            }
            clusterStart = static_cast<std::size_t>(position);
        }
        previous = codepoint;
        position += length;
    }
    if (previous >= 0) {
        // The last cluster is closed at the end of the text; visit's return value no longer
        // matters here.
        visit(clusterStart, text.size());
    }
}

} // namespace

std::string sanitizedUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t position = 0;
    while (position < bytes.size()) {
        // Tool output is mostly ASCII: copy such runs at once.
        std::size_t run = position;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) {
            ++run;
        }
        if (run > position) {
            out.append(bytes.substr(position, run - position));
            position = run;
            continue;
        }
        std::size_t consumed = 0;
        const std::size_t length = sequenceLength(bytes, position, &consumed);
        if (length > 0) {
            out.append(bytes.substr(position, length));
            position += length;
        } else {
            out.append(kReplacement);
            position += consumed;
        }
    }
    return out;
}

std::size_t count(std::string_view text) {
    const std::string valid = sanitizedUtf8(text);
    std::size_t clusters = 0;
    forEachCluster(valid, [&](std::size_t, std::size_t) {
        ++clusters;
        return true;
    });
    return clusters;
}

std::string prefix(std::string_view text, std::size_t limit) {
    const std::string valid = sanitizedUtf8(text);
    std::size_t clusters = 0;
    std::size_t end = 0;
    // A limit of 0 gives empty text. Otherwise the walk stops once limit clusters have been seen,
    // and end holds the byte end of the last one; "e", a combining accent, then "x" with limit 1
    // keeps the first two code points.
    if (limit == 0) {
        return {};
    }
    forEachCluster(valid, [&](std::size_t, std::size_t clusterEnd) {
        end = clusterEnd;
        return ++clusters < limit;
    });
    return valid.substr(0, end);
}

std::vector<std::string> clusters(std::string_view text) {
    const std::string valid = sanitizedUtf8(text);
    std::vector<std::string> result;
    forEachCluster(valid, [&](std::size_t start, std::size_t end) {
        result.push_back(valid.substr(start, end - start));
        return true;
    });
    return result;
}

} // namespace tarvik::model::Graphemes
