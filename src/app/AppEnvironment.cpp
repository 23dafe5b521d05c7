/*
 * Builds the environment for this machine and user: the home folder and its volume label, the
 * scanner catalog with a fresh Docker scan record, tool and system paths, the running-app source,
 * and the probes wrapped as functions. Members left empty here, such as trash, remover, move and
 * the update functions, are filled with real ones by AppModel's completed().
 */
#include "app/AppEnvironment.h"

#include "model/RunningApplications.h"
#include "model/SystemAccess.h"
#include "platform/Home.h"
#include "platform/UserDirectories.h"
#include "scanners/ScannerCatalog.h"
#include "services/StatsStore.h"

#include <QStorageInfo>

#include <utility>

namespace tarvik::app {

AppEnvironment AppEnvironment::standard() {
    AppEnvironment environment;
    environment.home = platform::homeDirectory();
    // An empty home skips the label read, so diskLabel stays empty.
    if (!environment.home.empty()) {
        environment.diskLabel =
            QStorageInfo(QString::fromStdString(environment.home)).name().toStdString();
    }
    environment.catalog = std::make_shared<const scanners::ScannerCatalog>(
        std::make_shared<scanners::DockerScanState>());
    // scanners holds raw pointers into the catalog, which the environment's shared_ptr keeps
    // alive.
    for (const auto& scanner : environment.catalog->all()) {
        environment.scanners.push_back(scanner.get());
    }
    environment.tools = platform::ToolPaths::standard();
    environment.systemPaths = platform::SystemPaths::standard(environment.home);
    platform::UserDirectories::apply(environment.systemPaths, environment.home);
    environment.runningApps = model::systemRunningApps();
    environment.now = [] { return std::chrono::system_clock::now(); };
    environment.diskSpace = [] { return model::DiskSpace::current(); };
    // home is captured by value, so the probe doesn't refer back to the environment after it is
    // copied or moved.
    environment.hasFullDiskAccess = [home = environment.home] {
        return model::SystemAccess::hasFullDiskAccess(home);
    };
    // Where the system has no such settings pane, the opener stays null.
    if (model::SystemAccess::hasFullDiskAccessSettings()) {
        environment.openFullDiskAccessSettings = [] {
            model::SystemAccess::openFullDiskAccessSettings();
        };
    }
    environment.analyzeStorage = [](const services::StorageAnalyzer::Request& request,
                                    model::ScanProgress& progress, std::stop_token stop) {
        return services::StorageAnalyzer::analyze(request, progress, std::move(stop));
    };
    const std::string defaultsPath = platform::JsonFileUserDefaults::standardPath(environment.home);
    if (defaultsPath.empty()) {
        // Nowhere to keep them: the preferences last as long as the process.
        environment.defaults = std::make_shared<platform::MemoryUserDefaults>();
    } else {
        environment.defaults = std::make_shared<platform::JsonFileUserDefaults>(
            defaultsPath, services::StatsStore::membersPastReadLimits);
    }
    return environment;
}

} // namespace tarvik::app
