/*
 * Turns a container or group folder name into the bundle identifier it stands for, and checks that
 * a name is one path component. appID works on string_view slices of its input and copies only at
 * the end: it takes off a leading "group.", then a first dot-separated piece that passes as a team
 * identifier, then a "group." again behind that piece.
 */
#include "scanners/everyday/ContainerOwners.h"

#include "model/Graphemes.h"
#include "scanners/everyday/UnicodeCharacters.h"

#include <algorithm>
#include <optional>

namespace tarvik::scanners::ContainerOwners {

namespace {

constexpr std::string_view kGroupPrefix = "group.";
constexpr std::size_t kTeamIdentifierLength = 10;

// Takes off at most one leading "group."; appID calls it a second time after the team piece is
// gone.
std::string_view withoutGroupPrefix(std::string_view id) {
    return id.substr(0, kGroupPrefix.size()) == kGroupPrefix ? id.substr(kGroupPrefix.size()) : id;
}

// The first non-empty piece before a dot and the whole rest after that dot, when both exist.
struct TwoPieces {
    std::string_view first;
    std::string_view rest;
};

std::optional<TwoPieces> twoPieces(std::string_view id) {
    // Leading dots are skipped, so "..AB.c" gives first "AB" and rest "c"; a name made only of
    // dots has no pieces.
    const auto start = id.find_first_not_of('.');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const auto dot = id.find('.', start);
    // With no dot after the first piece, or a dot as the last character, there is no rest, so
    // "ABCDE12345." stays whole.
    if (dot == std::string_view::npos || dot + 1 == id.size()) {
        return std::nullopt;
    }
    return TwoPieces{id.substr(start, dot - start), id.substr(dot + 1)};
}

bool isTeamIdentifier(std::string_view piece) {
    // Grapheme clusters are counted, not bytes: exactly ten characters, each an upper-case letter
    // or a number.
    const auto characters = model::Graphemes::clusters(piece);
    return characters.size() == kTeamIdentifierLength &&
           std::all_of(characters.begin(), characters.end(), [](const std::string& character) {
               return (UnicodeCharacters::isLetter(character) &&
                       UnicodeCharacters::isUppercase(character)) ||
                      UnicodeCharacters::isNumber(character);
           });
}

} // namespace

std::string appID(std::string_view groupName) {
    std::string_view id = withoutGroupPrefix(groupName);
    // For example, "group.ABCDE12345.group.com.x.y" loses its prefix, then "ABCDE12345" as the
    // team piece, and the return takes off the second "group.", giving "com.x.y".
    if (const auto pieces = twoPieces(id); pieces && isTeamIdentifier(pieces->first)) {
        id = pieces->rest;
    }
    return std::string(withoutGroupPrefix(id));
}

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

} // namespace tarvik::scanners::ContainerOwners
