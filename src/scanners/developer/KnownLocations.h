#pragma once
// Where developer tools, package managers, model runners, editors and browsers keep data in the
// home folder that can be rebuilt or downloaded again, and which home folders sync services own.

#include "scanners/developer/Location.h"

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners::KnownLocations {

// Each table is built once, on first use, with its texts in the language in force at that
// moment; any thread may read it. The order of rows is the order in which candidates are made.
const std::vector<Location>& xcode();
const std::vector<Location>& android();
const std::vector<Location>& packageCaches();
const std::vector<Location>& aiModels();
const std::vector<Location>& devices();
const std::vector<Location>& editors();
const std::vector<Location>& browsers();

// The first folder under "Library/Caches/" of every row of the xcode, android, packageCaches,
// editors and browsers tables: folders other scanners leave to those tables.
const std::set<std::string>& claimedCacheFolders();

// The ten home-relative folders of the system's own sync services, in order. The application
// drops every found item at or under one of them.
const std::array<std::string_view, 10>& syncServiceFolders();

// True when path lies inside a folder of home that a file-sync client fills (Dropbox, OneDrive,
// Google Drive, ...). The home folder itself and paths outside it never are.
bool isInSyncedHomeFolder(std::string_view path, std::string_view home);

// True when path is data of the system's own sync services: at or under one of
// syncServiceFolders(), or under home's Library with a sync marker in its lower-cased path.
bool isSyncServiceData(std::string_view path, std::string_view home);
// The same with the platform's home folder, looked up on each call.
bool isSyncServiceData(std::string_view path);

} // namespace tarvik::scanners::KnownLocations
