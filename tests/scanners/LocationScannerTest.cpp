/*
 * Tests LocationScanner's separate steps and a full scan. title and detail are checked for each
 * naming Kind, and expand turns a wildcard path into the entries it matches. candidates turns
 * table rows into titled entries with details, measure keeps only those of at least one million
 * allocated bytes, and scan returns them largest first. AppNames, which maps bundle identifiers to
 * installed app names, is tested here too. Most tests build a DeveloperHome fixture whose home
 * path and context feed the scanner.
 */
#include "scanners/developer/LocationScanner.h"

#include "DeveloperHome.h"

#include "model/FileSizer.h"
#include "scanners/developer/AppNames.h"
#include "scanners/developer/InstalledApps.h"
#include "scanners/developer/KnownLocations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvik::scanners {
namespace {

using Kind = Location::Naming::Kind;
using testing::DeveloperHome;

// Collects the category's titles in output order; at() throws if the results lack the category.
std::vector<std::string> titles(const model::ScanResults& results, model::CategoryID category) {
    std::vector<std::string> result;
    for (const auto& item : results.at(category).items) {
        result.push_back(item.title);
    }
    return result;
}

struct TitleCase {
    std::string path;
    Location::Naming naming;
    std::string title;
};

// The derived-data naming drops a trailing "-" plus a suffix of 20 or more characters, so a
// 19-character suffix stays. Only the last hyphen is split. The model naming turns
// "kind--owner--name" into "owner/name", and other names pass unchanged. The system-image naming
// joins the version, the tag with underscores as spaces, and the ABI with " · ". The archive
// naming drops ".xcarchive". The appName naming falls back to the folder name when no app is
// installed.
TEST(LocationScanner, TitlesFollowTheNaming) {
    const platform::SystemPaths noApps;
    const InstalledApps apps(noApps);
    const std::string dd = "/h/Library/Developer/Xcode/DerivedData/";
    const std::vector<TitleCase> cases = {
        {dd + "MyApp-abcdefghijklmnopqrstuvwxyzab", Location::Naming::of(Kind::derivedData),
         "MyApp"},
        {dd + "MyApp-abcdefghijklmnopqrst", Location::Naming::of(Kind::derivedData), "MyApp"},
        {dd + "MyApp-abcdefghijklmnopqrs", Location::Naming::of(Kind::derivedData),
         "MyApp-abcdefghijklmnopqrs"},
        {dd + "MyApp", Location::Naming::of(Kind::derivedData), "MyApp"},
        {dd + "My-App-abcdefghijklmnopqrstuvwxyzab", Location::Naming::of(Kind::derivedData),
         "My-App"},
        {"/h/.cache/huggingface/hub/models--owner--name", Location::Naming::of(Kind::huggingFace),
         "owner/name"},
        {"/h/.cache/huggingface/hub/datasets--owner--name", Location::Naming::of(Kind::huggingFace),
         "owner/name"},
        {"/h/.cache/huggingface/hub/models--name", Location::Naming::of(Kind::huggingFace),
         "models--name"},
        {"/h/.cache/huggingface/hub/version.txt", Location::Naming::of(Kind::huggingFace),
         "version.txt"},
        {"/h/Library/Android/sdk/system-images/android-34/google_apis_playstore/arm64-v8a",
         Location::Naming::of(Kind::systemImage), "Android 34 · google apis playstore · arm64-v8a"},
        {"/h/Library/Developer/Xcode/iOS DeviceSupport/17.0 (21A329)",
         Location::Naming::of(Kind::parentAndName), "iOS DeviceSupport · 17.0 (21A329)"},
        {"/h/Library/Developer/Xcode/Archives/2024-01-05/MyApp 05.01.24, 10.00.xcarchive",
         Location::Naming::of(Kind::archive), "MyApp 05.01.24, 10.00"},
        {"/h/Library/Android/sdk/ndk/26.1", Location::Naming::name("NDK "), "NDK 26.1"},
        {"/h/Library/Caches/Zed", Location::Naming::fixed("Zed cache"), "Zed cache"},
        {"/h/Library/Logs/com.example.none", Location::Naming::of(Kind::appName),
         "com.example.none"},
    };
    for (const TitleCase& c : cases) {
        EXPECT_EQ(LocationScanner::title(c.path, c.naming, apps), c.title) << c.path;
    }
}

// An identifier matches an installed bundle ignoring case, including one in a subfolder of
// Applications, and yields the bundle's name without ".app". An identifier that matches nothing,
// or has a stray space, comes back unchanged.
TEST(AppNames, InstalledBundleIdentifiersBecomeTheApplicationName) {
    DeveloperHome fixture;
    fixture.installApp("Sketch Book.app", "com.example.SketchBook");
    fixture.installApp("Utilities/Probe.app", "com.example.probe");
    const auto paths = fixture.systemPaths();
    const InstalledApps apps(paths);
    EXPECT_EQ(AppNames::name("com.example.SketchBook", apps), "Sketch Book");
    EXPECT_EQ(AppNames::name("COM.example.sketchbook", apps), "Sketch Book");
    EXPECT_EQ(AppNames::name("com.example.probe", apps), "Probe");
    EXPECT_EQ(AppNames::name("com.example.missing", apps), "com.example.missing");
    EXPECT_EQ(AppNames::name("com.example. SketchBook", apps), "com.example. SketchBook");
    EXPECT_EQ(AppNames::name("SketchBook", apps), "SketchBook");
}

// The derived-data detail reads WorkspacePath from the folder's info.plist and shows it with home
// as "~". It adds a note when the workspace is gone. A folder with no plist, or a malformed one,
// shows its own path instead.
TEST(LocationScanner, DerivedDataDetailNamesTheWorkspaceAndWhetherItIsGone) {
    DeveloperHome fixture;
    const std::string gone = fixture.path("Projects/Gone/Gone.xcodeproj");
    const std::string kept = fixture.folder("Projects/Kept/Kept.xcodeproj");
    const auto plist = [](const std::string& workspace) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
               "<key>WorkspacePath</key><string>" +
               workspace + "</string></dict></plist>";
    };
    const std::string dd = "Library/Developer/Xcode/DerivedData/";
    fixture.write(dd + "Gone-abcdefghijklmnopqrstuvwxyzab/info.plist", plist(gone));
    fixture.write(dd + "Kept-abcdefghijklmnopqrstuvwxyzab/info.plist", plist(kept));
    fixture.folder(dd + "Plain-abcdefghijklmnopqrstuvwxyzab");
    fixture.write(dd + "Odd-abcdefghijklmnopqrstuvwxyzab/info.plist", "<plist><dict>");
    const auto naming = Location::Naming::of(Kind::derivedData);
    const auto detail = [&](const std::string& name) {
        return LocationScanner::detail(fixture.path(dd + name), naming, std::nullopt,
                                       fixture.home());
    };
    EXPECT_EQ(detail("Gone-abcdefghijklmnopqrstuvwxyzab"),
              "~/Projects/Gone/Gone.xcodeproj · project no longer exists");
    EXPECT_EQ(detail("Kept-abcdefghijklmnopqrstuvwxyzab"), "~/Projects/Kept/Kept.xcodeproj");
    EXPECT_EQ(detail("Plain-abcdefghijklmnopqrstuvwxyzab"),
              "~/" + dd + "Plain-abcdefghijklmnopqrstuvwxyzab");
    EXPECT_EQ(detail("Odd-abcdefghijklmnopqrstuvwxyzab"),
              "~/" + dd + "Odd-abcdefghijklmnopqrstuvwxyzab");
}

