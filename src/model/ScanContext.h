#pragma once
// What every scanner of one scan receives.

#include "model/ScanProgress.h"
#include "platform/RunningApps.h"
#include "platform/SystemPaths.h"
#include "platform/ToolPaths.h"
#include "platform/Trash.h"

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarvik::model {

struct ScanContext {
    std::string home;                          // the user's home folder at the start of the scan
    std::vector<std::string> roots;            // scan folders (the home folder when none is set)
    std::shared_ptr<ScanProgress> progress;    // shared by every scanner of this scan
    std::chrono::system_clock::time_point now; // the moment the scan started
    bool fullDiskAccess = false;
    std::set<std::string> safeFolders; // never entered by walks

    // Collaborators of this platform, built by the caller (tests point them at fixtures).
    platform::ToolPaths tools = platform::ToolPaths::standard();
    platform::SystemPaths systemPaths;
    // Never null in a real scan; scanners treat null as "nothing is running".
    std::shared_ptr<const platform::RunningApps> runningApps;
    // The user's Trash; null means this user's standard Trash, with the other disks of
    // systemPaths.
    std::shared_ptr<const platform::Trash> trash;
};

} // namespace tarvik::model
