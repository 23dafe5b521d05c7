#pragma once
// What the running system says about itself: its name and version, the processor it runs on,
// and the languages the person prefers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform::SystemInfo {

struct OperatingSystem {
    std::string name;    // "Debian GNU/Linux 12"; never empty
    std::string machine; // the processor as the kernel names it, such as "x86_64"
};

// From os-release (/etc, then /usr/lib) and uname; falls back to the kernel's name and release
// when neither os-release file names the system.
OperatingSystem operatingSystem();

// The release of the kernel this process runs on ("6.1.0-18-amd64"); empty when unknown.
std::string kernelRelease();

// The system's name from the text of an os-release file: NAME followed by VERSION_ID when both
// are there, else PRETTY_NAME, else NAME; nothing when none is set. Quotes and escapes are
// undone and control characters dropped, so the text is one plain line.
std::optional<std::string> osReleaseName(std::string_view content);

// The person's languages, most preferred first, as the locale settings name them ("fr_FR.UTF-8",
// "de"): the entries of LANGUAGE, then the locale of messages (LC_ALL, else LC_MESSAGES, else
// LANG). Empty when messages use the "C" or "POSIX" locale or none is set, in which LANGUAGE
// doesn't apply; "C.UTF-8" adds no language of its own but keeps LANGUAGE's.
std::vector<std::string> preferredLanguages();

// The language code of a locale name: the lower-cased letters before "_", "-", "." or "@"
// ("fr_FR.UTF-8" and "fr-CA" give "fr", "zh-Hans" gives "zh"); nothing unless they are two or
// three ASCII letters.
std::optional<std::string> languageCode(std::string_view locale);

} // namespace tarvik::platform::SystemInfo
