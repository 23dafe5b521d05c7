/*
 * Parses a compiled gettext catalog into a map from lookup key to translation and answers lookups
 * from it, with per-language plural and number-mark rules. read() checks the first word to learn
 * the byte order, then walks the originals and translations tables side by side, checking each
 * length and position against the input. find() tries the note-qualified key, falls back to the
 * bare key, then steps over NUL-separated plural forms chosen by pluralForm(). translator() copies
 * the catalog into a shared object, so the returned callable keeps working after the Catalog it
 * came from is gone.
 */
#include "model/Catalog.h"

#include <cstring>
#include <memory>

namespace tarvik::model {

namespace {

// A catalog begins with one of these words; the second is the first with its four bytes reversed,
// so finding it means every later word must be swapped.
constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kSwappedMagic = 0xde120495;

// Reverses the four bytes, so 0x11223344 becomes 0x44332211.
std::uint32_t swapped(std::uint32_t value) {
    return ((value & 0xffU) << 24) | ((value & 0xff00U) << 8) | ((value >> 8) & 0xff00U) |
           (value >> 24);
}

bool isOneOf(std::string_view language, std::initializer_list<std::string_view> codes) {
    for (const auto code : codes) {
        if (language == code) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<Catalog> Catalog::read(std::string_view bytes, std::string_view language) {
    const auto word = [&](std::size_t offset, bool swap) -> std::optional<std::uint32_t> {
        // Checked as a subtraction so offset + 4 cannot overflow; fewer than four bytes left
        // yields nothing.
        if (offset > bytes.size() || bytes.size() - offset < 4) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        std::memcpy(&value, bytes.data() + offset, 4);
        return swap ? swapped(value) : value;
    };
    const auto magic = word(0, false);
    if (!magic || (*magic != kMagic && *magic != kSwappedMagic)) {
        return std::nullopt;
    }
    const bool swap = *magic == kSwappedMagic;
    // Words at offsets 8, 12 and 16 hold the entry count and the offsets of the originals and
    // translations tables.
    const auto count = word(8, swap);
    const auto originals = word(12, swap);
    const auto translations = word(16, swap);
    if (!count || !originals || !translations) {
        return std::nullopt;
    }
    // A string of the table at offset: its length and position, checked against the bytes.
    const auto string = [&](std::size_t table,
                            std::uint32_t index) -> std::optional<std::string_view> {
        // Each table entry is eight bytes, a length word then a position word.
        const std::size_t entry = table + std::size_t{index} * 8;
        const auto length = word(entry, swap);
        const auto position = word(entry + 4, swap);
        if (!length || !position || *position > bytes.size() ||
            bytes.size() - *position < *length) {
            return std::nullopt;
        }
        return bytes.substr(*position, *length);
    };
    Catalog catalog;
    catalog.m_language = std::string(language);
    for (std::uint32_t index = 0; index < *count; ++index) {
        const auto original = string(*originals, index);
        const auto translation = string(*translations, index);
        // One unreadable entry rejects the whole catalog rather than being skipped.
        if (!original || !translation) {
            return std::nullopt;
        }
        if (original->empty()) {
            continue; // the header
        }
        // A counted text is filed as "singular\0plural": found by its singular.
        const std::string_view key = original->substr(0, original->find('\0'));
        catalog.m_entries.emplace(std::string(key), std::string(*translation));
    }
    return catalog;
}

std::optional<std::string> Catalog::find(std::string_view key, std::string_view note,
                                         std::optional<std::int64_t> count) const {
    std::string lookup;
    auto found = m_entries.end();
    if (!note.empty()) {
        lookup.reserve(note.size() + 1 + key.size());
        lookup.append(note).append(1, '\x04').append(key);
        found = m_entries.find(lookup);
    }
    if (found == m_entries.end()) {
        found = m_entries.find(std::string(key));
    }
    if (found == m_entries.end()) {
        return std::nullopt;
    }
    std::string_view forms = found->second;
    if (count) {
        // Skips one NUL per form index: Polish count 3 gives form 1, so the text after the first
        // NUL is used; a text with fewer forms than that yields nothing.
        std::size_t form = pluralForm(m_language, *count);
        while (form > 0) {
            const auto end = forms.find('\0');
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            forms.remove_prefix(end + 1);
            --form;
        }
    }
    forms = forms.substr(0, forms.find('\0'));
    // An empty chosen form counts as missing.
    if (forms.empty()) {
        return std::nullopt;
    }
    return std::string(forms);
}

Text::Translator Catalog::translator() const {
    auto shared = std::make_shared<const Catalog>(*this);
    return [shared](std::string_view key, std::string_view note,
                    std::optional<std::int64_t> count) { return shared->find(key, note, count); };
}

std::size_t Catalog::pluralForm(std::string_view language, std::int64_t count) {
    // Works on the magnitude in unsigned arithmetic, so -3 picks the form of 3 and the lowest
    // int64 value doesn't overflow.
    const std::uint64_t n =
        count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    if (isOneOf(language, {"id", "ja", "ko", "vi", "zh-Hans", "zh-Hant"})) {
        return 0;
    }
    if (isOneOf(language, {"fr", "pt-BR"})) {
        return n > 1 ? 1 : 0;
    }
    // Last digit 2 to 4 but not in the teens: 22 and 104 are few, 12 is not.
    const auto few = n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20);
    if (language == "pl") {
        return n == 1 ? 0 : few ? 1 : 2;
    }
    if (isOneOf(language, {"ru", "uk"})) {
        // Ending in 1 except 11 takes form 0 (21), few takes form 1 (23), the rest take form 2
        // (11, 25).
        return n % 10 == 1 && n % 100 != 11 ? 0 : few ? 1 : 2;
    }
    return n != 1 ? 1 : 0;
}

Text::NumberMarks Catalog::numberMarks(std::string_view language) {
    if (isOneOf(language, {"en", "ja", "ko", "zh-Hans", "zh-Hant"})) {
        return {".", ","};
    }
    if (language == "fr") {
        // French groups digits with a narrow no-break space, Polish, Russian and Ukrainian with a
        // no-break space; unlisted languages get comma and period.
        return {",", "\u202F"};
    }
    if (isOneOf(language, {"pl", "ru", "uk"})) {
        return {",", "\u00A0"};
    }
    return {",", "."};
}

} // namespace tarvik::model
