# Writes OUTPUT, a C++ source holding the compiled catalogs FOLDER/<language>.mo of LANGUAGES
# (separated by ";") and the function that finds one by its language code.
string(REPLACE "," ";" LANGUAGES "${LANGUAGES}")
set(arrays "")
set(cases "")
set(index 0)
foreach(language IN LISTS LANGUAGES)
    file(READ "${FOLDER}/${language}.mo" hex HEX)
    string(LENGTH "${hex}" length)
    math(EXPR size "${length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "alignas(4) constexpr unsigned char kCatalog${index}[] = {${bytes}};\n")
    string(APPEND cases "    if (language == \"${language}\") {\n        return std::string_view(reinterpret_cast<const char*>(kCatalog${index}), ${size});\n    }\n")
    math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by cmake/EmbedCatalogs.cmake from translations/*.po; not to be edited.
#include \"model/Translations.h\"

namespace tarvik::model::Translations {

namespace {

${arrays}
} // namespace

std::optional<std::string_view> embedded(std::string_view language) {
${cases}    return std::nullopt;
}

} // namespace tarvik::model::Translations
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
