#pragma once
// Every text the user reads goes through here: the English text is the key, the note is for
// translators, and placeholders ("%@" for text, "%lld" for integers) are filled in one pass.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvik::model::Text {

// One value for a placeholder: text for "%@", an integer for "%lld".
using Argument = std::variant<std::string, std::int64_t>;

// The hook the application fills with its translator at start-up. It receives the English key,
// the note and, for texts that depend on a count, that count; a counted text is asked for by its
// English singular, as catalogs file it. It answers the translated template, or nothing to keep
// the English one.
using Translator = std::function<std::optional<std::string>(
    std::string_view key, std::string_view note, std::optional<std::int64_t> count)>;

void setTranslator(Translator translator);

// The text for key in the current language (English when no translator answers).
std::string localized(std::string_view key, std::string_view note);

// localized() with its placeholders filled in, in order.
std::string localized(std::string_view key, std::string_view note,
                      const std::vector<Argument>& arguments);

// A text that depends on a count, such as "%lld files": the key is the English plural form;
// englishOne is the English text used when count is 1 ("%lld file"). The count is not filled in
// by itself: pass it among the arguments where the text has a placeholder for it.
std::string localizedCount(std::string_view key, std::string_view englishOne, std::string_view note,
                           std::int64_t count, const std::vector<Argument>& arguments);

// Fills "%@" and "%lld" (also the positional "%1$@", "%2$lld") from arguments, in one pass,
// so a filled-in value is never scanned again. "%%" gives "%". A placeholder without an
// argument is left as it stands.
std::string format(std::string_view templateText, const std::vector<Argument>& arguments);

// A text kept in a table and localised where it is shown: textKey() marks it for the catalog's
// extraction, which reads only calls with the text and its note written out.
struct Key {
    std::string_view key;
    std::string_view note;
};
constexpr Key textKey(std::string_view key, std::string_view note) {
    return {key, note};
}
std::string localized(const Key& key);

// A counted text kept in a table: the English plural, the English singular and the note.
struct CountKey {
    std::string_view key;
    std::string_view one;
    std::string_view note;
};
constexpr CountKey countKey(std::string_view key, std::string_view one, std::string_view note) {
    return {key, one, note};
}

// How numbers are written in the interface language: the decimal mark and the mark between
// groups of thousands. The application sets it with its translator; English until then.
struct NumberMarks {
    std::string decimal = ".";
    std::string group = ",";
};
void setNumberMarks(NumberMarks marks);
NumberMarks numberMarks();

// Whether texts are set for the window's wrapped lines: whole numbers filled into texts are
// grouped with the language's mark ("640,514 files"), and a number stays on one line with its
// unit, a date with its parts (no-break spaces). The window turns this on with its language;
// until then texts keep plain digits and spaces, as the probe's output for machines does.
void setDisplayTypesetting(bool on);
bool displayTypesetting();

// count as the texts show it: grouped when set for display ("640,514"), plain digits otherwise.
std::string wholeNumber(std::int64_t count);

// text with its spaces made no-break when set for display, so a wrapped line never splits it
// ("297.7 MB", "15. Dez. 2026", "2023年10月5日"); as it is otherwise.
std::string keptTogether(std::string text);

// text with a word joiner (U+2060) between neighbours of which one is a CJK character, when set
// for display: those scripts may break between any two characters, spaces or not.
std::string joinedIdeographs(std::string text);

// text as a copied question carries it: the marks above that only hold a wrapped line of the
// window together taken out again (word joiners dropped, no-break spaces made plain spaces).
// For texts of the window only: a name or path may hold such characters of its own.
std::string forCopying(std::string text);

// The no-break space (U+00A0).
inline constexpr std::string_view kNoBreakSpace = "\u00A0";

// " · ": joins the parts of a title or detail line; never part of a key.
inline constexpr std::string_view kSeparator = " \u00B7 ";

std::string joined(const std::vector<std::string>& parts);

// parts with between after every one but the last.
std::string joined(const std::vector<std::string>& parts, std::string_view between);

} // namespace tarvik::model::Text
