#pragma once
// Bundle identifiers of the software installed, and the identifiers that Library entry names and
// launch agents stand for: what tells a removed application's data from a present one's.

#include "platform/SystemPaths.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tarvik::scanners::InstalledIdentifiers {

// Endings that a Library entry adds to an identifier, taken off in this order.
inline constexpr std::array<std::string_view, 4> kSuffixes = {".plist", ".savedState",
                                                              ".binarycookies", ".ShipIt"};

// The lower-cased identifiers of every "*.app" bundle in the applications and system
// applications folders of paths (and one folder level below them), with the login items,
// helpers and other applications nested in them, three bundle levels in all.
std::set<std::string> installedIdentifiers(const platform::SystemPaths& paths);

// The identifier a file or folder name stands for, case kept: at least three non-empty pieces of
// letters, numbers, "-" and "_", the first all lower-case letters and not "group". Nothing for
// any other name.
std::optional<std::string> identifier(std::string_view name);

// The lower-cased vendor of an identifier: its first two pieces, or three behind a code-hosting
// prefix such as "io.github".
std::string vendor(std::string_view identifier);

// The program a launch agent's property list starts ("Program", else the first of
// "ProgramArguments"); nothing when it can't be read or names none.
std::optional<std::string> launchAgentProgram(const std::string& path);

} // namespace tarvik::scanners::InstalledIdentifiers
