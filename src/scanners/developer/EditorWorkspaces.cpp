/*
 * Finds two kinds of leftovers of an editor: workspace-state folders whose workspace.json points,
 * through a file URL, at a local project that no longer exists, and extension folders that hold an
 * older version of an extension. The orphan check reads each workspace.json, turns its URL into a
 * path, and reports the folder only when lstat says the path is absent and the disk it would lie
 * on looks mounted. The extension check first gathers every extensions.json (the editor's own and
 * each profile's) and the folder names they name. It then groups the extension folders by name and
 * platform, keeps the newest of each group, and reports the rest that no list names. A list that
 * can't be read makes the whole extension answer empty.
 */
#include "scanners/developer/EditorWorkspaces.h"

#include "model/FileInfo.h"
#include "platform/SafeFile.h"
#include "scanners/developer/FolderListing.h"

#include <nlohmann/json.hpp>
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include <sys/stat.h>

namespace tarvik::scanners::EditorWorkspaces {

namespace {

using Json = nlohmann::json;

// Extension lists of editors with hundreds of extensions stay well below this.
constexpr std::size_t kListCap = 16 * 1024 * 1024;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Returns the value 0 to 15 of a hexadecimal digit in either case, or -1 for any other character,
// which percentDecoded treats as a malformed escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Any byte outside ASCII letters, digits and this punctuation, such as a space or a byte of a
// non-ASCII character, makes fileURLPath reject the whole text.
bool isURLCharacter(char c) {
    static constexpr std::string_view kOthers = "-._~:/?#[]@!$&'()*+,;=%";
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           kOthers.find(c) != std::string_view::npos;
}

// Percent-escapes decoded; nothing when an escape is malformed or decodes to NUL.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            decoded += text[index];
            continue;
        }
        // An escape needs two more characters after "%": in "a%4" the "%" sits at index 1 and 1 +
        // 2 is not below the size 3, so the text is rejected.
        if (index + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexValue(text[index + 1]);
        const int low = hexValue(text[index + 2]);
        // "%00" is refused because a NUL would cut the path short when it later reaches lstat as a
        // C string.
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        decoded += static_cast<char>(high * 16 + low);
        index += 2;
    }
    return decoded;
}

