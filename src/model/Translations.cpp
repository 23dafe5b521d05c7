#include "model/Translations.h"

#include "model/Catalog.h"
#include "model/Text.h"
#include "platform/ErrorText.h"

#include <memory>

namespace tarvik::model::Translations {

namespace {

// The system's words for errors, which reasons carry, in language where the C library has
// them; English otherwise.
void installErrorWording(std::string_view language) {
    const auto bytes = platform::systemMessageCatalog(language);
    // The catalog's header names its character set: only UTF-8 can go into a text as it is.
    const auto catalog = bytes && bytes->find("charset=UTF-8") != std::string::npos
                             ? Catalog::read(*bytes, language)
                             : std::nullopt;
    if (!catalog) {
        platform::setErrorWording({});
        return;
    }
    platform::setErrorWording(
        [shared = std::make_shared<const Catalog>(*catalog)](std::string_view english) {
            return shared->find(english, {}, std::nullopt);
        });
}

} // namespace

bool install(std::string_view language) {
    Text::setNumberMarks(Catalog::numberMarks(language));
    installErrorWording(language);
    const auto bytes = embedded(language);
    if (!bytes) {
        Text::setTranslator({});
        return language == "en";
    }
    auto catalog = Catalog::read(*bytes, language);
    if (!catalog) {
        Text::setTranslator({});
        return false;
    }
    Text::setTranslator(catalog->translator());
    return true;
}

} // namespace tarvik::model::Translations
