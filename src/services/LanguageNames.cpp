/*
 * Maps a language code to its English name by binary search over a constexpr table of code and
 * name pairs kept sorted by code. The table sits in an anonymous namespace, so english is the only
 * way in. A compile-time check fails the build when an entry is added out of order, and that order
 * is what keeps the search correct. Codes are compared byte for byte, so "FR" or " fr" find
 * nothing, and a returned view points into static storage that lasts for the whole program.
 */
#include "services/LanguageNames.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tarvik::services::LanguageNames {

namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// The ISO 639-1 codes and a few common three-letter ones, sorted by code.
constexpr auto kNames = std::to_array<Entry>({
    {"aa", "Afar"},         {"ab", "Abkhazian"},     {"af", "Afrikaans"},
    {"ak", "Akan"},         {"am", "Amharic"},       {"an", "Aragonese"},
    {"ar", "Arabic"},       {"as", "Assamese"},      {"ast", "Asturian"},
    {"av", "Avaric"},       {"ay", "Aymara"},        {"az", "Azerbaijani"},
    {"ba", "Bashkir"},      {"be", "Belarusian"},    {"bg", "Bulgarian"},
    {"bi", "Bislama"},      {"bm", "Bambara"},       {"bn", "Bangla"},
    {"bo", "Tibetan"},      {"br", "Breton"},        {"bs", "Bosnian"},
    {"ca", "Catalan"},      {"ce", "Chechen"},       {"ceb", "Cebuano"},
    {"ch", "Chamorro"},     {"ckb", "Central Kurdish"}, {"co", "Corsican"},
    {"cs", "Czech"},        {"cv", "Chuvash"},       {"cy", "Welsh"},
    {"da", "Danish"},       {"de", "German"},        {"dv", "Divehi"},
    {"dz", "Dzongkha"},     {"ee", "Ewe"},           {"el", "Greek"},
    {"en", "English"},      {"eo", "Esperanto"},     {"es", "Spanish"},
    {"et", "Estonian"},     {"eu", "Basque"},        {"fa", "Persian"},
    {"ff", "Fula"},         {"fi", "Finnish"},       {"fil", "Filipino"},
    {"fj", "Fijian"},       {"fo", "Faroese"},       {"fr", "French"},
    {"fy", "Western Frisian"}, {"ga", "Irish"},      {"gd", "Scottish Gaelic"},
    {"gl", "Galician"},     {"gn", "Guarani"},       {"gu", "Gujarati"},
    {"gv", "Manx"},         {"ha", "Hausa"},         {"haw", "Hawaiian"},
    {"he", "Hebrew"},       {"hi", "Hindi"},         {"hr", "Croatian"},
    {"ht", "Haitian Creole"}, {"hu", "Hungarian"},   {"hy", "Armenian"},
    {"ia", "Interlingua"},  {"id", "Indonesian"},    {"ig", "Igbo"},
    {"ii", "Sichuan Yi"},   {"is", "Icelandic"},     {"it", "Italian"},
    {"iu", "Inuktitut"},    {"ja", "Japanese"},      {"jv", "Javanese"},
    {"ka", "Georgian"},     {"kk", "Kazakh"},        {"kl", "Kalaallisut"},
    {"km", "Khmer"},        {"kn", "Kannada"},       {"ko", "Korean"},
    {"ks", "Kashmiri"},     {"ku", "Kurdish"},       {"kw", "Cornish"},
    {"ky", "Kyrgyz"},       {"la", "Latin"},         {"lb", "Luxembourgish"},
    {"lg", "Ganda"},        {"ln", "Lingala"},       {"lo", "Lao"},
    {"lt", "Lithuanian"},   {"lu", "Luba-Katanga"},  {"lv", "Latvian"},
    {"mg", "Malagasy"},     {"mi", "Māori"},         {"mk", "Macedonian"},
    {"ml", "Malayalam"},    {"mn", "Mongolian"},     {"mr", "Marathi"},
    {"ms", "Malay"},        {"mt", "Maltese"},       {"my", "Burmese"},
    {"nb", "Norwegian Bokmål"}, {"nd", "North Ndebele"}, {"ne", "Nepali"},
    {"nl", "Dutch"},        {"nn", "Norwegian Nynorsk"}, {"no", "Norwegian"},
    {"nr", "South Ndebele"}, {"nv", "Navajo"},       {"ny", "Nyanja"},
    {"oc", "Occitan"},      {"om", "Oromo"},         {"or", "Odia"},
    {"os", "Ossetic"},      {"pa", "Punjabi"},       {"pl", "Polish"},
    {"ps", "Pashto"},       {"pt", "Portuguese"},    {"qu", "Quechua"},
    {"rm", "Romansh"},      {"rn", "Rundi"},         {"ro", "Romanian"},
    {"ru", "Russian"},      {"rw", "Kinyarwanda"},   {"sa", "Sanskrit"},
    {"sc", "Sardinian"},    {"sd", "Sindhi"},        {"se", "Northern Sami"},
    {"sg", "Sango"},        {"si", "Sinhala"},       {"sk", "Slovak"},
    {"sl", "Slovenian"},    {"sm", "Samoan"},        {"sn", "Shona"},
    {"so", "Somali"},       {"sq", "Albanian"},      {"sr", "Serbian"},
    {"ss", "Swati"},        {"st", "Southern Sotho"}, {"su", "Sundanese"},
    {"sv", "Swedish"},      {"sw", "Swahili"},       {"ta", "Tamil"},
    {"te", "Telugu"},       {"tg", "Tajik"},         {"th", "Thai"},
    {"ti", "Tigrinya"},     {"tk", "Turkmen"},       {"tl", "Tagalog"},
    {"tn", "Tswana"},       {"to", "Tongan"},        {"tr", "Turkish"},
    {"ts", "Tsonga"},       {"tt", "Tatar"},         {"ug", "Uyghur"},
    {"uk", "Ukrainian"},    {"ur", "Urdu"},          {"uz", "Uzbek"},
    {"ve", "Venda"},        {"vi", "Vietnamese"},    {"wa", "Walloon"},
    {"wo", "Wolof"},        {"xh", "Xhosa"},         {"yi", "Yiddish"},
    {"yo", "Yoruba"},       {"yue", "Cantonese"},    {"za", "Zhuang"},
    {"zh", "Chinese"},      {"zu", "Zulu"},
});

// Codes are compared as plain byte strings, the same order lower_bound uses in english, so a
// three-letter code sorts right after its two-letter prefix: "ce" < "ceb" < "ch". Without this
// assert, a misplaced entry would quietly make some lookups return nullopt.
static_assert(std::is_sorted(kNames.begin(), kNames.end(),
                             [](const Entry& a, const Entry& b) { return a.first < b.first; }));

} // namespace

// Takes a logarithmic number of comparisons and allocates nothing. An empty code lands on the
// first entry, "aa", which differs from it, so the answer is nullopt.
std::optional<std::string_view> english(std::string_view code) {
    // Finds the first entry whose code is not less than code. For "ceb" that is the "ceb" entry;
    // for "cf" it is "ch", which the test below rejects.
    const auto found = std::lower_bound(
        kNames.begin(), kNames.end(), code,
        [](const Entry& entry, std::string_view wanted) { return entry.first < wanted; });
    // Both tests are needed. The end means code sorts after the last entry, as "zz" does. A
    // mismatch means code falls between entries, as "c" does: it lands on "ca".
    if (found == kNames.end() || found->first != code) {
        return std::nullopt;
    }
    // The view refers to a string literal in the static table, so callers may keep it without
    // copying.
    return found->second;
}

} // namespace tarvik::services::LanguageNames