// The local path of a well-formed "file:" URL; nothing for any other text, for a file URL of
// another host, and for a path that holds NUL.
std::optional<std::string> fileURLPath(const std::string& text) {
    // The character check runs before any parsing, so a URL holding a raw space or non-ASCII byte
    // yields nothing even when its scheme is "file".
    if (!std::all_of(text.begin(), text.end(), isURLCharacter)) {
        return std::nullopt;
    }
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    std::string scheme = text.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "file") {
        return std::nullopt;
    }
    std::string_view rest = std::string_view(text).substr(colon + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (startsWith(rest, "//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        std::string host(rest.substr(0, slash));
        std::transform(host.begin(), host.end(), host.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // A path on another machine says nothing about this one.
        if (!host.empty() && host != "localhost") {
            return std::nullopt;
        }
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // Decoding happens after the host is split off, so an escaped "/" in the host can't move the
    // host/path boundary; the decoded path must still start with "/".
    auto path = percentDecoded(rest);
    if (!path || path->empty() || path->front() != '/') {
        return std::nullopt;
    }
    // Trailing slashes are trimmed so "/Users/a/b c/" becomes "/Users/a/b c", while "/" alone is
    // kept.
    while (path->size() > 1 && path->back() == '/') {
        path->pop_back();
    }
    return path;
}

// The project URL a workspace.json names.
std::optional<std::string> projectURL(std::string_view text) {
    // Parsing with exceptions off makes malformed JSON a discarded value instead of a throw.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    // When "folder" is present it alone is consulted: a non-string "folder" yields nothing even if
    // "workspace" holds a string.
    const auto member = json.contains("folder") ? json.find("folder") : json.find("workspace");
    if (member == json.end() || !member->is_string()) {
        return std::nullopt;
    }
    return member->get<std::string>();
}

// False when the path lies on a disk that may simply not be mounted now.
bool volumeIsMounted(const std::string& path, const std::vector<std::string>& otherDiskRoots) {
    // For "/Volumes/Disk/proj" the pieces are "Volumes", "Disk", "proj"; only "/Volumes/Disk" is
    // checked, so an existing mount point counts as mounted.
    if (startsWith(path, "/Volumes/")) {
        std::vector<std::string_view> pieces;
        std::string_view rest(path);
        while (!rest.empty()) {
            const auto slash = rest.find('/');
            const auto piece = rest.substr(0, slash);
            if (!piece.empty()) {
                pieces.push_back(piece);
            }
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        }
        if (pieces.size() >= 2) {
            struct stat status {};
            return ::lstat(("/Volumes/" + std::string(pieces[1])).c_str(), &status) == 0;
        }
        // A path of "/Volumes/" alone names no disk and is treated as mounted.
        return true;
    }
    // Mount points under these roots may remain as empty folders on the system disk: the disk
    // holding the path counts as mounted only when its nearest existing folder lies on another
    // device than the root.
    for (const std::string& root : otherDiskRoots) {
        // Only the first root that path lies under is consulted; the root must be followed by "/",
        // so "/media" does not claim "/mediafiles/x".
        if (root.empty() || !startsWith(path, root + "/")) {
            continue;
        }
        struct stat rootStatus {};
        // When the root itself can't be examined, the disk is taken as not mounted, which keeps
        // the project from being called gone.
        if (::stat(root.c_str(), &rootStatus) != 0) {
            return false;
        }
        std::string ancestor = path;
        // For root "/media" and path "/media/usb/proj", the first step tries "/media/usb": if it
        // exists on the root's device it is an empty mount point and the answer is false; if it is
        // missing, the next step reaches "/media" itself and the size check makes the answer
        // false.
        while (ancestor.size() > root.size()) {
            ancestor.erase(ancestor.rfind('/'));
            struct stat status {};
            if (::lstat(ancestor.c_str(), &status) == 0) {
                return ancestor.size() > root.size() && status.st_dev != rootStatus.st_dev;
            }
        }
        // Reached only when the path is not longer than the root, leaving no folder below the root
        // to test.
        return false;
    }
    return true;
}

// A folder without a readable workspace.json, or whose URL gives no local path, is never an
// orphan.
bool isOrphan(const std::string& folder, const std::vector<std::string>& otherDiskRoots) {
    const auto text = platform::readSmallFile(folder + "/workspace.json");
    const auto path = text ? workspaceProject(*text) : std::nullopt;
    if (!path) {
        return false;
    }
    struct stat status {};
    // Any lstat error other than ENOENT (such as a permission error) means the project's existence
    // can't be told, so the folder is kept.
    if (::lstat(path->c_str(), &status) == 0 || errno != ENOENT) {
        return false;
    }
    return volumeIsMounted(*path, otherDiskRoots);
}

// The extension lists of the editor: its own, then each profile's. False when the profiles
// folder can't be listed or a profile's list can't be reached for a reason other than absence.
bool extensionLists(const std::string& extensions, const std::string& profiles,
                    std::vector<std::string>& lists) {
    // The editor's own list is always added, whether or not it exists; referencedFolders then
    // fails on it if it can't be read, which empties the whole answer.
    lists.push_back(extensions + "/extensions.json");
    struct stat status {};
    // No profiles folder at all means only the editor's own list applies.
    if (::lstat(profiles.c_str(), &status) != 0) {
        return true;
    }
    const FolderListing listing = listFolder(profiles);
    // A profiles folder that exists but can't be listed whole could hide a list that still names a
    // folder, so the answer is abandoned.
    if (!listing.isWhole) {
        return false;
    }
    for (const std::string& name : listing.names) {
        const std::string profile = profiles + "/" + name;
        // Hidden entries and anything that is not a folder (lstat, so a link to a folder is
        // skipped too) are not profiles.
        if (name.front() == '.' || ::lstat(profile.c_str(), &status) != 0 ||
            !S_ISDIR(status.st_mode)) {
            continue;
        }
        const std::string list = profile + "/extensions.json";
        // A profile with no extensions.json contributes nothing; any other failure to examine the
        // list stops the scan.
        if (::lstat(list.c_str(), &status) == 0) {
            lists.push_back(list);
        } else if (errno != ENOENT) {
            return false;
        }
    }
    return true;
}

// Trailing slashes are ignored, so "/a/b/" gives "b"; "/" stays "/", and a text without any slash
// is returned whole.
std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The folder names the lists still name; false when any list can't be read or understood.
bool referencedFolders(const std::vector<std::string>& lists, std::set<std::string>& referenced) {
    for (const std::string& list : lists) {
        // Each list is read with the larger kListCap bound; the first unreadable or unparsable
        // list ends the scan with false, leaving referenced partly filled.
        const auto text = platform::readSmallFile(list, kListCap);
        if (!text || !namedExtensionFolders(*text, referenced)) {
            return false;
        }
    }
    return true;
}

// The position of the first "-" followed by a numeric character, or npos.
std::size_t versionDash(const std::string& name) {
    // For "a-b.c-1.2.3" the dash at index 1 is skipped because "b" is a letter, and the dash at
    // index 5 is returned because "1" is a digit; a final dash with nothing after it is never
    // considered.
    for (std::size_t index = 0; index + 1 < name.size(); ++index) {
        if (name[index] != '-') {
            continue;
        }
        utf8proc_int32_t codepoint = 0;
        // The character after the dash is decoded as UTF-8 so that numeric characters outside
        // ASCII are recognised; invalid UTF-8 there just moves on to the next dash.
        const auto* next = reinterpret_cast<const utf8proc_uint8_t*>(name.data() + index + 1);
        const auto length = utf8proc_iterate(
            next, static_cast<utf8proc_ssize_t>(name.size() - index - 1), &codepoint);
        if (length <= 0) {
            continue;
        }
        const utf8proc_category_t category = utf8proc_category(codepoint);
        if (category == UTF8PROC_CATEGORY_ND || category == UTF8PROC_CATEGORY_NL ||
            category == UTF8PROC_CATEGORY_NO) {
            return index;
        }
    }
    return std::string::npos;
}

// A decimal integer with an optional "+", as a whole; nothing otherwise or on overflow.
std::optional<std::int64_t> decimal(std::string_view text) {
    // Only one leading "+" is removed; "+" alone, "", "-1" and "1a" all give nothing.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c - '0';
        // The check is made before multiplying, so the last accepted value is at most INT64_MAX; a
        // longer digit run yields nothing instead of wrapping.
        if (value > (INT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// Splits on separator and drops empty pieces, so "1..2." gives "1" and "2".
std::vector<std::string> pieces(std::string_view text, char separator) {
    std::vector<std::string> result;
    while (!text.empty()) {
        const auto found = text.find(separator);
        const auto piece = text.substr(0, found);
        if (!piece.empty()) {
            result.emplace_back(piece);
        }
        text = found == std::string_view::npos ? std::string_view() : text.substr(found + 1);
    }
    return result;
}

// One extension folder: its folder name and the numeric parts of its version, compared as a
// sequence.
struct Copy {
    std::vector<std::int64_t> version;
    std::string name;
};

// Groups the copies by extension and platform: "acme.tools-2024.1.0-darwin-arm64" goes to
// "acme.tools|darwin-arm64" with version 2024.1.0.
std::map<std::string, std::vector<Copy>> versionGroups(const std::string& extensions) {
    std::map<std::string, std::vector<Copy>> groups;
    for (const std::string& name : model::FileInfo::children(extensions)) {
        if (name.front() == '.') {
            continue;
        }
        const auto dash = versionDash(name);
        if (dash == std::string::npos) {
            continue;
        }
        // Everything after the version dash is split on "-": the first piece is the version and
        // the rest, joined again with "-", is the platform, so "a-b.c-1.2.3" has the empty
        // platform and the key "a-b.c|".
        const auto rest = pieces(std::string_view(name).substr(dash + 1), '-');
        const std::string versionText = rest.empty() ? std::string() : rest.front();
        std::string platform;
        for (std::size_t index = 1; index < rest.size(); ++index) {
            platform += (index == 1 ? "" : "-") + rest[index];
        }
        Copy copy{{}, name};
        // Parts of the version that aren't plain decimals are skipped, so "1.x.3" counts as
        // version 1.3.
        for (const std::string& piece : pieces(versionText, '.')) {
            if (const auto number = decimal(piece)) {
                copy.version.push_back(*number);
            }
        }
        // A folder whose version has no numeric part joins no group and is never reported.
        if (!copy.version.empty()) {
            groups[name.substr(0, dash) + "|" + platform].push_back(std::move(copy));
        }
    }
    return groups;
}

} // namespace

// A JSON that names no file URL, or a URL that gives no local path, yields nothing.
std::optional<std::string> workspaceProject(std::string_view workspaceJson) {
    const auto url = projectURL(workspaceJson);
    return url ? fileURLPath(*url) : std::nullopt;
}

// Every entry must be an object; a single non-object entry makes the whole list not understood, so
// no folder of it is trusted as unnamed.
bool namedExtensionFolders(std::string_view extensionsJson, std::set<std::string>& referenced) {
    const Json json = Json::parse(extensionsJson, nullptr, false);
    if (json.is_discarded() || !json.is_array()) {
        return false;
    }
    for (const Json& entry : json) {
        if (!entry.is_object()) {
            return false;
        }
        // Both a "relativeLocation" and the last component of the location's path are added, so a
        // folder counts as named through either.
        const auto relative = entry.find("relativeLocation");
        if (relative != entry.end() && relative->is_string()) {
            referenced.insert(relative->get<std::string>());
        }
        const auto location = entry.find("location");
        if (location == entry.end() || !location->is_object()) {
            continue;
        }
        // "fsPath" is preferred over "path" when present, even when it isn't a string, in which
        // case the location adds nothing.
        const auto path =
            location->contains("fsPath") ? location->find("fsPath") : location->find("path");
        if (path != location->end() && path->is_string()) {
            referenced.insert(lastPathComponent(path->get<std::string>()));
        }
    }
    return true;
}

// Each child of storage is checked in listing order; a child that is not a folder simply has no
// workspace.json and is skipped.
std::vector<std::string> orphanWorkspaces(const std::string& storage,
                                          const std::vector<std::string>& otherDiskRoots) {
    std::vector<std::string> orphans;
    for (const std::string& name : model::FileInfo::children(storage)) {
        const std::string folder = storage + "/" + name;
        if (isOrphan(folder, otherDiskRoots)) {
            orphans.push_back(folder);
        }
    }
    return orphans;
}

std::vector<std::string> oldExtensionVersions(const std::string& extensions,
                                              const std::string& profiles) {
    std::vector<std::string> lists;
    std::set<std::string> referenced;
    // A list that can't be gathered or read returns nothing rather than risk reporting a folder
    // that some profile still uses.
    if (!extensionLists(extensions, profiles, lists) || !referencedFolders(lists, referenced)) {
        return {};
    }
    std::vector<std::string> old;
    for (auto& [key, copies] : versionGroups(extensions)) {
        // A lone copy of an extension is its newest and is never reported.
        if (copies.size() < 2) {
            continue;
        }
        // Versions compare part by part, so 1.10 sorts after 1.9, and 1.2 sorts before 1.2.0;
        // copies with equal versions keep their listing order, so the last of them is the one
        // kept.
        std::stable_sort(copies.begin(), copies.end(),
                         [](const Copy& a, const Copy& b) { return a.version < b.version; });
        copies.pop_back(); // the newest copy stays
        for (const Copy& copy : copies) {
            // An older copy that any list still names is kept.
            if (referenced.count(copy.name) == 0) {
                old.push_back(extensions + "/" + copy.name);
            }
        }
    }
    return old;
}

} // namespace tarvik::scanners::EditorWorkspaces
