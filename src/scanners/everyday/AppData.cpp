/*
 * Collects the files and folders under a home's Library that belong to one application with a
 * reverse-DNS bundle identifier. leftovers builds a Collector and keeps the fixed candidate paths
 * that exist and are not sync-service data. It then appends the per-host preferences and launch
 * agents found by listing their folders, and finally drops doubles by on-disk identity.
 * Throughout, a name goes to the longest installed identifier that matches it, so com.x.y.helper
 * goes to an installed com.x.y.helper rather than to com.x.y.
 */
#include "scanners/everyday/AppData.h"

#include "model/FileInfo.h"
#include "model/Graphemes.h"
#include "scanners/developer/KnownLocations.h"
#include "scanners/everyday/AppNameMatching.h"
#include "scanners/everyday/ContainerOwners.h"

#include <algorithm>
#include <utility>

#include <sys/stat.h>

namespace tarvik::scanners::AppData {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

using model::FileInfo::exists;

// The data of one application, gathered in order.
class Collector {
public:
    // m_id refers to app.bundleID and m_inputs to inputs, so a Collector must not outlive either;
    // leftovers keeps it local.
    Collector(const App& app, const Inputs& inputs)
        : m_id(app.bundleID), m_inputs(inputs), m_library(inputs.home + "/Library/"),
          m_idLength(model::Graphemes::count(m_id)) {}

    // True when a longer installed identifier is name or the start of name before a ".".
    bool isClaimed(std::string_view name) const {
        // Only longer identifiers claim. With m_id com.x.y, the name com.x.y.helper is claimed by
        // an installed com.x.y.helper but not by an installed com.x, which has fewer characters
        // than com.x.y.
        return std::any_of(m_inputs.otherIDs.begin(), m_inputs.otherIDs.end(),
                           [&](const std::string& other) {
                               return (name == other || startsWith(name, other + ".")) &&
                                      model::Graphemes::count(other) > m_idLength;
                           });
    }

    // A group named by the app's signature belongs to it unless a longer installed identifier,
    // or only other identifiers, match its owner.
    bool belongs(const std::string& group) const {
        // An owner that matches no identifier at all still belongs, since the app's own signature
        // named the group. With m_id com.x.y, owner com.x.y.widget is refused when com.x.y.widget
        // is installed, and owner org.z is refused when org.z is installed, because com.x.y does
        // not match it.
        const std::string owner = ContainerOwners::appID(group);
        const auto matches = [&](const std::string& identifier) {
            return owner == identifier || startsWith(owner, identifier + ".");
        };
        const bool ownMatch = matches(m_id);
        for (const std::string& other : m_inputs.otherIDs) {
            if (matches(other) && (!ownMatch || model::Graphemes::count(other) > m_idLength)) {
                return false;
            }
        }
        return true;
    }

    std::vector<std::string> candidates(const App& app) const {
        // The order of this list is the order of the result, and withoutDoubles keeps the first of
        // two paths to one folder.
        std::vector<std::string> places = {
            "Application Support/" + m_id,
            "Caches/" + m_id,
            "Preferences/" + m_id + ".plist",
            "Saved Application State/" + m_id + ".savedState",
            "HTTPStorages/" + m_id,
            "HTTPStorages/" + m_id + ".binarycookies",
            "WebKit/" + m_id,
            "Logs/" + m_id,
            "Application Scripts/" + m_id,
        };
        for (auto& place : places) {
            place = m_library + place;
        }
        // Folders named after the file stem are taken only when no other application's words hold
        // the stem; otherwise the uninstaller row notes them as staying.
        if (!AppNameMatching::nameOwner(app, m_inputs.otherApps)) {
            const auto named = AppNameMatching::nameFolders(app, m_inputs.home);
            places.insert(places.end(), named.begin(), named.end());
        }
        places.push_back(m_library + "Cookies/" + m_id + ".binarycookies");
        if (m_inputs.fullDiskAccess) {
            addContainers(places);
        }
        return places;
    }

