/*
 * Checks what ScannerCatalog holds: the exact type and categories of each of its nineteen entries
 * in fixed order, checked against expectedCatalog index by index. It also checks that every
 * category is filled by exactly one entry, that the Docker scanner records into the state passed
 * to the catalog, and that each LocationScanner keeps its own location table. A catalog built with
 * null must still create its own Docker state, which no other catalog shares.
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

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace tarvik::scanners {
namespace {

using model::CategoryID;

// One expected catalog slot: the dynamic type of the scanner and the categories it fills, in
// order.
struct Entry {
    std::type_index type;
    std::vector<CategoryID> categories;
};

const std::vector<Entry>& expectedCatalog() {
    // LocationScanner appears three times with different categories, so the type alone doesn't
    // tell those entries apart; the category lists do.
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
    const ScannerCatalog catalog(nullptr);
    const auto& all = catalog.all();
    ASSERT_EQ(all.size(), 19u);
    const auto& expected = expectedCatalog();
    for (std::size_t index = 0; index < all.size(); ++index) {
        // Failure messages count entries from 1.
        ASSERT_NE(all[index], nullptr) << "entry " << index + 1;
        const model::Scanner& scanner = *all[index];
        // typeid of a reference to a polymorphic scanner gives its dynamic type, so the concrete
        // class is compared, not model::Scanner.
        EXPECT_EQ(std::type_index(typeid(scanner)), expected[index].type)
            << "entry " << index + 1 << " is " << typeid(scanner).name();
        EXPECT_EQ(scanner.categories(), expected[index].categories) << "entry " << index + 1;
    }
}

TEST(ScannerCatalog, ItsDockerScannerRecordsIntoTheStateItsOwnerGave) {
    const auto given = std::make_shared<DockerScanState>();
    const ScannerCatalog catalog(given);
    const ScannerCatalog other(nullptr);
    EXPECT_EQ(catalog.dockerScanState(), given);
    ASSERT_NE(other.dockerScanState(), nullptr);
    // No state is shared behind the owners' backs: each catalog's scanner holds its own.
    EXPECT_NE(other.dockerScanState(), given);
    const auto dockerOf = [](const ScannerCatalog& owner) {
        // Index 6 is the Docker slot in the fixed order. If that slot holds some other type, the
        // cast gives null and so does the lambda.
        const auto* docker = dynamic_cast<const DockerScanner*>(owner.all().at(6).get());
        return docker != nullptr ? docker->state() : nullptr;
    };
    EXPECT_EQ(dockerOf(catalog), given);
    EXPECT_EQ(dockerOf(other), other.dockerScanState());
}

// Counts each category's fills across all entries. The total must equal kCategoryCount and every
// category must count exactly 1, so none is missed or repeated, and scannersFor must agree.
TEST(ScannerCatalog, FillsEveryCategoryFromExactlyOneEntry) {
    const ScannerCatalog catalog(nullptr);
    std::map<CategoryID, int> fills;
    std::size_t listed = 0;
    for (const auto& scanner : catalog.all()) {
        for (const CategoryID category : scanner->categories()) {
            ++fills[category];
            ++listed;
        }
    }
    EXPECT_EQ(listed, model::kCategoryCount);
    for (const CategoryID category : model::allCategories()) {
        EXPECT_EQ(fills[category], 1) << model::rawValue(category);
        ASSERT_EQ(catalog.scannersFor(category).size(), 1u) << model::rawValue(category);
    }
    // A rescan of duplicates runs the project scanner, which refills its three other categories.
    EXPECT_EQ(catalog.scannersFor(CategoryID::duplicates).front(), catalog.all().front().get());
}

// Collects each LocationScanner's table under its first category. There must be three: package
// caches and AI models match KnownLocations, and logs matches the table given here.
TEST(ScannerCatalog, EachLocationScannerHoldsItsOwnTable) {
    const ScannerCatalog catalog(nullptr);
    std::map<CategoryID, std::vector<Location>> tables;
    for (const auto& scanner : catalog.all()) {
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
