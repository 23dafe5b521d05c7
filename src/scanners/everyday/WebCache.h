#pragma once
// The folders web engines (Chromium, Electron, WebKit) keep their caches in, as one table: the
// names the personal-data look never enters and the sub-folders the application caches offer.

#include <set>
#include <string>
#include <vector>

namespace tarvik::scanners::WebCache {

// "Cache", "Code Cache", "GPUCache", ..., "Service Worker", "Caches": folders looked into for
// personal data are never entered under these names (compared exactly).
const std::set<std::string>& folderNames();

// The sub-folders of an application's data folder offered as its web caches, in order: each
// lies in a folder named in folderNames().
const std::vector<std::string>& offeredFolders();

} // namespace tarvik::scanners::WebCache
