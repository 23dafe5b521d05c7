/*
 * Holds the process-wide text settings and turns keys into the texts shown. The translator and
 * number marks sit behind one mutex as shared pointers to const values: a reader copies the
 * pointer under the lock and uses the value outside it, while a setter may swap in a new one. The
 * display flag is an atomic read without the lock. localized and localizedCount ask translate for
 * a template and hand it to format, which fills placeholders through append and wholeNumber. The
 * typesetting functions change text only while display typesetting is on, and forCopying takes
 * their marks out again.
 */
#include "model/Text.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace tarvik::model::Text {

namespace {

// Guards both installedTranslator and installedMarks.
std::mutex translatorMutex;
std::shared_ptr<const Translator> installedTranslator;
std::shared_ptr<const NumberMarks> installedMarks;
std::atomic<bool> typesetForDisplay = false;

std::shared_ptr<const Translator> currentTranslator() {
    std::lock_guard lock(translatorMutex);
    // A copy of the shared pointer keeps this translator alive for the caller even if
    // setTranslator replaces it meanwhile.
    return installedTranslator;
}

std::string translate(std::string_view key, std::string_view note,
                      std::optional<std::int64_t> count, std::string_view english) {
    // The second test is on the std::function itself: an installed but empty function counts as no
    // translator.
    if (const auto translator = currentTranslator(); translator && *translator) {
        // An empty translation would blank the text out: English is the better fallback.
        if (auto translated = (*translator)(key, note, count); translated && !translated->empty()) {
            return std::move(*translated);
        }
    }
    return std::string(english);
}

void append(std::string& out, const Argument& argument) {
    if (const auto* text = std::get_if<std::string>(&argument)) {
        out += *text;
    } else {
        // Integers go through wholeNumber, so they are grouped when display typesetting is on.
        out += wholeNumber(std::get<std::int64_t>(argument));
    }
}

// Length of a placeholder's conversion ("@" or "lld") at position, or 0.
std::size_t conversionLength(std::string_view text, std::size_t position) {
    // substr shortens at the end of the text, so a conversion cut off by the end gives 0.
    if (text.substr(position, 1) == "@") {
        return 1;
    }
    if (text.substr(position, 3) == "lld") {
        return 3;
    }
    return 0;
}

} // namespace

void setTranslator(Translator translator) {
    // The shared pointer is built before the lock is taken, so the locked section is only the
    // swap.
    auto shared = std::make_shared<const Translator>(std::move(translator));
    std::lock_guard lock(translatorMutex);
    installedTranslator = std::move(shared);
}

void setNumberMarks(NumberMarks marks) {
    auto shared = std::make_shared<const NumberMarks>(std::move(marks));
    std::lock_guard lock(translatorMutex);
    installedMarks = std::move(shared);
}

NumberMarks numberMarks() {
    std::lock_guard lock(translatorMutex);
    // Until setNumberMarks is called, the English defaults of NumberMarks are returned.
    return installedMarks ? *installedMarks : NumberMarks{};
}

void setDisplayTypesetting(bool on) {
    typesetForDisplay = on;
}

bool displayTypesetting() {
    return typesetForDisplay;
}

std::string wholeNumber(std::int64_t count) {
    std::string digits = std::to_string(count);
    if (!typesetForDisplay) {
        return digits;
    }
    // A leading minus stays outside the grouping: -1234567 has length 7 and becomes -1,234,567.
    const std::size_t first = digits.front() == '-' ? 1 : 0;
    const std::size_t length = digits.size() - first;
    if (length <= 3) {
        return digits;
    }
    // The mark is read once per call, under the mutex, not once per digit.
    const std::string mark = numberMarks().group;
    std::string out = digits.substr(0, first);
    for (std::size_t index = 0; index < length; ++index) {
        // A mark goes before each digit whose count of remaining digits is a multiple of three:
        // for 1234567 it goes before index 1 and 4, giving 1,234,567.
        if (index > 0 && (length - index) % 3 == 0) {
            out += mark;
        }
        out += digits[first + index];
    }
    return out;
}

std::string keptTogether(std::string text) {
    if (!typesetForDisplay) {
        return text;
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == ' ') {
            out += kNoBreakSpace;
        } else {
            out += c;
        }
    }
    // Once spaces are no-break, joinedIdeographs holds CJK runs together as well.
    return joinedIdeographs(std::move(out));
}

