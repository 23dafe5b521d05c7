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

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace tarvik::scanners {
namespace {

using model::CategoryID;

struct Entry {
    std::type_index type;
    std::vector<CategoryID> categories;
};

const std::vector<Entry>& expectedCatalog() {
    static const std::vector<Entry> entries = {
        {typeid(ProjectScanner),
         {CategoryID::projects, CategoryID::worktrees, CategoryID::largeFiles,
          CategoryID::duplicates}},
        {typeid(XcodeScanner), {CategoryID::xcode}},
        {typeid(SimulatorScanner), {CategoryID::simulators}},
        {typeid(AndroidScanner), {CategoryID::android}},
        {typeid(LocationScanner), {CategoryID::packageCaches}},
        {typeid(EditorsScanner), {CategoryID::editors}},
        {typeid(DockerScanner), {CategoryID::docker}},
        {typeid(LocationScanner), {CategoryID::aiModels}},
        {typeid(AgentsScanner), {CategoryID::aiAgents}},
        {typeid(AppsScanner), {CategoryID::apps}},
        {typeid(LeftoversScanner), {CategoryID::leftovers}},
        {typeid(AppCachesScanner), {CategoryID::appCaches}},
        {typeid(LocationScanner), {CategoryID::logs}},
        {typeid(BrowserCachesScanner), {CategoryID::browserCaches}},
        {typeid(InstallersScanner), {CategoryID::installers}},
        {typeid(OldDownloadsScanner), {CategoryID::oldDownloads}},
        {typeid(TemporaryScanner), {CategoryID::temporary}},
        {typeid(DevicesScanner), {CategoryID::devices}},
        {typeid(TrashScanner), {CategoryID::trash}},
    };
    return entries;
}

TEST(ScannerCatalog, HoldsTheNineteenScannersInTheirFixedOrder) {
    const auto& all = ScannerCatalog::all();
    ASSERT_EQ(all.size(), 19u);
    const auto& expected = expectedCatalog();
    for (std::size_t index = 0; index < all.size(); ++index) {
        ASSERT_NE(all[index], nullptr) << "entry " << index + 1;
        const model::Scanner& scanner = *all[index];
        EXPECT_EQ(std::type_index(typeid(scanner)), expected[index].type)
            << "entry " << index + 1 << " is " << typeid(scanner).name();
        EXPECT_EQ(scanner.categories(), expected[index].categories) << "entry " << index + 1;
    }
    // Made once: every call gives the same scanners.
    EXPECT_EQ(&ScannerCatalog::all(), &all);
    EXPECT_EQ(ScannerCatalog::all().front().get(), all.front().get());
}

TEST(ScannerCatalog, FillsEveryCategoryFromExactlyOneEntry) {
    std::map<CategoryID, int> fills;
    std::size_t listed = 0;
    for (const auto& scanner : ScannerCatalog::all()) {
        for (const CategoryID category : scanner->categories()) {
            ++fills[category];
            ++listed;
        }
    }
    EXPECT_EQ(listed, model::kCategoryCount);
    for (const CategoryID category : model::allCategories()) {
        EXPECT_EQ(fills[category], 1) << model::rawValue(category);
        ASSERT_EQ(ScannerCatalog::scannersFor(category).size(), 1u) << model::rawValue(category);
    }
    // A rescan of duplicates runs the project scanner, which refills its three other categories.
    EXPECT_EQ(ScannerCatalog::scannersFor(CategoryID::duplicates).front(),
              ScannerCatalog::all().front().get());
}

TEST(ScannerCatalog, EachLocationScannerHoldsItsOwnTable) {
    std::map<CategoryID, std::vector<Location>> tables;
    for (const auto& scanner : ScannerCatalog::all()) {
        if (const auto* locations = dynamic_cast<const LocationScanner*>(scanner.get())) {
            tables[locations->categories().front()] = locations->locations();
        }
    }
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[CategoryID::packageCaches], KnownLocations::packageCaches());
    EXPECT_EQ(tables[CategoryID::aiModels], KnownLocations::aiModels());
    // One row per child of Library/Logs, titled by the application its name gives.
    const std::vector<Location> logs = {
        {{"Library/Logs"}, Location::Naming::of(Location::Naming::Kind::appName), true, {}}};
    EXPECT_EQ(tables[CategoryID::logs], logs);
}

} // namespace
} // namespace tarvik::scanners
