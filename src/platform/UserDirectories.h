#pragma once
// The folders the desktop names for the user's downloads and desktop (the XDG user directories:
// "~/Téléchargements" on a French desktop), read from the environment and user-dirs.dirs.

#include "platform/SystemPaths.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform::UserDirectories {

// The value of one environment variable; nothing when it isn't set.
using Variable = std::function<std::optional<std::string>(const std::string& name)>;

// The variables of this process.
std::optional<std::string> processVariable(const std::string& name);

// The folders named in the text of a user-dirs.dirs file, by the middle of their key ("DOWNLOAD"
// for XDG_DOWNLOAD_DIR). A value is a double-quoted "$HOME/..." (home put in place of $HOME) or
// an absolute path, with a backslash taking the next character literally; "#" lines, lines in
// any other form and values that are neither are skipped, and a later line wins. Empty and "."
// pieces and trailing "/" are dropped; ".." pieces stay (the text names no folder for sure).
std::map<std::string, std::string> parse(std::string_view text, const std::string& home);

// Sets the downloads and desktop entries of paths to the folders the desktop names, each from
// XDG_DOWNLOAD_DIR / XDG_DESKTOP_DIR when that holds an absolute path, else from user-dirs.dirs in
// the configuration folder ($XDG_CONFIG_HOME when absolute, else home/.config). An entry the
// desktop doesn't name keeps its value. Nothing is checked on disk: the scanners judge the folder.
void apply(SystemPaths& paths, const std::string& home, const Variable& variable = processVariable);

} // namespace tarvik::platform::UserDirectories
