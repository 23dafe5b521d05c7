// Known folders of the home that are symbolic links: every scanner that lists one passes it
// over, so nothing behind the link (with a link to "/", the whole disk) is offered as the home's.

#include "DeveloperHome.h"
#include "ScanTestKit.h"

#include "model/Removal.h"
#include "scanners/KnownFolder.h"
#include "scanners/ScannerCatalog.h"
#include "scanners/developer/AgentsScanner.h"
#include "scanners/developer/AndroidScanner.h"
#include "scanners/developer/KnownLocations.h"
#include "scanners/developer/LocationScanner.h"
#include "scanners/everyday/AppCachesScanner.h"
#include "scanners/everyday/DevicesScanner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarvik::scanners {
namespace {

using testing::DeveloperHome;
using testing::kLarge;

struct KnownFolderCase {
    const char* known; // the known folder, below home
    model::CategoryID category;
    // Fills the folder at known (a path under the fixture tree) with what gives a row.
    std::function<void(DeveloperHome&, const std::string& known)> fill;
    std::function<model::ScanResults(const model::ScanContext&)> scan;
};

model::ScanResults scanLocations(model::CategoryID category, std::vector<Location> locations,
                                 const model::ScanContext& context) {
    return LocationScanner(category, std::move(locations)).scan(context, {});
}

std::vector<KnownFolderCase> cases() {
    return {
        {".cache/huggingface/hub", model::CategoryID::aiModels,
         [](DeveloperHome& home, const std::string& known) {
             home.tree().file(known + "/models--acme--big/blob", kLarge);
         },
         [](const model::ScanContext& context) {
             return scanLocations(model::CategoryID::aiModels, KnownLocations::aiModels(), context);
         }},
        {"Library/Logs", model::CategoryID::logs,
         [](DeveloperHome& home, const std::string& known) {
             home.tree().file(known + "/Acme/log.txt", kLarge);
         },
         [](const model::ScanContext& context) {
             return scanLocations(model::CategoryID::logs,
                                  {{{"Library/Logs"},
                                    Location::Naming::of(Location::Naming::Kind::appName),
                                    true,
                                    std::nullopt}},
                                  context);
         }},
        {"Library/Caches", model::CategoryID::appCaches,
         [](DeveloperHome& home, const std::string& known) {
             home.tree().file(known + "/com.acme.app/cache.db", kLarge);
         },
         [](const model::ScanContext& context) { return AppCachesScanner().scan(context, {}); }},
        {"Library/Application Support/MobileSync/Backup", model::CategoryID::devices,
         [](DeveloperHome& home, const std::string& known) {
             home.tree().file(known + "/phone/Manifest.db", kLarge);
         },
         [](const model::ScanContext& context) { return DevicesScanner().scan(context, {}); }},
        {".claude/projects", model::CategoryID::aiAgents,
         [](DeveloperHome& home, const std::string& known) {
             home.tree().file("bin/claude", 10);
             home.tree().file(known + "/-www-app/session.jsonl", kLarge);
         },
         [](const model::ScanContext& context) { return AgentsScanner().scan(context, {}); }},
        {".android/avd", model::CategoryID::android,
         [](DeveloperHome& home, const std::string& known) {
             home.tree().file(known + "/Pixel.avd/userdata.img", kLarge);
             home.tree().fileWithContent(known + "/Pixel.ini", "x");
         },
         [](const model::ScanContext& context) { return AndroidScanner().scan(context, {}); }},
    };
}

// The removal paths of the category's rows that lie at or below folder.
std::vector<std::string> pathsBelow(const model::ScanOutput& output, const std::string& folder) {
    std::vector<std::string> found;
    for (const model::CleanupItem& item : output.items) {
        for (const std::string& path : model::removalPaths(item.removal)) {
            if (path == folder || path.starts_with(folder + "/")) {
                found.push_back(path);
            }
        }
    }
    return found;
}

TEST(KnownFolderLinks, AKnownFolderThatIsALinkIsPassedOver) {
    for (const KnownFolderCase& known : cases()) {
        SCOPED_TRACE(known.known);
        // The real folder gives a row: the case is one the scanner lists.
        DeveloperHome real;
        known.fill(real, std::string("home/") + known.known);
        const auto direct = known.scan(real.context());
        ASSERT_TRUE(direct.contains(known.category));
        EXPECT_FALSE(pathsBelow(direct.at(known.category), real.path(known.known)).empty());

        // The same folder elsewhere, reached through a link at the known place, gives none.
        DeveloperHome linked;
        known.fill(linked, "elsewhere");
        const std::string place = linked.path(known.known);
        std::filesystem::create_directories(std::filesystem::path(place).parent_path());
        linked.tree().symlink(linked.tree().path("elsewhere"), std::string("home/") + known.known);
        const auto through = known.scan(linked.context());
        ASSERT_TRUE(through.contains(known.category));
        EXPECT_EQ(pathsBelow(through.at(known.category), place), std::vector<std::string>{});

        // A link one folder higher on the way hides it all the same.
        DeveloperHome above;
        const std::string parent = std::filesystem::path(known.known).parent_path().string();
        known.fill(above, "elsewhere/" + std::filesystem::path(known.known).filename().string());
        above.tree().symlink(above.tree().path("elsewhere"), "home/" + parent);
        const auto higher = known.scan(above.context());
        ASSERT_TRUE(higher.contains(known.category));
        EXPECT_EQ(pathsBelow(higher.at(known.category), above.path(known.known)),
                  std::vector<std::string>{});
    }
}

TEST(KnownFolderLinks, TheRuleLooksAtEveryPieceBelowHomeAndNothingElse) {
    DeveloperHome home;
    home.folder("Library/Caches/App");
    home.tree().symlink(home.path("Library/Caches"), "home/Caches");
    home.tree().fileWithContent("home/file", "x");
    EXPECT_TRUE(isKnownFolder(home.home(), home.home()));
    EXPECT_TRUE(isKnownFolder(home.home(), home.path("Library/Caches/App")));
    EXPECT_FALSE(isKnownFolder(home.home(), home.path("Caches")));
    EXPECT_FALSE(isKnownFolder(home.home(), home.path("Caches/App")));
    EXPECT_FALSE(isKnownFolder(home.home(), home.path("file")));
    EXPECT_FALSE(isKnownFolder(home.home(), home.path("missing")));
    EXPECT_FALSE(isKnownFolder(home.home(), home.path("Library/../Library")));
    EXPECT_FALSE(isKnownFolder(home.home(), home.home() + "-other/Library"));
    EXPECT_FALSE(isKnownFolder(home.home(), "/tmp"));
}

} // namespace
} // namespace tarvik::scanners
