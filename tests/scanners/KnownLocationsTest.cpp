/*
 * Pins down the KnownLocations tables: how many rows each has, and the paths, namings and details
 * of some of those rows. It also checks the set of cache folder names taken from the tables, and
 * two predicates that tell whether a path lies in a sync client's folder under home or in the
 * system sync service's data. The checks pick rows by position, so inserting, removing or
 * reordering rows breaks them. LocationScannerTest picks rows by the same positions.
 */
#include "scanners/developer/KnownLocations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarvik::scanners {
namespace {

// The counts are exact, so a row added to any table must be reflected here.
TEST(KnownLocations, TablesHaveTheirRowsInOrder) {
    EXPECT_EQ(KnownLocations::xcode().size(), 9u);
    EXPECT_EQ(KnownLocations::android().size(), 11u);
    EXPECT_EQ(KnownLocations::packageCaches().size(), 30u);
    EXPECT_EQ(KnownLocations::aiModels().size(), 4u);
    EXPECT_EQ(KnownLocations::devices().size(), 2u);
    EXPECT_EQ(KnownLocations::editors().size(), 5u);
    EXPECT_EQ(KnownLocations::browsers().size(), 12u);

    const auto& caches = KnownLocations::packageCaches();
    EXPECT_EQ(caches.front().paths, std::vector<std::string>{".npm/_cacache"});
    // Row 14 is the one row here with two paths. Its detail names their shared parent rather than
    // either path.
    EXPECT_EQ(caches[14].paths,
              (std::vector<std::string>{".cargo/git/db", ".cargo/git/checkouts"}));
    EXPECT_EQ(caches[14].naming.text, "Cargo git dependencies");
    EXPECT_EQ(caches[14].detail, "~/.cargo/git");
    EXPECT_EQ(caches[16].detail, "`flutter pub get` downloads them again");
    EXPECT_EQ(caches.back().detail, "May hold artifacts you installed locally");

    const Location& code = KnownLocations::editors().front();
    EXPECT_EQ(code.paths,
              (std::vector<std::string>{"Library/Application Support/Code/Cache",
                                        "Library/Application Support/Code/CachedData",
                                        "Library/Application Support/Code/CachedExtensionVSIXs",
                                        "Library/Application Support/Code/Code Cache",
                                        "Library/Application Support/Code/GPUCache"}));
    EXPECT_EQ(code.detail, "~/Library/Application Support/Code");
    // A naming text that ends in " · " or a space is a prefix. LocationScannerTest shows the
    // entry's folder name appended to it, as in a title built from this row and a child folder.
    EXPECT_EQ(KnownLocations::editors()[3].naming.text, "JetBrains cache \u00B7 ");
    EXPECT_EQ(KnownLocations::android()[10].naming.text, "Gradle JDK \u00B7 ");
    EXPECT_EQ(KnownLocations::android()[8].naming.text, "Build tools ");
}

// The comparison is set equality, so it ignores the order in which names are collected and any
// name that more than one table yields. Every name must still match exactly, including its case.
TEST(KnownLocations, ClaimedCacheFoldersAreDerivedFromTheTables) {
    const std::set<std::string> expected = {"com.apple.dt.Xcode",
                                            "Google",
                                            "Yarn",
                                            "Homebrew",
                                            "pip",
                                            "CocoaPods",
                                            "org.swift.swiftpm",
                                            "org.carthage.CarthageKit",
                                            "go-build",
                                            "pypoetry",
                                            "node-gyp",
                                            "electron",
                                            "electron-builder",
                                            "deno",
                                            "typescript",
                                            "composer",
                                            "ms-playwright",
                                            "JetBrains",
                                            "Zed",
                                            "com.apple.Safari",
                                            "Chromium",
                                            "Microsoft Edge",
                                            "BraveSoftware",
                                            "Arc",
                                            "company.thebrowser.Browser",
                                            "Firefox",
                                            "com.operasoftware.Opera",
                                            "Vivaldi",
                                            "Yandex"};
    EXPECT_EQ(KnownLocations::claimedCacheFolders(), expected);
}

// One path paired with the expected answer. Both predicate tests below use this shape.
struct SyncedCase {
    std::string path;
    bool synced;
};

TEST(KnownLocations, SyncedHomeFoldersAreTheSyncClientsOwnFolders) {
    const std::string home = "/Users/ana";
    // Only a folder directly under home counts. Its name matches case-sensitively and may carry a
    // suffix after a space, as in "(Personal)" or "- Company", while "Boxes" and "box" do not
    // count. A doubled slash after home still counts. Home itself, with or without a trailing
    // slash, does not count, and neither does a sibling home whose name starts with home's name,
    // or a path outside home.
    const std::vector<SyncedCase> cases = {
        {"/Users/ana/Dropbox (Personal)/x", true},
        {"/Users/ana/OneDrive - Company/report.docx", true},
        {"/Users/ana/Box/a", true},
        {"/Users/ana/Google Drive", true},
        {"/Users/ana//Nextcloud/a", true},
        {"/Users/ana/Boxes/a", false},
        {"/Users/ana/box/a", false},
        {"/Users/ana", false},
        {"/Users/ana/", false},
        {"/Users/anabel/Dropbox/x", false},
        {"/Volumes/Dropbox/x", false},
    };
    // Streaming c.path labels each failure with the path that failed.
    for (const SyncedCase& c : cases) {
        EXPECT_EQ(KnownLocations::isInSyncedHomeFolder(c.path, home), c.synced) << c.path;
    }
}

TEST(KnownLocations, SyncServiceDataIsTheTenFoldersAndTheMarkers) {
    const std::string home = "/Users/ana";
    // A service folder matches itself and anything below it, but "Mobile Documents2" does not, so
    // names are compared as whole pieces. The same folders under another home, or at the volume
    // root, do not count, and neither does a lowercase look-alike name in Documents.
    const std::vector<SyncedCase> cases = {
        {"/Users/ana/Library/Mobile Documents", true},
        {"/Users/ana/Library/Mobile Documents/com~apple~CloudDocs/a", true},
        {"/Users/ana/Library/Mobile Documents2", false},
        {"/Users/ana/Library/Containers/com.apple.CloudDocs.Extension/Data", true},
        {"/Users/ana/Library/Caches/com.apple.bird/x", true},
        {"/Users/ana/Library/Caches/Yarn", false},
        {"/Users/ana/Documents/clouddocs", false},
        {"/Library/Containers/CloudDocs", false},
        {"/Users/bob/Library/Mobile Documents", false},
    };
    for (const SyncedCase& c : cases) {
        EXPECT_EQ(KnownLocations::isSyncServiceData(c.path, home), c.synced) << c.path;
    }
    // The predicate also accepts marker paths beyond these folders, such as the container and
    // cache cases above, so the folder list alone holds exactly ten entries.
    EXPECT_EQ(KnownLocations::syncServiceFolders().size(), 10u);
}

} // namespace
} // namespace tarvik::scanners