TEST(LocationScanner, ArchiveDetailIsItsDate) {
    DeveloperHome fixture;
    const std::string archive =
        fixture.folder("Library/Developer/Xcode/Archives/2024-01-05/MyApp.xcarchive");
    // Noon UTC: the same calendar day in every time zone within twelve hours of UTC.
    fixture.tree().setModified("home/Library/Developer/Xcode/Archives/2024-01-05/MyApp.xcarchive",
                               1704456000);
    // The detail is built from the archive folder's modification time set above. For a path that
    // does not exist, the given fallback is returned instead.
    const auto naming = Location::Naming::of(Kind::archive);
    EXPECT_EQ(LocationScanner::detail(archive, naming, std::nullopt, fixture.home()),
              "Archived Jan 5, 2024");
    EXPECT_EQ(LocationScanner::detail(archive + "-gone", naming, "fallback", fixture.home()),
              "fallback");
}

// A trailing "*" lists both folders and files in the folder but skips dot-names. A missing folder
// gives no matches.
TEST(LocationScanner, ExpandsWildcardsButNeverToHiddenNames) {
    DeveloperHome fixture;
    fixture.folder("Library/Caches/JetBrains/IntelliJIdea2024.1");
    fixture.folder("Library/Caches/JetBrains/.hidden");
    fixture.file("Library/Caches/JetBrains/notes.txt", 10);
    const auto matches = LocationScanner::expand(fixture.path("Library/Caches/JetBrains/*"));
    std::vector<std::string> sorted = matches;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted,
              (std::vector<std::string>{fixture.path("Library/Caches/JetBrains/"
                                                     "IntelliJIdea2024.1"),
                                        fixture.path("Library/Caches/JetBrains/notes.txt")}));
    EXPECT_TRUE(LocationScanner::expand(fixture.path("Library/Nothing/*")).empty());
    // A written path, hidden or not, is taken as it stands.
    fixture.folder(".gradle/caches");
    EXPECT_EQ(LocationScanner::expand(fixture.path(".gradle/caches")),
              std::vector<std::string>{fixture.path(".gradle/caches")});
}

