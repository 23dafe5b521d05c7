#pragma once
// The system's own words for an error number, in the interface language where the system has
// them, as messages give a reason.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform {

// The system's wording of error, turned into the interface language by the wording set with
// setErrorWording where it answers, else in English; "Error N" for a number the system has no
// words for.
std::string errorText(int error);

// Gives the system's English wording of an error in the interface language, or nothing to keep
// the English. The application sets it with its interface language; until then, and after an
// empty one is set, errorText gives English.
using ErrorWording = std::function<std::optional<std::string>(std::string_view english)>;
void setErrorWording(ErrorWording wording);

// The C library's own messages in language (a code as the application offers it: "de",
// "pt-BR", "zh-Hans"): the bytes of its compiled gettext catalog, where this system keeps one
// for that language; nothing otherwise (English has none).
std::optional<std::string> systemMessageCatalog(std::string_view language);

} // namespace tarvik::platform
