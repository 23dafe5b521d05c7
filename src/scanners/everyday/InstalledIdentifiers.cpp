/*
 * Builds the set of installed bundle identifiers and reads Library entry names and launch agents
 * as identifiers. installedIdentifiers walks the applications and system applications folders and
 * one level below them. collect records each bundle's lower-cased identifier and recurses into
 * fixed nested folders for more ".app" bundles. identifier and vendor work on dot-separated pieces
 * from split, and launchAgentProgram reads a launch agent plist on its own.
 */
#include "scanners/everyday/InstalledIdentifiers.h"

#include "model/FileInfo.h"
#include "model/Graphemes.h"
#include "model/PropertyList.h"
#include "scanners/everyday/UnicodeCharacters.h"

#include <algorithm>
#include <vector>

#include <sys/stat.h>

namespace tarvik::scanners::InstalledIdentifiers {

namespace {

namespace Chars = UnicodeCharacters;

// Within these folders, only ".app" entries are followed.
constexpr std::array<std::string_view, 4> kNestedBundleFolders = {
    "Contents/Library/LoginItems", "Contents/Helpers", "Contents/Frameworks",
    "Contents/Applications"};

// When the first two pieces are one of these, the vendor takes a third piece, so different
// projects on the same host stay apart.
constexpr std::array<std::string_view, 11> kCodeHostingPrefixes = {
    "io.github", "com.github",      "io.gitlab",       "com.gitlab",  "org.freedesktop", "org.kde",
    "org.gnome", "net.sourceforge", "com.sourceforge", "io.codeberg", "org.codeberg"};

// collect recurses only from depths 0 and 1, so identifiers come from depths 0, 1 and 2: three
// bundle levels.
constexpr int kDeepestListedLevel = 1;

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

using model::FileInfo::isFolder;

void collect(const std::string& bundle, int depth, std::set<std::string>& identifiers) {
    // A bundle with no readable identifier still has its nested folders searched; recorded
    // identifiers are lower-cased so comparisons ignore case.
    if (const auto info = model::PropertyList::read(bundle + "/Contents/Info.plist")) {
        if (const auto id = info->stringAt("CFBundleIdentifier")) {
            identifiers.insert(Chars::lowercased(*id));
        }
    }
    // The check comes after recording, so a bundle at depth 2 adds its own identifier but none of
    // its children.
    if (depth > kDeepestListedLevel) {
        return;
    }
    for (const std::string_view folder : kNestedBundleFolders) {
        const std::string parent = bundle + "/" + std::string(folder);
        for (const std::string& name : model::FileInfo::children(parent)) {
            if (endsWith(name, ".app")) {
                collect(parent + "/" + name, depth + 1, identifiers);
            }
        }
    }
}

// Splits at every dot. With keepEmpty, "a..b" gives "a", "", "b" and "a." gives "a", ""; without
// it, the empty pieces are dropped.
std::vector<std::string_view> split(std::string_view text, bool keepEmpty) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        // When no dot is found, dot minus start still reaches past the end, so substr takes the
        // rest of the text.
        const std::string_view piece = text.substr(start, dot - start);
        if (keepEmpty || !piece.empty()) {
            pieces.push_back(piece);
        }
        if (dot == std::string_view::npos) {
            return pieces;
        }
        start = dot + 1;
    }
}

std::string joinedFirst(const std::vector<std::string_view>& pieces, std::size_t count) {
    std::string text;
    // With fewer pieces than count, all of them are joined.
    for (std::size_t index = 0; index < std::min(count, pieces.size()); ++index) {
        if (index > 0) {
            text += '.';
        }
        text += pieces[index];
    }
    return text;
}

} // namespace

std::set<std::string> installedIdentifiers(const platform::SystemPaths& paths) {
    std::vector<std::string> folders = paths.get(platform::SystemPaths::kApplications);
    // The order of folders doesn't matter here: every identifier goes into a set.
    const auto& system = paths.get(platform::SystemPaths::kSystemApplications);
    folders.insert(folders.end(), system.begin(), system.end());
    std::set<std::string> identifiers;
    for (const std::string& folder : folders) {
        for (const std::string& name : model::FileInfo::children(folder)) {
            const std::string path = folder + "/" + name;
            if (endsWith(name, ".app")) {
                collect(path, 0, identifiers);
            } else if (isFolder(path)) {
                for (const std::string& inner : model::FileInfo::children(path)) {
                    if (endsWith(inner, ".app")) {
                        collect(path + "/" + inner, 0, identifiers);
                    }
                }
            }
        }
    }
    return identifiers;
}

std::optional<std::string> identifier(std::string_view name) {
    // Endings are taken off in array order, each at most once: "com.a.b.savedState.plist" loses
    // ".plist" and then ".savedState", giving "com.a.b".
    for (const std::string_view suffix : kSuffixes) {
        if (endsWith(name, suffix)) {
            name.remove_suffix(suffix.size());
        }
    }
    // Empty pieces are kept here so that "com..x" or a trailing dot is rejected.
    const auto pieces = split(name, true);
    if (pieces.size() < 3 ||
        std::any_of(pieces.begin(), pieces.end(), [](auto piece) { return piece.empty(); })) {
        return std::nullopt;
    }
    const auto allowed = [](const std::string& character) {
        return Chars::isLetter(character) || Chars::isNumber(character) || character == "." ||
               character == "-" || character == "_";
    };
    // Whole grapheme clusters are tested; dots pass because the entire name is checked, not each
    // piece.
    const auto characters = model::Graphemes::clusters(name);
    if (!std::all_of(characters.begin(), characters.end(), allowed)) {
        return std::nullopt;
    }
    // The first piece must be lower-case letters only: "com" passes, "Com" and "x1" don't.
    const auto first = model::Graphemes::clusters(pieces.front());
    const bool lowerLetters = std::all_of(first.begin(), first.end(), [](const auto& character) {
        return Chars::isLetter(character) && Chars::isLowercase(character);
    });
    // "group" is excluded so that group container names are not read as identifiers.
    if (!lowerLetters || pieces.front() == "group") {
        return std::nullopt;
    }
    // The name comes back without its endings and with its case kept.
    return std::string(name);
}

std::string vendor(std::string_view identifier) {
    // Lower-cased and split without empty pieces: "IO.GitHub.User.App" gives "io.github.user", and
    // "com.example.app" gives "com.example".
    const std::string lower = Chars::lowercased(identifier);
    const auto pieces = split(lower, false);
    const std::string two = joinedFirst(pieces, 2);
    const bool hosted = std::find(kCodeHostingPrefixes.begin(), kCodeHostingPrefixes.end(), two) !=
                        kCodeHostingPrefixes.end();
    return hosted ? joinedFirst(pieces, 3) : two;
}

std::optional<std::string> launchAgentProgram(const std::string& path) {
    const auto plist = model::PropertyList::read(path);
    if (!plist || plist->dictionary() == nullptr) {
        return std::nullopt;
    }
    // A string "Program" wins over "ProgramArguments".
    if (auto program = plist->stringAt("Program")) {
        return program;
    }
    const model::PropertyList* arguments = (*plist)["ProgramArguments"];
    const auto* array = arguments == nullptr ? nullptr : arguments->array();
    if (array == nullptr || array->empty()) {
        return std::nullopt;
    }
    // Any non-string element rules the whole array out, even when the first element is a string.
    const bool allStrings = std::all_of(array->begin(), array->end(), [](const auto& element) {
        return element.string().has_value();
    });
    return allStrings ? array->front().string() : std::nullopt;
}

} // namespace tarvik::scanners::InstalledIdentifiers
