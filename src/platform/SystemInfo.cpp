/*
 * Turns what the system reports into short display strings. os-release text is split into
 * assignments, each value is unquoted and then flattened by plainLine, and osReleaseName picks the
 * name from those values. operatingSystem adds uname's machine and falls back to the kernel's name
 * and release. The language list comes only from the locale environment variables, and
 * languageCode reduces one of its entries to a bare code. No state is kept between calls: each
 * function reads the files or the environment afresh.
 */
#include "platform/SystemInfo.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>

#include <sys/utsname.h>

namespace tarvik::platform::SystemInfo {

namespace {

// Bounds how much of an os-release file is read, so a huge or endless file costs at most 64 KiB.
constexpr std::size_t kOsReleaseCap = 64 * 1024;
// Byte cap on one plain line; plainLine may cut a few bytes below it to stay on a UTF-8 character
// boundary.
constexpr std::size_t kNameCap = 200;

// The value of one assignment as a shell reads it: double or single quotes removed and, inside
// double quotes or unquoted, a backslash taking the next character literally.
std::string unquoted(std::string_view value) {
    std::string out;
    char quote = 0;
    for (std::size_t index = 0; index < value.size(); ++index) {
        const char c = value[index];
        // Only a character outside quotes opens a quote, so the other kind inside quotes is kept:
        // "it's" gives it's. An unterminated quote just loses its opening character.
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
        } else if (c == quote) {
            quote = 0;
        } else if (c == '\\' && quote != '\'' && index + 1 < value.size()) {
            out += value[++index];
        } else {
            out += c;
        }
    }
    return out;
}

// One plain line: control characters dropped, surrounding spaces trimmed, length capped.
std::string plainLine(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 text survives; tabs, carriage returns and DEL are
        // dropped.
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        }
    }
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    if (out.size() > kNameCap) {
        // Cut at a character boundary.
        std::size_t end = kNameCap;
        // out[kNameCap] exists because the size is above the cap. Stepping back over continuation
        // bytes (10xxxxxx) stops on a lead byte, so a two-byte character at bytes 199 and 200
        // leaves 199 bytes.
        while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) {
            --end;
        }
        out.resize(end);
    }
    return out;
}

// A later line with the same key replaces an earlier one's value; lines without "=" or starting
// with "#" are skipped.
std::map<std::string, std::string> assignments(std::string_view content) {
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    while (start < content.size()) {
        auto end = content.find('\n', start);
        if (end == std::string_view::npos) {
            end = content.size();
        }
        const std::string_view line = content.substr(start, end - start);
        start = end + 1;
        const auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos) {
            continue;
        }
        values[std::string(line.substr(0, equals))] = plainLine(unquoted(line.substr(equals + 1)));
    }
    return values;
}

// Gives nothing only when the file can't be opened. An empty file gives an empty string, and a
// longer file is cut to the cap by resizing to the bytes actually read.
std::optional<std::string> readCapped(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string content(kOsReleaseCap, '\0');
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(file.gcount()));
    return content;
}

// Unset and set-to-empty both give the empty string, so callers treat them alike.
std::string nonEmptyEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

} // namespace

std::optional<std::string> osReleaseName(std::string_view content) {
    const auto values = assignments(content);
    const auto valueOf = [&](const char* key) -> std::string {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    const std::string name = valueOf("NAME");
    const std::string version = valueOf("VERSION_ID");
    // NAME="Debian GNU/Linux" and VERSION_ID="12" give "Debian GNU/Linux 12" even when PRETTY_NAME
    // is set.
    if (!name.empty() && !version.empty()) {
        return name + " " + version;
    }
    if (const std::string pretty = valueOf("PRETTY_NAME"); !pretty.empty()) {
        return pretty;
    }
    if (!name.empty()) {
        return name;
    }
    return std::nullopt;
}

OperatingSystem operatingSystem() {
    OperatingSystem system;
    struct utsname kernel {};
    const bool hasKernel = ::uname(&kernel) == 0;
    system.machine = hasKernel ? plainLine(kernel.machine) : std::string();
    // A file that exists but names nothing falls through to the next; the first name found wins.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        if (const auto content = readCapped(path)) {
            if (auto name = osReleaseName(*content)) {
                system.name = std::move(*name);
                break;
            }
        }
    }
    if (system.name.empty()) {
        // When uname fails as well, the generic "Linux" keeps the name from being empty.
        system.name = hasKernel ? plainLine(std::string(kernel.sysname) + " " + kernel.release)
                                : std::string("Linux");
    }
    return system;
}

std::string kernelRelease() {
    struct utsname kernel {};
    return ::uname(&kernel) == 0 ? plainLine(kernel.release) : std::string();
}

std::vector<std::string> preferredLanguages() {
    // The first non-empty variable decides, so an empty LC_ALL doesn't hide LC_MESSAGES.
    std::string messages = nonEmptyEnvironment("LC_ALL");
    if (messages.empty()) {
        messages = nonEmptyEnvironment("LC_MESSAGES");
    }
    if (messages.empty()) {
        messages = nonEmptyEnvironment("LANG");
    }
    // As gettext in glibc: LANGUAGE counts unless messages use the plain "C" (or "POSIX") locale,
    // where a program must speak its own words. The UTF-8 C locale ("C.UTF-8") names no
    // language but lets LANGUAGE choose one, as the system's own programs do.
    if (messages.empty() || messages == "C" || messages == "POSIX") {
        return {};
    }
    std::vector<std::string> languages;
    const std::string list = nonEmptyEnvironment("LANGUAGE");
    std::size_t start = 0;
    while (start < list.size()) {
        auto end = list.find(':', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        // Empty entries are skipped: LANGUAGE="de::fr" gives de, then fr.
        if (end > start) {
            languages.push_back(list.substr(start, end - start));
        }
        start = end + 1;
    }
    // LANGUAGE="de:fr" with LANG="pt_BR.UTF-8" gives de, fr, pt_BR.UTF-8; with LANG="C.UTF-8" it
    // gives only de, fr.
    if (!messages.starts_with("C.")) {
        languages.push_back(messages);
    }
    return languages;
}

std::optional<std::string> languageCode(std::string_view locale) {
    // With no separator, find gives npos and the whole name is taken, so "en" gives "en".
    // "C.UTF-8" gives "C", which is too short, so the result is nothing.
    const auto end = locale.find_first_of("_-.@");
    const std::string_view letters = locale.substr(0, end);
    if (letters.size() < 2 || letters.size() > 3) {
        return std::nullopt;
    }
    std::string code;
    for (const char c : letters) {
        // Any non-letter rejects the whole name: "de1" gives nothing.
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return code;
}

} // namespace tarvik::platform::SystemInfo
