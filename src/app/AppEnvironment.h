#pragma once
// What the application model works with: the home folder, the scanners, the collaborators of a
// scan, the clock, the probes and the stored preferences. main() takes the standard one; tests
// point each piece at fixtures and fakes.

#include "app/CleanupRemover.h"
#include "app/Clipboard.h"
#include "model/DiskSpace.h"
#include "model/Scanner.h"
#include "platform/RunningApps.h"
#include "platform/SystemPaths.h"
#include "platform/ToolPaths.h"
#include "platform/Trash.h"
#include "platform/UserDefaults.h"
#include "scanners/ScannerCatalog.h"
#include "services/AIPrompt.h"
#include "services/Mover.h"
#include "services/StorageAnalyzer.h"
#include "services/UpdateChecker.h"

#include <QUrl>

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
    // The label of the file system that holds home, read once; empty when it has none.
    std::string diskLabel;

    // Owns the real scanners and the record of the Docker scan that the removal engine reads;
    // null where the caller owns the scanners itself.
    std::shared_ptr<const scanners::ScannerCatalog> catalog;
    // The scanners of a full scan in catalog order; they outlive the model (catalog owns them).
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
    // Opens the system's Full Disk Access settings; null where the system has no such
    // permission (Settings then says that Tarvik reads as the user who runs it).
    std::function<void()> openFullDiskAccessSettings;

    // Where the settings and statistics stores keep their values.
    std::shared_ptr<platform::UserDefaults> defaults;

    // The storage analysis; runs off the main thread and returns early after a stop.
    std::function<services::StorageReport(const services::StorageAnalyzer::Request&,
                                          model::ScanProgress&, std::stop_token)>
        analyzeStorage;

    // The removal engine of cleanups; null: the real one over the paths above.
    std::shared_ptr<CleanupRemover> remover;
    // Moves an item to another disk, off the main thread (stopped through stop); null: the
    // mover over the real removal engine above.
    std::function<services::Mover::Outcome(const model::CleanupItem&, const std::string&,
                                           const services::Mover::Progress&, std::stop_token)>
        move;
    // Where AI questions are copied to; null: the system clipboard.
    std::shared_ptr<Clipboard> clipboard;
    // What AI questions say of the system and the languages; nothing: read from this system.
    std::optional<services::AIPrompt::Environment> aiEnvironment;
    // Empties the Trash, off the main thread: nothing on success, else the message to show.
    // Null: through the file manager's script or the Trash itself (model::SystemAccess).
    std::function<std::optional<std::string>(std::stop_token)> emptyTrash;
    // Measures the Trash row again after a cleanup, a move or an emptying. Not owned; null: the
    // Trash scanner.
    const model::Scanner* trashScanner = nullptr;
    // The update check and install, off the main thread, and the start of the new copy (main
    // thread; quit asks this process to quit through its quit guard). Null: the real ones.
    std::function<services::UpdateChecker::Result()> checkForUpdates;
    std::function<std::optional<std::string>(const services::UpdateChecker::Release&)>
        installUpdate;
    std::function<void(const std::function<void()>& quit, const std::function<void()>& onFailure)>
        relaunch;
    // The maker's site, this build's version and build number.
    services::UpdateChecker::Settings updateSite = services::UpdateChecker::Settings::fromBuild();
    // Whether the running copy can be replaced where it lies. Null: the updater's own answer.
    std::function<bool()> canInstallHere;

    // Shows an item in the file manager, off the main thread; a stop (quitting) cuts it short.
    // Null: model::SystemAccess::reveal.
    std::function<void(const std::string& path, std::stop_token stop)> reveal;
    // Opens an address with the desktop (https and mailto only reach it). Null: QDesktopServices.
    std::function<bool(const QUrl& url)> openUrl;

    // How long a toast shows, and how long quitting waits for a stopped cleanup or move.
    std::chrono::milliseconds toastDuration{3000};
    std::chrono::milliseconds quitWait{60000};

    // This machine, this user, the scanner catalog and the defaults file.
    static AppEnvironment standard();
};

} // namespace tarvik::app
