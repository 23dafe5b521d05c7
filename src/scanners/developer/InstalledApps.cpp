/*
 * Maps bundle identifiers to the paths of ".app" bundles in the applications folders, and names
 * bundles as the file manager shows them. The constructor only collects folders; the first find or
 * isComplete call runs load once under m_loaded. load lists each folder and its visible
 * subfolders, and reads each bundle's Info.plist for its identifier. m_complete turns false once
 * any listing comes back incomplete. After loading, the map and flag are only read.
 */
#include "scanners/developer/InstalledApps.h"

#include "model/FileInfo.h"
#include "model/PropertyList.h"
#include "scanners/developer/FolderListing.h"

#include <algorithm>
#include <cctype>

#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

using model::FileInfo::isFolder;

} // namespace

// Applications folders come before system ones, and that order matters: for a duplicate
// identifier, load keeps the first bundle found.
InstalledApps::InstalledApps(const platform::SystemPaths& paths) {
    for (const char* name :
         {platform::SystemPaths::kApplications, platform::SystemPaths::kSystemApplications}) {
        const auto& folders = paths.get(name);
        m_folders.insert(m_folders.end(), folders.begin(), folders.end());
    }
}

void InstalledApps::load() const {
    // emplace leaves an existing key alone, so a later bundle with the same lower-cased identifier
    // never replaces the first.
    const auto add = [this](const std::string& bundle) {
        const auto info = model::PropertyList::read(bundle + "/Contents/Info.plist");
        const auto identifier = info ? info->stringAt("CFBundleIdentifier") : std::nullopt;
        if (identifier && !identifier->empty()) {
            m_byIdentifier.emplace(lowered(*identifier), bundle);
        }
    };
    for (const std::string& folder : m_folders) {
        const FolderListing listing = listFolder(folder);
        // Once false it stays false; a single incomplete listing makes every later "not found"
        // uncertain.
        m_complete = m_complete && listing.isWhole;
        for (const std::string& name : listing.names) {
            const std::string path = folder + "/" + name;
            if (endsWith(name, ".app")) {
                add(path);
                continue;
            }
            // Applications often sit one folder down ("Utilities", a vendor's folder).
            if (name.front() == '.' || !isFolder(path)) {
                continue;
            }
            const FolderListing inner = listFolder(path);
            m_complete = m_complete && inner.isWhole;
            for (const std::string& innerName : inner.names) {
                if (endsWith(innerName, ".app")) {
                    add(path + "/" + innerName);
                }
            }
        }
    }
}

std::optional<std::string> InstalledApps::find(std::string_view bundleIdentifier) const {
    // call_once makes concurrent first callers wait until load has finished, so the map is never
    // read half-built.
    std::call_once(m_loaded, [this] { load(); });
    const auto found = m_byIdentifier.find(lowered(bundleIdentifier));
    if (found == m_byIdentifier.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool InstalledApps::isComplete() const {
    std::call_once(m_loaded, [this] { load(); });
    return m_complete;
}

std::string InstalledApps::displayName(const std::string& bundlePath) {
    const auto slash = bundlePath.rfind('/');
    std::string name = slash == std::string::npos ? bundlePath : bundlePath.substr(slash + 1);
    // The file manager hides the extension; any ".app" left inside the name goes too.
    for (auto position = name.find(".app"); position != std::string::npos;
         position = name.find(".app", position)) {
        // The search resumes at the same position because erasing shifts the rest left:
        // "My.app.Tool.app" becomes "My.Tool.app", then "My.Tool".
        name.erase(position, 4);
    }
    return name;
}

} // namespace tarvik::scanners