// Four rows give three candidates. Of row 14's two paths only the existing one is kept, with the
// row's fixed title and detail. The model row's children skip the hidden ".locks". The editor
// row's child is titled with the row's prefix plus its name, and its detail gains a note because a
// LocalHistory folder is present. The row expecting a folder of children finds a file and gives
// nothing.
TEST(LocationScanner, CandidatesOfRowsWithChildrenAndSeveralPaths) {
    DeveloperHome fixture;
    fixture.folder(".cargo/git/checkouts");
    fixture.folder(".cache/huggingface/hub/models--owner--name");
    fixture.folder(".cache/huggingface/hub/.locks");
    fixture.folder("Library/Caches/JetBrains/PyCharm2024.2/LocalHistory");
    fixture.file("Library/Android/sdk/ndk", 10); // a file where a folder of children was expected

    auto context = fixture.context();
    std::vector<Location> table = {KnownLocations::packageCaches()[14],
                                   KnownLocations::aiModels()[3], KnownLocations::editors()[3],
                                   KnownLocations::android()[7]};
    const auto candidates = LocationScanner::candidates(table, context);
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates[0], (LocationScanner::Candidate{{fixture.path(".cargo/git/checkouts")},
                                                         "Cargo git dependencies",
                                                         "~/.cargo/git"}));
    EXPECT_EQ(candidates[1].title, "owner/name");
    EXPECT_EQ(candidates[1].detail, "~/.cache/huggingface/hub/models--owner--name");
    EXPECT_EQ(candidates[2].title, "JetBrains cache · PyCharm2024.2");
    EXPECT_EQ(candidates[2].detail,
              "~/Library/Caches/JetBrains/PyCharm2024.2 · holds Local History, the IDE's earlier "
              "versions of your files");
}

