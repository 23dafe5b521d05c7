/*
 * Takes the C library's English description of an error number and passes it through one
 * process-wide wording function, which setErrorWording replaces under a mutex. It also reads the C
 * library's compiled message catalog for a language.
 */
#include "platform/ErrorText.h"

#include "platform/SafeFile.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace tarvik::platform {

namespace {

// Where Debian's libc-l10n puts the C library's catalogs, one folder per locale name.
constexpr std::string_view kLocaleFolder = "/usr/share/locale/";

std::mutex wordingMutex;
// This is replaced whole under wordingMutex. Readers copy the shared_ptr, so a wording in use
// stays alive while another is installed.
std::shared_ptr<const ErrorWording> installedWording;

std::shared_ptr<const ErrorWording> currentWording() {
    std::lock_guard lock(wordingMutex);
    return installedWording;
}

// The locale name the C library files a language's messages under.
std::string localeName(std::string_view language) {
    if (language == "zh-Hans") {
        return "zh_CN";
    }
    if (language == "zh-Hant") {
        return "zh_TW";
    }
    std::string name(language);
    for (char& c : name) {
        c = c == '-' ? '_' : c;
    }
    return name;
}

} // namespace

std::string errorText(int error) {
    // strerrordesc_np gives the untranslated description, or null for a number it doesn't know.
    const char* text = ::strerrordesc_np(error);
    if (text == nullptr) {
        return "Error " + std::to_string(error);
    }
    if (const auto wording = currentWording(); wording && *wording) {
        if (auto translated = (*wording)(text); translated && !translated->empty()) {
            return std::move(*translated);
        }
    }
    return text;
}

void setErrorWording(ErrorWording wording) {
    auto shared = std::make_shared<const ErrorWording>(std::move(wording));
    std::lock_guard lock(wordingMutex);
    installedWording = std::move(shared);
}

std::optional<std::string> systemMessageCatalog(std::string_view language) {
    const std::string name = localeName(language);
    // Refuses English, which has no catalog, and names that could leave the locale folder (a '/'
    // or a leading dot). For example, "pt-BR" becomes pt_BR/LC_MESSAGES/libc.mo.
    if (name.empty() || name == "en" || name.find('/') != std::string::npos ||
        name.starts_with('.')) {
        return std::nullopt;
    }
    return readSmallFile(std::string(kLocaleFolder) + name + "/LC_MESSAGES/libc.mo");
}

} // namespace tarvik::platform
