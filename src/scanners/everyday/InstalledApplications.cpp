/*
 * Finds application bundles in the applications folders and lists the code nested inside a bundle.
 * installedApps gathers "*.app" candidates from each folder and from one level below it. It then
 * reads each candidate's Info.plist into an App; in offered scope it leaves out links, system and
 * Xcode bundles and this program. nestedCode searches fixed subfolders of a bundle's Contents,
 * recursing into nested bundles down to a depth limit and adding executables that are not bundles.
 */
#include "scanners/everyday/InstalledApplications.h"

#include "model/FileInfo.h"
#include "model/PropertyList.h"
#include "platform/PathText.h"

#include <algorithm>
#include <array>

#include <sys/stat.h>

namespace tarvik::scanners::InstalledApplications {

namespace {

// The Contents subfolders searched for nested code; results follow this order.
constexpr std::array<std::string_view, 10> kNestedCodeFolders = {"PlugIns",
                                                                 "Extensions",
                                                                 "Library/LoginItems",
                                                                 "Library/SystemExtensions",
                                                                 "Library/LaunchServices",
                                                                 "XPCServices",
                                                                 "Helpers",
                                                                 "Library/Helpers",
                                                                 "MacOS",
                                                                 "Frameworks"};

// Names with these endings count as nested bundles and are searched in turn; matching is
// case-sensitive.
constexpr std::array<std::string_view, 4> kNestedBundleEndings = {".appex", ".app", ".xpc",
                                                                  ".systemextension"};

// nestedCode searches depths 0, 1 and 2 and returns nothing at 3: an application, its nested
// bundles, and theirs.
constexpr int kNestingLimit = 3;

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

using platform::lastComponent;

using model::FileInfo::isFolder;

bool isLink(const std::string& path) {
    struct stat status {};
    // lstat looks at the entry itself, so a link is seen as a link; a failed lstat counts as no
    // link.
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The bundle candidates of one applications folder: "*.app" entries, and those one folder down.
void addCandidates(const std::string& folder, std::vector<std::string>& candidates) {
    for (const std::string& name : model::FileInfo::children(folder)) {
        // Hidden entries are skipped at the top level; inside a subfolder, only the ".app" ending
        // is checked.
        if (startsWith(name, ".")) {
            continue;
        }
        const std::string path = folder + "/" + name;
        if (endsWith(name, ".app")) {
            candidates.push_back(path);
        } else if (isFolder(path)) {
            for (const std::string& inner : model::FileInfo::children(path)) {
                if (endsWith(inner, ".app")) {
                    candidates.push_back(path + "/" + inner);
                }
            }
        }
    }
}

std::optional<App> readApp(const std::string& path, Scope scope, std::string_view ownIdentifier) {
    // The link test comes before the plist read, so in offered scope a linked bundle is never read
    // at all.
    if (scope == Scope::offered && isLink(path)) {
        return std::nullopt;
    }
    const auto info = model::PropertyList::read(path + "/Contents/Info.plist");
    if (!info || info->dictionary() == nullptr) {
        return std::nullopt;
    }
    const auto identifier = info->stringAt("CFBundleIdentifier");
    if (!identifier) {
        return std::nullopt;
    }
    if (scope == Scope::offered &&
        (startsWith(*identifier, "com.apple.") || *identifier == ownIdentifier ||
         startsWith(lastComponent(path), "Xcode"))) {
        return std::nullopt;
    }
    App app;
    app.path = path;
    app.bundleID = *identifier;
    // value_or evaluates its argument first, so the bundle-name lookup and fileStem run even when
    // a display name exists.
    app.name = info->stringAt("CFBundleDisplayName")
                   .value_or(info->stringAt("CFBundleName").value_or(fileStem(path)));
    app.version = info->stringAt("CFBundleShortVersionString");
    return app;
}

} // namespace

std::vector<App> installedApps(const platform::SystemPaths& paths, Scope scope,
                               std::string_view ownIdentifier) {
    // A copy, because the system folders may be appended to it.
    std::vector<std::string> folders = paths.get(platform::SystemPaths::kApplications);
    if (scope == Scope::everything) {
        // The system folders come after the user's, so their applications follow in the result.
        const auto& system = paths.get(platform::SystemPaths::kSystemApplications);
        folders.insert(folders.end(), system.begin(), system.end());
    }
    std::vector<std::string> candidates;
    for (const std::string& folder : folders) {
        addCandidates(folder, candidates);
    }
    std::vector<App> apps;
    for (const std::string& candidate : candidates) {
        if (auto app = readApp(candidate, scope, ownIdentifier)) {
            apps.push_back(std::move(*app));
        }
    }
    return apps;
}

std::vector<std::string> nestedCode(const std::string& bundle, int depth) {
    std::vector<std::string> found;
    if (depth >= kNestingLimit) {
        return found;
    }
    const std::string base = bundle + "/Contents/";
    for (const std::string_view folder : kNestedCodeFolders) {
        const std::string parent = base + std::string(folder);
        for (const std::string& name : model::FileInfo::children(parent)) {
            const std::string full = parent + "/" + name;
            // A nested bundle is listed and then searched one level deeper, so its own nested code
            // comes right after it.
            const bool isBundle =
                std::any_of(kNestedBundleEndings.begin(), kNestedBundleEndings.end(),
                            [&](std::string_view ending) { return endsWith(name, ending); });
            if (isBundle) {
                found.push_back(full);
                auto inner = nestedCode(full, depth + 1);
                found.insert(found.end(), inner.begin(), inner.end());
            } else if (folder != "Frameworks" && name.find('.') == std::string::npos &&
                       isProgram(full)) {
                found.push_back(full);
            }
        }
    }
    return found;
}

bool isProgram(const std::string& path) {
    struct stat status {};
    // 0111 covers the owner, group and other execute bits; any one of them is enough.
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & 0111) != 0;
}

std::string fileStem(const std::string& path) {
    std::string name = lastComponent(path);
    const auto dot = name.rfind('.');
    // dot > 0 keeps a name like ".hidden" whole; only the last extension goes, so "a.tar.gz" gives
    // "a.tar".
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

} // namespace tarvik::scanners::InstalledApplications