TEST(LocationScanner, KeepsCandidatesFromOneMillionBytes) {
    static_assert(!LocationScanner::isLargeEnough(999'999));
    static_assert(LocationScanner::isLargeEnough(1'000'000));
    // Sizes are what the disk allocates, in whole blocks: 1,000,000 itself can't be built, so
    // the fixtures sit on block counts either side of it.
    DeveloperHome fixture;
    const std::string small = fixture.file("small.bin", 999'424); // 244 blocks of 4,096 bytes
    const std::string large = fixture.file("large.bin", 1'000'000);
    const auto below = model::FileSizer::measure(small).allocated;
    const auto above = model::FileSizer::measure(large).allocated;
    ASSERT_LT(below, 1'000'000);
    ASSERT_GE(above, 1'000'000);

    // Each candidate is written as {paths, title, detail}, and only the one at or above the
    // threshold becomes an item, keeping its measured allocated size.
    const auto items =
        LocationScanner::measure({{{small}, "small", "d"}, {{large}, "large", "d"}},
                                 model::CategoryID::packageCaches, fixture.context(), {});
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "large");
    EXPECT_EQ(items[0].size, above);
}

// Items come largest first. The two rows with equal kLarge sizes keep table order, and the
// 1,000-byte cache falls below the threshold and is dropped. Row 14's item takes its id from the
// one path that exists, while its detail stays the row's shared parent.
TEST(LocationScanner, ScanGivesItemsLargestFirstWithTableOrderForEqualSizes) {
    DeveloperHome fixture;
    fixture.file(".npm/_cacache/a", testing::kLarge);
    fixture.file("Library/Caches/Yarn/a", testing::kLarge);
    fixture.file(".cache/uv/a", 3 * testing::kLarge);
    fixture.file("Library/Caches/pip/a", 1000); // too small
    fixture.file(".cargo/git/db/a", testing::kLarge);

    const LocationScanner scanner(model::CategoryID::packageCaches,
                                  KnownLocations::packageCaches());
    EXPECT_EQ(scanner.categories(),
              std::vector<model::CategoryID>{model::CategoryID::packageCaches});
    const auto results = scanner.scan(fixture.context(), {});
    ASSERT_EQ(results.size(), 1u);
    const auto& output = results.at(model::CategoryID::packageCaches);
    EXPECT_TRUE(output.notes.empty());
    EXPECT_FALSE(output.summary.has_value());
    EXPECT_EQ(titles(results, model::CategoryID::packageCaches),
              (std::vector<std::string>{"uv cache", "npm cache", "Yarn cache",
                                        "Cargo git dependencies"}));
    const auto& npm = output.items[1];
    // The item's id is the measured path itself, and the removal deletes just that path.
    EXPECT_EQ(npm.id, fixture.path(".npm/_cacache"));
    EXPECT_EQ(npm.detail, "~/.npm/_cacache");
    EXPECT_FALSE(npm.badge.has_value());
    EXPECT_FALSE(npm.lockedReason.has_value());
    EXPECT_TRUE(npm.date.has_value());
    EXPECT_EQ(model::removalPaths(npm.removal), std::vector<std::string>{npm.id});
    EXPECT_EQ(output.items[3].id, fixture.path(".cargo/git/db"));
    EXPECT_EQ(output.items[3].detail, "~/.cargo/git");
}

// With the appName naming, each visible child of Library/Logs becomes a row. A folder named by an
// installed app's identifier is titled with that app's name, and other folders keep their name.
// The titles are sorted because the test does not fix their order.
TEST(LocationScanner, LogsAreTitledByTheApplicationTheirFolderNames) {
    DeveloperHome fixture;
    fixture.installApp("Sketch Book.app", "com.example.SketchBook");
    fixture.file("Library/Logs/com.example.SketchBook/a.log");
    fixture.file("Library/Logs/DiagnosticReports/b.log");
    fixture.file("Library/Logs/.hidden/c.log");
    const LocationScanner scanner(
        model::CategoryID::logs,
        {{{"Library/Logs"}, Location::Naming::of(Kind::appName), true, std::nullopt}});
    auto names = titles(scanner.scan(fixture.context(), {}), model::CategoryID::logs);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DiagnosticReports", "Sketch Book"}));
}

} // namespace
} // namespace tarvik::scanners
