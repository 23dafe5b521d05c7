#pragma once
// What the application model works with: the home folder, the scanners, the collaborators of a
// scan, the clock, the probes and the stored preferences. main() takes the standard one; tests
// point each piece at fixtures and fakes.

#include "model/DiskSpace.h"
#include "model/Scanner.h"
#include "platform/RunningApps.h"
#include "platform/SystemPaths.h"
#include "platform/ToolPaths.h"
#include "platform/Trash.h"
#include "platform/UserDefaults.h"
#include "services/StorageAnalyzer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::app {

struct AppEnvironment {
    // The user's home folder, resolved once.
    std::string home;

    // The scanners of a full scan in catalog order. Not owned: they outlive the model.
    std::vector<const model::Scanner*> scanners;

    // Handed to every scanner in its scan context.
    platform::ToolPaths tools;
    platform::SystemPaths systemPaths;
    std::shared_ptr<const platform::RunningApps> runningApps;
    std::shared_ptr<const platform::Trash> trash; // null: the user's standard Trash

    std::function<std::chrono::system_clock::time_point()> now;
    // Both run off the main thread (and the second also on it, when a scan starts).
    std::function<std::optional<model::DiskSpace>()> diskSpace;
    std::function<bool()> hasFullDiskAccess;

    // Where the settings and statistics stores keep their values.
    std::shared_ptr<platform::UserDefaults> defaults;

    // The storage analysis; runs off the main thread and returns early after a stop.
    std::function<services::StorageReport(const services::StorageAnalyzer::Request&,
                                          model::ScanProgress&, std::stop_token)>
        analyzeStorage;

    // This machine, this user, the scanner catalog and the defaults file.
    static AppEnvironment standard();
};

} // namespace tarvik::app
