#pragma once
// The catalogs built into the program, one per interface language but English, and their
// installation as the translator of every text.

#include <optional>
#include <string_view>

namespace tarvik::model::Translations {

// The compiled catalog of language ("de", "pt-BR"); nothing for English and unknown codes.
std::optional<std::string_view> embedded(std::string_view language);

// Makes language the language of every text made from now on, and of numbers in them: its
// catalog becomes Text's translator (a text the catalog lacks stays English) and its number
// marks Text's. English, or a language without a catalog, installs no translator. The system's
// words for errors (platform::errorText) come in language too where the C library has them.
// Call at start, before the first text is made. False when language has no usable catalog.
bool install(std::string_view language);

} // namespace tarvik::model::Translations
