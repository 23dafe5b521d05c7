#pragma once
// Whether a folder named after an application's file name may belong to another installed
// application: names are cut into words and compared word for word.

#include "scanners/everyday/InstalledApplications.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners::AppNameMatching {

using App = InstalledApplications::App;

// Stems shorter than this (in user-perceived characters) never match and name no folders.
inline constexpr std::size_t kMinimumStemLength = 4;

// The lower-cased words of a name, cut at anything that is not a letter or number, before an
// upper-case letter that follows a lower-case letter or number, and inside runs of capitals:
// "HTMLEditor" gives html, editor; "App2Go" gives app2, go; "1Password" gives 1, password.
std::vector<std::string> words(std::string_view name);

// One word cut before the last capital of a run of capitals that a lower-case letter follows:
// "ABCDef" gives ABC, Def; "AB" and "aBc" stay whole. Case is kept.
std::vector<std::string> splitCapitalRun(std::string_view word);

// The first of others whose name, bundle identifier or file stem holds the words of app's file
// stem in a row; nothing when none does or the stem is too short.
std::optional<App> nameOwner(const App& app, const std::vector<App>& others);

// home + "/Library/" + "Application Support/", "Caches/", "Logs/" + the file stem; empty when
// the stem is too short. The disk is not looked at.
std::vector<std::string> nameFolders(const App& app, const std::string& home);

} // namespace tarvik::scanners::AppNameMatching
