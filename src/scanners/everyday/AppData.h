#pragma once
// Which files and folders of ~/Library are one application's data, to go to the Trash with it.

#include "scanners/everyday/InstalledApplications.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners::AppData {

using App = InstalledApplications::App;

struct Inputs {
    std::string home;
    bool fullDiskAccess = false;
    std::vector<std::string> groups;    // groups the app's own signature names, less shared ones
    std::set<std::string> sharedGroups; // groups named by two or more offered applications
    std::set<std::string> otherIDs;     // identifiers of every other installed application
    std::vector<App> otherApps;         // every other installed application, in order
};

// The existing data of app in home's Library, in a fixed order, each file or folder once:
// places named after its identifier, folders named after its file stem when no other
// application may own that name, sandbox and group containers (with Full Disk Access only), its
// per-host preferences and launch agents. Data that a longer installed identifier claims, shared
// groups and the system's sync-service data are left out. Empty for an identifier that is not in
// reverse-DNS form. Only reads the disk.
std::vector<std::string> leftovers(const App& app, const Inputs& inputs);

// At least two dot-separated pieces, none empty, of ASCII letters, digits, "-" and "_".
bool isReverseDNS(std::string_view identifier);

} // namespace tarvik::scanners::AppData
