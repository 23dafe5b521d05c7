#include "model/Translations.h"

#include "model/Catalog.h"
#include "model/Text.h"

namespace tarvik::model::Translations {

bool install(std::string_view language) {
    Text::setNumberMarks(Catalog::numberMarks(language));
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
