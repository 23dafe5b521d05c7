/*
 * Builds a scan's scanners once, in a fixed order, and answers which of them serve a category.
 * makeCatalog creates the nineteen scanners. The constructor settles the Docker scan state before
 * they are built, since the Docker scanner is handed that state. scannersFor filters the owned
 * list by each scanner's categories() and keeps its order.
 */
#include "scanners/ScannerCatalog.h"

#include "scanners/developer/AgentsScanner.h"
#include "scanners/developer/AndroidScanner.h"
#include "scanners/developer/DockerScanner.h"
#include "scanners/developer/EditorsScanner.h"
#include "scanners/developer/KnownLocations.h"
#include "scanners/developer/LocationScanner.h"
#include "scanners/developer/ProjectScanner.h"
#include "scanners/developer/SimulatorScanner.h"
#include "scanners/developer/XcodeScanner.h"
#include "scanners/everyday/AppCachesScanner.h"
#include "scanners/everyday/AppsScanner.h"
#include "scanners/everyday/BrowserCachesScanner.h"
#include "scanners/everyday/DevicesScanner.h"
#include "scanners/everyday/InstallersScanner.h"
#include "scanners/everyday/LeftoversScanner.h"
#include "scanners/everyday/OldDownloadsScanner.h"
#include "scanners/everyday/TemporaryScanner.h"
#include "scanners/everyday/TrashScanner.h"

#include <algorithm>

namespace tarvik::scanners {

namespace {

// A scanner's position in this vector is the catalog order that all() and scannersFor report, so
// moving a push_back moves that scanner's place in both.
std::vector<std::unique_ptr<model::Scanner>>
makeCatalog(const std::shared_ptr<DockerScanState>& dockerScanState) {
    std::vector<std::unique_ptr<model::Scanner>> scanners;
    // Filled in their fixed order as the scanners are built.
    scanners.push_back(std::make_unique<ProjectScanner>());   // 1
    scanners.push_back(std::make_unique<XcodeScanner>());     // 2
    scanners.push_back(std::make_unique<SimulatorScanner>()); // 3
    scanners.push_back(std::make_unique<AndroidScanner>());   // 4
    // 5
    scanners.push_back(std::make_unique<LocationScanner>(model::CategoryID::packageCaches,
                                                         KnownLocations::packageCaches()));
    // 6
    scanners.push_back(std::make_unique<EditorsScanner>());
    // Gets the state the constructor already settled, so the pointer is never null here.
    scanners.push_back(std::make_unique<DockerScanner>(dockerScanState)); // 7
    // 8
    scanners.push_back(
        std::make_unique<LocationScanner>(model::CategoryID::aiModels, KnownLocations::aiModels()));
    // 9
    scanners.push_back(std::make_unique<AgentsScanner>());
    scanners.push_back(std::make_unique<AppsScanner>());      // 10
    scanners.push_back(std::make_unique<LeftoversScanner>()); // 11
    scanners.push_back(std::make_unique<AppCachesScanner>()); // 12
    // 13: one row per child folder of Library/Logs, titled by the application it names
    scanners.push_back(std::make_unique<LocationScanner>(
        model::CategoryID::logs,
        std::vector<Location>{{{"Library/Logs"},
                               Location::Naming::of(Location::Naming::Kind::appName),
                               true,
                               std::nullopt}}));
    scanners.push_back(std::make_unique<BrowserCachesScanner>()); // 14
    scanners.push_back(std::make_unique<InstallersScanner>());    // 15
    scanners.push_back(std::make_unique<OldDownloadsScanner>());  // 16
    scanners.push_back(std::make_unique<TemporaryScanner>());     // 17
    scanners.push_back(std::make_unique<DevicesScanner>());       // 18
    scanners.push_back(std::make_unique<TrashScanner>());         // 19
    return scanners;
}

} // namespace

// A null dockerScanState is replaced by a fresh private state, so the Docker scanner always has a
// state to record into. m_dockerScanState must stay declared before m_scanners: members are
// initialised in declaration order, and makeCatalog reads it.
ScannerCatalog::ScannerCatalog(std::shared_ptr<DockerScanState> dockerScanState)
    : m_dockerScanState(dockerScanState ? std::move(dockerScanState)
                                        : std::make_shared<DockerScanState>()),
      m_scanners(makeCatalog(m_dockerScanState)) {}

// A linear pass over the catalog that calls categories() on each scanner. A scanner listing the
// category twice is still added once, because find stops at the first match. The result is empty
// when no scanner serves the category.
std::vector<const model::Scanner*> ScannerCatalog::scannersFor(model::CategoryID category) const {
    std::vector<const model::Scanner*> matching;
    for (const auto& scanner : m_scanners) {
        const auto categories = scanner->categories();
        if (std::find(categories.begin(), categories.end(), category) != categories.end()) {
            matching.push_back(scanner.get());
        }
    }
    return matching;
}

} // namespace tarvik::scanners