    void addContainers(std::vector<std::string>& places) const {
        places.push_back(m_library + "Containers/" + m_id);
        // Only direct children that extend the identifier after a dot, such as com.x.y.extension,
        // and that no longer identifier claims.
        for (const std::string& name : model::FileInfo::children(m_library + "Containers")) {
            if (startsWith(name, m_id + ".") && !isClaimed(name)) {
                places.push_back(m_library + "Containers/" + name);
            }
        }
        // Groups the signature names are decided by the first loop alone: the second loop skips
        // them whatever belongs returned.
        const auto& groups = m_inputs.groups;
        for (const std::string& group : groups) {
            // The name comes from a signature and becomes a folder name: one plain name only.
            if (ContainerOwners::isPlainName(group) && belongs(group)) {
                places.push_back(m_library + "Group Containers/" + group);
            }
        }
        for (const std::string& name : model::FileInfo::children(m_library + "Group Containers")) {
            // Shared groups never join here, and names the signature gave are not judged a second
            // time by their owner.
            if (m_inputs.sharedGroups.contains(name) ||
                std::find(groups.begin(), groups.end(), name) != groups.end()) {
                continue;
            }
            const std::string owner = ContainerOwners::appID(name);
            // An owner equal to m_id is taken even when a longer identifier also exists; only
            // owners that extend m_id can be claimed.
            if (owner == m_id || (startsWith(owner, m_id + ".") && !isClaimed(owner))) {
                places.push_back(m_library + "Group Containers/" + name);
            }
        }
    }

    // These names come from listing the folder itself, so they are added without the exists check
    // and sync-service test the candidates pass.
    void addListed(std::vector<std::string>& paths) const {
        const std::string byHost = m_library + "Preferences/ByHost";
        for (const std::string& name : model::FileInfo::children(byHost)) {
            if (startsWith(name, m_id + ".") && endsWith(name, ".plist") &&
                !isClaimed(std::string_view(name).substr(0, name.size() - 6))) {
                paths.push_back(byHost + "/" + name);
            }
        }
        const std::string agents = m_library + "LaunchAgents";
        for (const std::string& name : model::FileInfo::children(agents)) {
            if (!endsWith(name, ".plist")) {
                continue;
            }
            const std::string_view base = std::string_view(name).substr(0, name.size() - 6);
            // An agent is taken when its base name is the identifier itself or extends it after a
            // dot without being claimed.
            if (base == m_id || (startsWith(base, m_id + ".") && !isClaimed(base))) {
                paths.push_back(agents + "/" + name);
            }
        }
    }

private:
    const std::string& m_id;
    const Inputs& m_inputs;
    std::string m_library;
    std::size_t m_idLength;
};

// Each file or folder once, by what it is on disk (names that differ only in case are distinct
// folders on a case-sensitive volume and the same one on another), first occurrence kept.
std::vector<std::string> withoutDoubles(const std::vector<std::string>& paths) {
    std::vector<std::string> kept;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const std::string& path : paths) {
        // Equal strings are dropped first, even when lstat would fail on them.
        if (std::find(kept.begin(), kept.end(), path) != kept.end()) {
            continue;
        }
        struct stat status {};
        // lstat does not follow links, so a link and its target count as two entries; a path lstat
        // cannot read is kept after the string check alone.
        if (::lstat(path.c_str(), &status) == 0) {
            const std::pair identity{status.st_dev, status.st_ino};
            if (std::find(seen.begin(), seen.end(), identity) != seen.end()) {
                continue;
            }
            seen.push_back(identity);
        }
        kept.push_back(path);
    }
    return kept;
}

} // namespace

std::vector<std::string> leftovers(const App& app, const Inputs& inputs) {
    // Every name test builds its prefixes from the identifier, so anything not in reverse-DNS form
    // yields no data at all.
    if (!isReverseDNS(app.bundleID)) {
        return {};
    }
    const Collector collector(app, inputs);
    std::vector<std::string> paths;
    for (const std::string& place : collector.candidates(app)) {
        if (exists(place) && !KnownLocations::isSyncServiceData(place, inputs.home)) {
            paths.push_back(place);
        }
    }
    collector.addListed(paths);
    return withoutDoubles(paths);
}

bool isReverseDNS(std::string_view identifier) {
    std::size_t pieces = 0;
    std::size_t start = 0;
    while (true) {
        // When no dot remains, dot is npos and substr takes the rest of the text as the last
        // piece.
        const auto dot = identifier.find('.', start);
        const std::string_view piece = identifier.substr(start, dot - start);
        // Empty pieces reject "", ".com", "com..app" and "com."; "com.app" gives two pieces and
        // passes, "app" gives one and fails.
        if (piece.empty()) {
            return false;
        }
        const bool valid = std::all_of(piece.begin(), piece.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '_';
        });
        if (!valid) {
            return false;
        }
        ++pieces;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return pieces >= 2;
}

} // namespace tarvik::scanners::AppData
