#pragma once
// One interface language's translations, read from a compiled gettext catalog (.mo): the
// translation of a text by its English key and note, and of a counted text by its English
// singular, note and count, in the plural form the language's rule picks.

#include "model/Text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarvik::model {

class Catalog {
public:
    // The catalog in bytes, for language (a code as AppLanguage offers it, such as "pt-BR");
    // nothing when the bytes are not a catalog.
    static std::optional<Catalog> read(std::string_view bytes, std::string_view language);

    // The translation, or nothing where the catalog has none (the caller keeps English). A text
    // filed without a note is found under any note.
    std::optional<std::string> find(std::string_view key, std::string_view note,
                                    std::optional<std::int64_t> count) const;

    // A Text translator answering from this catalog.
    Text::Translator translator() const;

    // Which plural form of language a count takes, as the catalogs' Plural-Forms headers say:
    // one form for Chinese, Indonesian, Japanese, Korean and Vietnamese; "n > 1" for French and
    // Brazilian Portuguese; three for Polish, Russian and Ukrainian; "n != 1" otherwise.
    static std::size_t pluralForm(std::string_view language, std::int64_t count);

    // How language writes numbers.
    static Text::NumberMarks numberMarks(std::string_view language);

private:
    std::string m_language;
    // "note\x04key" or "key" to the translation; the forms of a counted text are separated by NUL.
    std::unordered_map<std::string, std::string> m_entries;
};

} // namespace tarvik::model
