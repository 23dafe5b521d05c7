#pragma once
// The applications installed in the applications folders, found by bundle identifier: this
// platform's stand-in for the system's registry of applications.

#include "platform/SystemPaths.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners {

class InstalledApps {
public:
    // Looks in the applications and system applications folders of paths, and one folder level
    // below them, for "*.app" bundles. Nothing is read until the first question.
    explicit InstalledApps(const platform::SystemPaths& paths);
    InstalledApps(const InstalledApps&) = delete;
    InstalledApps& operator=(const InstalledApps&) = delete;

    // The bundle path of an application with this identifier (compared ignoring case), or
    // nothing. Safe to call from several threads.
    std::optional<std::string> find(std::string_view bundleIdentifier) const;

    // False when some applications folder exists but could not be listed whole: "not found"
    // may then be wrong.
    bool isComplete() const;

    // The name the file manager shows for a bundle path: its last component without ".app".
    static std::string displayName(const std::string& bundlePath);

private:
    void load() const;

    std::vector<std::string> m_folders;
    mutable std::once_flag m_loaded;
    mutable std::map<std::string, std::string> m_byIdentifier; // lower-cased id -> first bundle
    mutable bool m_complete = true;
};

} // namespace tarvik::scanners
