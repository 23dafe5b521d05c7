/*
 * Cuts names into lower-cased words made of user-perceived characters and uses them to decide
 * whether an application's file stem may name another installed application. parts cuts at
 * separators and before a capital that follows a lower-case letter or number. splitRun then cuts
 * each part inside runs of capitals. nameOwner looks for the stem's words as a run in a row within
 * each other application's words.
 */
#include "scanners/everyday/AppNameMatching.h"

#include "model/Graphemes.h"
#include "scanners/everyday/UnicodeCharacters.h"

#include <algorithm>

namespace tarvik::scanners::AppNameMatching {

namespace {

namespace Chars = UnicodeCharacters;
using Characters = std::vector<std::string>;

std::string joined(Characters::const_iterator begin, Characters::const_iterator end) {
    std::string text;
    for (auto it = begin; it != end; ++it) {
        text += *it;
    }
    return text;
}

// Cuts before the first capital that has a capital before it and a lower-case letter after, then
// recurses on the rest. In "HTMLEditor", E at index 4 qualifies, giving HTML, and the remaining
// Editor has no such capital so it stays whole; words under three characters are never cut.
void splitRun(const Characters& word, std::vector<std::string>& pieces) {
    const std::size_t count = word.size();
    if (count >= 3) {
        for (std::size_t i = 1; i + 1 < count; ++i) {
            if (Chars::isUppercase(word[i]) && Chars::isLowercase(word[i + 1]) &&
                Chars::isUppercase(word[i - 1])) {
                pieces.push_back(joined(word.begin(), word.begin() + static_cast<long>(i)));
                splitRun(Characters(word.begin() + static_cast<long>(i), word.end()), pieces);
                return;
            }
        }
    }
    pieces.push_back(joined(word.begin(), word.end()));
}

// The parts of a name before the capital runs are cut, as characters.
std::vector<Characters> parts(std::string_view name) {
    std::vector<Characters> result;
    Characters current;
    // previous points into all, which lives through the loop. It is also set on separators, so a
    // capital after "-" starts no cut, but the separator has already closed the part.
    const std::string* previous = nullptr;
    const Characters all = model::Graphemes::clusters(name);
    for (const std::string& character : all) {
        if (!Chars::isLetter(character) && !Chars::isNumber(character)) {
            if (!current.empty()) {
                result.push_back(std::move(current));
                current.clear();
            }
        } else {
            if (Chars::isUppercase(character) && previous != nullptr &&
                (Chars::isLowercase(*previous) || Chars::isNumber(*previous)) && !current.empty()) {
                result.push_back(std::move(current));
                current.clear();
            }
            current.push_back(character);
        }
        previous = &character;
    }
    if (!current.empty()) {
        result.push_back(std::move(current));
    }
    return result;
}

bool containsRun(const std::vector<std::string>& list, const std::vector<std::string>& target) {
    // An empty target is found anywhere, so a stem of four or more characters with no letter or
    // number makes the first of others its owner.
    if (target.empty()) {
        return true;
    }
    return std::search(list.begin(), list.end(), target.begin(), target.end()) != list.end();
}

} // namespace

std::vector<std::string> splitCapitalRun(std::string_view word) {
    std::vector<std::string> pieces;
    splitRun(model::Graphemes::clusters(word), pieces);
    return pieces;
}

std::vector<std::string> words(std::string_view name) {
    std::vector<std::string> result;
    for (const Characters& part : parts(name)) {
        std::vector<std::string> pieces;
        splitRun(part, pieces);
        for (const std::string& piece : pieces) {
            result.push_back(Chars::lowercased(piece));
        }
    }
    return result;
}

std::optional<App> nameOwner(const App& app, const std::vector<App>& others) {
    const std::string stem = InstalledApplications::fileStem(app.path);
    // Short stems never match anything, so their name folders are never handed to another
    // application.
    if (model::Graphemes::count(stem) < kMinimumStemLength) {
        return std::nullopt;
    }
    const std::vector<std::string> target = words(stem);
    for (const App& other : others) {
        // For the stem Pages and another bundle identifier com.apple.iWork.Pages, the words com,
        // apple, i, work, pages hold pages, so that application is returned.
        if (containsRun(words(other.name), target) || containsRun(words(other.bundleID), target) ||
            containsRun(words(InstalledApplications::fileStem(other.path)), target)) {
            return other;
        }
    }
    return std::nullopt;
}

std::vector<std::string> nameFolders(const App& app, const std::string& home) {
    const std::string stem = InstalledApplications::fileStem(app.path);
    if (model::Graphemes::count(stem) < kMinimumStemLength) {
        return {};
    }
    std::vector<std::string> folders;
    for (const char* parent : {"Application Support/", "Caches/", "Logs/"}) {
        folders.push_back(home + "/Library/" + parent + stem);
    }
    return folders;
}

} // namespace tarvik::scanners::AppNameMatching
