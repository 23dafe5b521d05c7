/*
 * Finds the user's downloads and desktop folders as the XDG user-directory convention names them.
 * apply first tries each XDG_<NAME>_DIR variable; only when one is missing does it read
 * user-dirs.dirs, once and capped at 64 KiB. parse splits that text into lines, and entryOf turns
 * each line into the middle of its key and a path. tidied normalises every path this code gives,
 * and nothing here looks at the folders themselves.
 */
#include "platform/UserDirectories.h"

#include "platform/UniqueFd.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform::UserDirectories {

namespace {

// A larger file is refused whole and never used in part.
constexpr std::size_t kFileCap = 64 * 1024;
constexpr std::string_view kHome = "$HOME";

// Drops only spaces and tabs, and only at the front.
std::string_view withoutBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

// An absolute path with empty and "." pieces and the trailing "/" dropped; ".." pieces stay.
std::string tidied(std::string_view path) {
    std::string out;
    std::size_t start = 0;
    // Uses <= so that a last piece with no "/" after it is still visited. For example, "/a//./b/"
    // gives the pieces "", "a", "", ".", "b" and "", and so the result "/a/b".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view piece = path.substr(start, end - start);
        if (!piece.empty() && piece != ".") {
            out += '/';
            out += piece;
        }
        start = end + 1;
    }
    // Nothing kept means the path was only slashes and dots, which is the root.
    return out.empty() ? std::string("/") : out;
}

// The folder of one line, with the middle of its key; nothing for a line in another form.
std::optional<std::pair<std::string, std::string>> entryOf(std::string_view line,
                                                           const std::string& home) {
    line = withoutBlanks(line);
    if (!line.starts_with("XDG_")) {
        return std::nullopt;
    }
    // The key ends at the first blank or "="; a line holding neither has no value.
    const std::size_t keyEnd = line.find_first_of(" \t=");
    if (keyEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view key = line.substr(0, keyEnd);
    // "XDG_" and "_DIR" take 8 characters, so a key needs at least one between them. For example,
    // "XDG_DOWNLOAD_DIR" has length 16, and substr(4, 8) below gives "DOWNLOAD".
    if (key.size() <= 8 || !key.ends_with("_DIR")) {
        return std::nullopt;
    }
    std::string_view rest = withoutBlanks(line.substr(keyEnd));
    if (!rest.starts_with('=')) {
        return std::nullopt;
    }
    rest = withoutBlanks(rest.substr(1));
    if (!rest.starts_with('"')) {
        return std::nullopt;
    }
    rest.remove_prefix(1);
    // "$HOME" is recognised in the raw text: an escaped "\$HOME" is a folder named so.
    std::string value;
    // "$HOME" is replaced only when "/" or the closing quote follows. A value such as "$HOMEDIR/x"
    // is neither, and since it doesn't start with "/" it is refused.
    if (rest.starts_with(kHome) && rest.size() > kHome.size() &&
        (rest[kHome.size()] == '/' || rest[kHome.size()] == '"')) {
        value = home;
        rest.remove_prefix(kHome.size());
    } else if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    bool closed = false;
    for (std::size_t index = 0; index < rest.size(); ++index) {
        const char c = rest[index];
        if (c == '"') {
            closed = true;
            break;
        }
        // A backslash takes the next character as it is, so an escaped quote doesn't close the
        // value.
        if (c == '\\' && index + 1 < rest.size()) {
            ++index;
        }
        value += rest[index];
    }
    // Text after the closing quote is ignored; a line without one is refused.
    if (!closed) {
        return std::nullopt;
    }
    // tidied also drops the doubled slash where home ends in "/": home "/home/u/" with
    // "$HOME/Downloads" gives "/home/u//Downloads", then "/home/u/Downloads".
    return std::pair{std::string(key.substr(4, key.size() - 8)), tidied(value)};
}

std::optional<std::string> readConfigFile(const std::string& path) {
    // The file may be a link (kept with the user's other settings); it is ours to read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    // Reading goes up to one buffer past the cap so that an oversized file is seen as such and
    // refused below. A read error other than EINTR ends the loop and keeps what was read.
    while (content.size() <= kFileCap) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    if (content.size() > kFileCap) {
        return std::nullopt;
    }
    return content;
}

std::optional<std::string> absoluteVariable(const Variable& variable, const std::string& name) {
    // No lookup function, an unset variable and a relative value all give nothing.
    auto value = variable ? variable(name) : std::nullopt;
    if (!value || !value->starts_with('/')) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<std::string> processVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::map<std::string, std::string> parse(std::string_view text, const std::string& home) {
    std::map<std::string, std::string> folders;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (auto entry = entryOf(text.substr(start, end - start), home)) {
            // A later line for the same key replaces the earlier one.
            folders[entry->first] = std::move(entry->second);
        }
        start = end + 1;
    }
    return folders;
}

void apply(SystemPaths& paths, const std::string& home, const Variable& variable) {
    static constexpr std::array<std::pair<const char*, const char*>, 2> kFolders = {{
        {"DOWNLOAD", SystemPaths::kDownloads},
        {"DESKTOP", SystemPaths::kDesktop},
    }};
    // Stays unset until a variable is missing, so the file is read at most once, and not at all
    // when both variables hold absolute paths.
    std::optional<std::map<std::string, std::string>> named; // user-dirs.dirs, read once
    for (const auto& [name, entry] : kFolders) {
        if (auto value = absoluteVariable(variable, std::string("XDG_") + name + "_DIR")) {
            // A variable's value is tidied here; parse already tidied the values from the file.
            paths.set(entry, {tidied(*value)});
            continue;
        }
        if (!named) {
            const std::string config =
                absoluteVariable(variable, "XDG_CONFIG_HOME").value_or(home + "/.config");
            const auto content = readConfigFile(config + "/user-dirs.dirs");
            // A file that is missing, unreadable or oversized names no folders, so both entries
            // keep their values.
            named = content ? parse(*content, home) : std::map<std::string, std::string>{};
        }
        if (const auto found = named->find(name); found != named->end()) {
            paths.set(entry, {found->second});
        }
    }
}

} // namespace tarvik::platform::UserDirectories