std::string joinedIdeographs(std::string text) {
    if (!typesetForDisplay) {
        return text;
    }
    // Kana, ideographs, Hangul and the full-width forms (their brackets and digits).
    const auto ideographic = [](char32_t c) {
        return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
               (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
               (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
    };
    const auto breakable = [](char32_t c) { return c == U' ' || c == U'\n'; };
    std::string out;
    out.reserve(text.size() + 16);
    char32_t before = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The sequence length comes from the UTF-8 lead byte alone; a stray continuation byte is
        // taken as the start of a two-byte sequence, and the bytes are copied unchanged either
        // way.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: for length 3 it is 0xFF >> 4 = 0x0F.
        char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        // The loop stops at the end of the text, so a sequence cut short decodes from the bytes
        // there are.
        for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
            c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        // A joiner goes between two characters only when neither is a space or newline and at
        // least one is in the ranges above: 年 followed by 1 gets one, a space before 年 does not;
        // the first character never does.
        if (before != 0 && !breakable(before) && !breakable(c) &&
            (ideographic(before) || ideographic(c))) {
            out += "\u2060";
        }
        out.append(text, at, length);
        before = c;
        at += length;
    }
    return out;
}

std::string forCopying(std::string text) {
    constexpr std::string_view joiner = "\u2060";
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // Joiners are dropped and no-break spaces become plain spaces; every other byte is copied
        // as it is.
        if (text.compare(at, joiner.size(), joiner) == 0) {
            at += joiner.size();
        } else if (text.compare(at, kNoBreakSpace.size(), kNoBreakSpace) == 0) {
            out += ' ';
            at += kNoBreakSpace.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

std::string localized(std::string_view key, std::string_view note) {
    // With no translation, the key itself is the English text.
    return translate(key, note, std::nullopt, key);
}

std::string localized(const Key& key) {
    return localized(key.key, key.note);
}

std::string localized(std::string_view key, std::string_view note,
                      const std::vector<Argument>& arguments) {
    return format(localized(key, note), arguments);
}

std::string localizedCount(std::string_view key, std::string_view englishOne, std::string_view note,
                           std::int64_t count, const std::vector<Argument>& arguments) {
    // The translator is asked by the English singular; without its answer, English takes the
    // singular only for exactly 1, so 0 and 2 both get the plural key.
    return format(translate(englishOne, note, count, count == 1 ? englishOne : key), arguments);
}

std::string format(std::string_view templateText, const std::vector<Argument>& arguments) {
    std::string out;
    out.reserve(templateText.size() + 16);
    std::size_t nextArgument = 0;
    std::size_t position = 0;
    while (position < templateText.size()) {
        const char c = templateText[position];
        // A lone '%' at the very end is copied as it is.
        if (c != '%' || position + 1 >= templateText.size()) {
            out += c;
            ++position;
            continue;
        }
        if (templateText[position + 1] == '%') {
            out += '%';
            position += 2;
            continue;
        }
        // Positional form: %N$@ or %N$lld.
        std::size_t cursor = position + 1;
        std::size_t index = 0;
        bool positional = false;
        while (cursor < templateText.size() && templateText[cursor] >= '0' &&
               templateText[cursor] <= '9') {
            index = index * 10 + static_cast<std::size_t>(templateText[cursor] - '0');
            ++cursor;
        }
        // Digits count as a position only when '$' follows and the number is not 0; otherwise
        // cursor goes back, so in '%5' the '5' is no conversion and the '%' is copied as text.
        if (cursor > position + 1 && cursor < templateText.size() && templateText[cursor] == '$' &&
            index >= 1) {
            positional = true;
            ++cursor;
        } else {
            cursor = position + 1;
        }
        const std::size_t length = conversionLength(templateText, cursor);
        // Positions count from 1, so %2$@ takes arguments[1]; positional placeholders don't move
        // the sequential counter, so in '%2$@ %@' the %@ still takes arguments[0].
        const std::size_t argumentIndex = positional ? index - 1 : nextArgument;
        if (length == 0 || argumentIndex >= arguments.size()) {
            // Only the '%' is copied here; the characters after it are copied one by one on later
            // rounds, so an unfilled '%3$@' comes out unchanged.
            out += c;
            ++position;
            continue;
        }
        append(out, arguments[argumentIndex]);
        if (!positional) {
            ++nextArgument;
        }
        // Skipping past the whole placeholder right after filling it is what keeps a '%' inside an
        // argument from being read as a placeholder.
        position = cursor + length;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts) {
    return joined(parts, kSeparator);
}

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
    std::string out;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) {
            out += between;
        }
        out += parts[index];
    }
    return out;
}

} // namespace tarvik::model::Text
