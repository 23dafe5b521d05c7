#pragma once
// The application bundles in the applications folders, and the code nested inside a bundle.

#include "platform/SystemPaths.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners::InstalledApplications {

// One application bundle as found.
struct App {
    std::string path;                   // e.g. "/Applications/Utilities/Foo.app"
    std::string bundleID;               // "CFBundleIdentifier"
    std::string name;                   // display name, else bundle name, else the file stem
    std::optional<std::string> version; // "CFBundleShortVersionString"
    friend bool operator==(const App&, const App&) = default;
};

enum class Scope {
    offered,    // the user's applications: no system or Xcode bundle, not this program
    everything, // also the system's applications, for deciding who owns data
};

// The bundles ("*.app") in the applications folders of paths, and one folder level below them,
// in listing order; with Scope::everything the system applications folders follow. A bundle
// counts when its Info.plist reads as a dictionary with a string identifier. Offered bundles
// leave out identifiers beginning with "com.apple.", ownIdentifier, file names beginning with
// "Xcode", and symbolic links (their size and removal would be the link's).
std::vector<App> installedApps(const platform::SystemPaths& paths, Scope scope,
                               std::string_view ownIdentifier);

// Helpers, extensions, login items and programs nested in the bundle, each nested bundle
// followed by its own nested code, down to three levels (depth 0 is an application). Never
// follows a symbolic link to a program; frameworks themselves are never listed.
std::vector<std::string> nestedCode(const std::string& bundle, int depth = 0);

// A regular file (links not followed) with any execute bit set.
bool isProgram(const std::string& path);

// The last path component without its extension: "Foo Bar.app" gives "Foo Bar".
std::string fileStem(const std::string& path);

} // namespace tarvik::scanners::InstalledApplications
