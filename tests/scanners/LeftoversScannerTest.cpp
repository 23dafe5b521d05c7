/*
 * Tests the leftovers scanner and the two helpers it draws on. InstalledIdentifiers reads
 * identifiers from Library entry names, from launch agent plists and from app bundles.
 * PersonalDataSigns walks a leftover's folders looking for signs of personal data, up to an entry
 * limit. The scanner tests fill an AppsHome fixture's Library, install or run apps, and scan with
 * a context whose age argument makes the files look old. They then check the titles, details,
 * safety, size and removal targets of the leftovers output. A row appears only after 30 quiet
 * days, and only when no installed or running app claims the data: an app with the same vendor or
 * a related identifier, a helper, or a program that a launch agent still points at.
 */
#include "scanners/everyday/LeftoversScanner.h"

#include "AppsHome.h"
#include "ScanTestKit.h"

#include "model/FileSizer.h"
#include "scanners/everyday/InstalledIdentifiers.h"
#include "scanners/everyday/PersonalDataSigns.h"
#include "support/Unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tarvik::scanners {
namespace {

using namespace std::chrono_literals;
using testing::AppsHome;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::onlyOutput;
using testing::PlistFormat;
using testing::titles;

// 100 days is well past the 30-day quiet period; the details below render this age as "3 months
// ago".
constexpr auto kOld = 100 * 24h;

// Keeps only the leftovers category's output from the scan results.
model::ScanOutput scanLeftovers(const model::ScanContext& context) {
    return onlyOutput(LeftoversScanner().scan(context, {}), model::CategoryID::leftovers);
}

// count empty files in folder, made quickly.
void manyFiles(const std::string& folder, int count) {
    for (int index = 0; index < count; ++index) {
        const std::string path = folder + "/f" + std::to_string(index);
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        ::close(fd);
    }
}

// The name minus one known suffix is the identifier, as in ".plist", ".savedState",
// ".binarycookies" or ".ShipIt". A trailing ".plist" is stripped before ".savedState", but not
// after it. The result needs at least three non-empty pieces, a first piece of lowercase letters
// only, no "group." or digit-led first piece, and no spaces. Hyphens, underscores and non-ASCII
// letters are allowed.
TEST(InstalledIdentifiers, IdentifiersFromLibraryNames) {
    struct Case {
        std::string name;
        std::optional<std::string> id;
    };
    const std::vector<Case> cases = {
        {"com.example.App.plist", "com.example.App"},
        {"com.example.app.savedState", "com.example.app"},
        {"com.example.app.binarycookies", "com.example.app"},
        {"com.example.app.ShipIt", "com.example.app"},
        {"a.b.c.savedState.plist", "a.b.c"},
        {"com.example.app.plist.savedState", "com.example.app.plist"},
        {"com.example", std::nullopt},
        {"com..example.app", std::nullopt},
        {"com.example.app.", std::nullopt},
        {".com.example.app", std::nullopt},
        {"group.com.example.shared", std::nullopt},
        {"9ABCDE1234.com.example.app", std::nullopt},
        {"Com.example.app", std::nullopt},
        {"co1.example.app", std::nullopt},
        {"com.example.my app", std::nullopt},
        {"com.example.my-app_2", "com.example.my-app_2"},
        {"com.exämple.app", "com.exämple.app"},
        {"ByHost", std::nullopt},
        {".DS_Store", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstalledIdentifiers::identifier(c.name), c.id) << c.name;
    }
}

// A vendor is lowercased and skips empty pieces. It is usually the first two pieces, but three
// after "io.github" and "org.kde". An identifier shorter than that is returned whole.
TEST(InstalledIdentifiers, Vendors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"com.Example.App", "com.example"},
        {"io.github.someone.tool", "io.github.someone"},
        {"org.kde.kate", "org.kde.kate"},
        {"org.kde", "org.kde"},
        {"single", "single"},
        {"com..x.y", "com.x"},
    };
    for (const auto& [id, vendor] : cases) {
        EXPECT_EQ(InstalledIdentifiers::vendor(id), vendor) << id;
    }
}

// A string Program wins. A non-string Program falls back to the first element of ProgramArguments.
// An empty array, a non-string first element, or a file that isn't a plist all give nullopt.
TEST(InstalledIdentifiers, LaunchAgentPrograms) {
    AppsHome fixture;
    const auto agent = [&](const std::string& name, const std::string& body) {
        return fixture.write("agents/" + name,
                             "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + body +
                                 "</dict></plist>");
    };
    EXPECT_EQ(InstalledIdentifiers::launchAgentProgram(
                  agent("a.plist", "<key>Program</key><string>/opt/a</string>")),
              "/opt/a");
    EXPECT_EQ(InstalledIdentifiers::launchAgentProgram(agent(
                  "b.plist", "<key>Program</key><integer>1</integer><key>ProgramArguments</key>"
                             "<array><string>/usr/local/bin/tool</string><string>-x</string>"
                             "</array>")),
              "/usr/local/bin/tool");
    EXPECT_EQ(InstalledIdentifiers::launchAgentProgram(
                  agent("c.plist", "<key>ProgramArguments</key><array/>")),
              std::nullopt);
    EXPECT_EQ(InstalledIdentifiers::launchAgentProgram(
                  agent("d.plist", "<key>ProgramArguments</key><array><integer>1</integer>"
                                   "</array>")),
              std::nullopt);
    EXPECT_EQ(InstalledIdentifiers::launchAgentProgram(fixture.write("agents/e.plist", "junk")),
              std::nullopt);
}

// Bundles nested three deep (Main, then Login, then H) are found, but the fourth level (Deep) is
// not. A bundle with no Info plist is still searched inside, which is how Inner is found. One
// subfolder of Applications is searched, which finds Util, but two are not, so Far is missed. An
// uppercase ".APP" is not a bundle. Identifiers come back lowercased.
TEST(InstalledIdentifiers, FindsNestedBundlesThreeLevelsDeep) {
    AppsHome fixture;
    auto& tree = fixture.tree();
    const auto plist = [&](const std::string& bundle, const std::string& id) {
        fixture.bundle(bundle, {{"CFBundleIdentifier", id}}, PlistFormat::binary);
    };
    plist("Applications/Main.app", "com.example.Main");
    plist("Applications/Main.app/Contents/Library/LoginItems/Login.app", "com.example.login");
    plist("Applications/Main.app/Contents/Library/LoginItems/Login.app/Contents/Helpers/H.app",
          "com.example.helper");
    plist("Applications/Main.app/Contents/Library/LoginItems/Login.app/Contents/Helpers/H.app/"
          "Contents/Helpers/Deep.app",
          "com.example.deep");
    tree.folder("Applications/NoInfo.app/Contents/Frameworks");
    plist("Applications/NoInfo.app/Contents/Frameworks/Inner.app", "com.example.inner");
    plist("Applications/Utilities/Util.app", "com.example.util");
    plist("Applications/Tools/More/Far.app", "com.example.far");
    plist("Applications/Upper.APP", "com.example.upper");
    plist("System/Applications/Notes.app", "com.example.notes");

    EXPECT_THAT(InstalledIdentifiers::installedIdentifiers(fixture.systemPaths()),
                ::testing::UnorderedElementsAre("com.example.main", "com.example.login",
                                                "com.example.helper", "com.example.inner",
                                                "com.example.util", "com.example.notes"));
}

// Only the given places are walked, and the Preferences place adds no kinds even though it holds a
// "Login Data" file. Database and document kinds depend on size: the two database-like files
// straddle 524,288 bytes, and a single 4,096-byte file under a Documents folder gives no
// "documents" kind.
TEST(PersonalDataSigns, NamesAndSizesInApplicationSupportOnly) {
    testing::FixtureTree tree;
    const std::string support = "home/Library/Application Support/";
    tree.file(support + "browser/Default/History/Bookmarks", 10);
    tree.file(support + "browser/Default/Cache/Login Data", 10);
    tree.file(support + "browser/Default/Service Worker/Login Data", 10);
    tree.file(support + "browser/Default/cache/Login Data", 10);
    tree.file(support + "browser/Documents/small", 4'096);
    tree.file(support + "other/Store.SQLITE", 524'289);
    tree.file(support + "other/Documents/a", 4'000);
    tree.file(support + "other/Documents/b", 97);
    tree.file(support + "third/Login Data", 10);
    tree.file(support + "third/small.db", 524'288);
    tree.file(support + "third/data.json", 2'000'000);
    tree.file("home/Library/Preferences/x/Login Data", 10);

    const auto signs = PersonalDataSigns::userDataSigns(
        {tree.path("home/Library/Preferences/x"), tree.path(support + "browser")});
    EXPECT_THAT(signs.kinds, ::testing::UnorderedElementsAre("browsing history", "bookmarks",
                                                             "saved passwords"));
    // A "History" folder adds its word and is still walked into.
    const auto history = std::find(signs.kinds.begin(), signs.kinds.end(), "browsing history");
    EXPECT_LT(history, std::find(signs.kinds.begin(), signs.kinds.end(), "bookmarks"));
    EXPECT_TRUE(signs.fullyChecked);

    EXPECT_THAT(PersonalDataSigns::userDataSigns(
                    {tree.path(support + "other"), tree.path(support + "third")})
                    .kinds,
                ::testing::UnorderedElementsAre("databases", "documents", "saved passwords"));
    // Naming one place twice still gives each kind once.
    EXPECT_THAT(PersonalDataSigns::userDataSigns(
                    {tree.path(support + "third"), tree.path(support + "third")})
                    .kinds,
                ElementsAre("saved passwords"));
    EXPECT_THAT(PersonalDataSigns::userDataSigns({tree.path("home/Library/Preferences/x")}).kinds,
                IsEmpty());
}

// kEntryLimit counts the place itself as well as its entries. limit − 1 files plus the folder
// reach the limit and are still fully checked, while one more file is not.
TEST(PersonalDataSigns, APlaceTooLargeToLookThroughIsNotFullyChecked) {
    testing::FixtureTree tree;
    const std::string place = tree.folder("Library/Application Support/big");
    manyFiles(place, PersonalDataSigns::kEntryLimit - 1); // with the place itself: the limit
    auto signs = PersonalDataSigns::userDataSigns({place});
    EXPECT_TRUE(signs.fullyChecked);
    EXPECT_THAT(PersonalDataSigns::userData(signs), IsEmpty());

    tree.file("Library/Application Support/big/one-more");
    signs = PersonalDataSigns::userDataSigns({place});
    EXPECT_FALSE(signs.fullyChecked);
    // userData turns a place that was not fully checked into that phrase, so the user is not told
    // it holds nothing.
    EXPECT_THAT(PersonalDataSigns::userData(signs), ElementsAre("not fully checked"));
}

// The title is the last piece with hyphens and underscores turned into spaces and the first letter
// capitalized, even a non-ASCII one. The rest of the letters keep their case. The vendor in
// parentheses keeps its original case, unlike vendor(), which lowercases. Input with no non-empty
// piece is returned unchanged.
TEST(LeftoversScanner, DisplayNames) {
    EXPECT_EQ(LeftoversScanner::displayName("com.example.my-app"), "My app (com.example)");
    EXPECT_EQ(LeftoversScanner::displayName("io.github.someone.net_tool"), "Net tool (io.github)");
    EXPECT_EQ(LeftoversScanner::displayName("com.Example.MyApp"), "MyApp (com.Example)");
    EXPECT_EQ(LeftoversScanner::displayName("com.example.élan"), "Élan (com.example)");
    EXPECT_EQ(LeftoversScanner::displayName("..."), "...");
}

// A browser's profile and its helper's data, both untouched since the fixture was made.
void browserLeftover(AppsHome& fixture) {
    fixture.file("Library/Application Support/com.example.browser/Default/Login Data", 30'000);
    fixture.file("Library/Application Support/com.example.browser.helper/Profile/Bookmarks", 5'000);
}

TEST(LeftoversScanner, OffersTheDataOfARemovedAppOnceItIsQuietFor30Days) {
    AppsHome fixture;
    browserLeftover(fixture);

    // At 29 days the data is still too recent to offer.
    EXPECT_THAT(scanLeftovers(fixture.context(29 * 24h)).items, IsEmpty());

    const auto context = fixture.context(kOld);
    const auto output = scanLeftovers(context);
    EXPECT_THAT(output.notes, IsEmpty());
    EXPECT_EQ(output.summary, std::nullopt);
    ASSERT_EQ(output.items.size(), 1u);
    const model::CleanupItem& row = output.items[0];
    const std::string first = fixture.library("Application Support/com.example.browser");
    const std::string second = fixture.library("Application Support/com.example.browser.helper");
    EXPECT_EQ(row.id, "leftovers:com.example.browser");
    EXPECT_EQ(row.title, "Browser (com.example)");
    // The badge counts the row's places, and the detail lists the personal data kinds found in
    // them, which is why the safety becomes askAI.
    EXPECT_EQ(row.badge, "2 places");
    EXPECT_EQ(row.detail, "com.example.browser · last changed 3 months ago · has saved "
                          "passwords, bookmarks");
    EXPECT_THAT(row.userData, ElementsAre("saved passwords", "bookmarks"));
    EXPECT_EQ(row.safety(), model::Safety::askAI);
    // The row's size is the sum of the allocated sizes of both folders.
    EXPECT_EQ(row.size, model::FileSizer::measure(first).allocated +
                            model::FileSizer::measure(second).allocated);
    // The removal targets come main identifier first, then the helper, and a folder target carries
    // a tree.
    EXPECT_EQ(model::removalPaths(row.removal), (std::vector<std::string>{first, second}));
    const auto& targets = std::get<model::TrashRemoval>(row.removal).targets;
    EXPECT_TRUE(targets[0].tree.has_value());
    ASSERT_TRUE(row.date.has_value());
    EXPECT_LE(*row.date, std::chrono::system_clock::now());
}

// The browser row, at 35,000 bytes, outranks the tool row, at 3,000. The tool's plist and
// saved-state folder merge into one row with two targets, and with only settings and caches it is
// safe.
TEST(LeftoversScanner, SettingsOnlyIsSafeAndRowsComeLargestFirst) {
    AppsHome fixture;
    browserLeftover(fixture);
    fixture.file("Library/Preferences/org.sample.tool.plist", 2'000);
    const std::string state = fixture.file(
        "Library/Saved Application State/org.sample.tool.savedState/window.data", 1'000);

    const auto output = scanLeftovers(fixture.context(kOld));
    EXPECT_THAT(titles(output), ElementsAre("Browser (com.example)", "Tool (org.sample)"));
    const model::CleanupItem& row = output.items[1];
    EXPECT_EQ(row.detail, "org.sample.tool · last changed 3 months ago · settings and caches only");
    EXPECT_THAT(row.userData, IsEmpty());
    EXPECT_EQ(row.safety(), model::Safety::safe);
    const auto& targets = std::get<model::TrashRemoval>(row.removal).targets;
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_TRUE(targets[0].content.has_value()) << "a file carries its content stamp";
}

TEST(LeftoversScanner, NothingWhileTheVendorOrTheAppIsInstalledOrRunning) {
    AppsHome fixture;
    browserLeftover(fixture);
    fixture.file("Library/Preferences/com.apple.Thing.plist");
    fixture.file("Library/Preferences/com.Apple.other.plist");
    fixture.file("Library/Preferences/org.sample.tool.plist");
    fixture.file("Library/Preferences/mytool.cache.data.plist");
    fixture.file("Library/Preferences/io.github.bob.viewer.plist");

    fixture.app("Editor.app", "com.example.editor");
    fixture.app("Tool.app", "mytool");
    fixture.app("Alice.app", "io.github.alice.tool");
    platform::RunningApp running;
    running.bundleIdentifier = "ORG.sample.tool";
    EXPECT_THAT(titles(scanLeftovers(fixture.context(kOld, {running}))),
                ElementsAre("Viewer (io.github)"));
}

// net.vendor.app stays because an installed helper, nested in a host app of another vendor,
// carries net.vendor.app.helper.
TEST(LeftoversScanner, HelpersOfInstalledAppsAndAppsOfInstalledHelpersStay) {
    AppsHome fixture;
    fixture.file("Library/Preferences/com.example.app.helper.plist");
    fixture.file("Library/Preferences/net.vendor.app.plist");
    fixture.app("App.app", "com.example.app");
    fixture.bundle("Applications/Host.app", {{"CFBundleIdentifier", "org.host.host"}});
    fixture.bundle("Applications/Host.app/Contents/Library/LoginItems/Helper.app",
                   {{"CFBundleIdentifier", "net.vendor.app.helper"}});
    EXPECT_THAT(scanLeftovers(fixture.context(kOld)).items, IsEmpty());
}

// Only the agent whose Program path is absolute and missing is offered. The agent pointing at an
// existing file is not, and neither is the one whose bare command name can't be checked. A single
// place gets no badge, and the title comes from the plist's name.
TEST(LeftoversScanner, LaunchAgentsCountOnlyWhenTheirProgramIsGone) {
    AppsHome fixture;
    const std::string present = fixture.file("bin/present");
    const auto agent = [&](const std::string& name, const std::string& program) {
        return fixture.write("Library/LaunchAgents/" + name,
                             testing::xmlPlist({{"Program", program}}));
    };
    const std::string gone = agent("com.example.updater.plist", fixture.path("bin/gone"));
    agent("com.example.present.plist", present);
    agent("com.example.bare.plist", "bare-command");

    const auto output = scanLeftovers(fixture.context(kOld));
    ASSERT_EQ(output.items.size(), 1u);
    EXPECT_EQ(output.items[0].title, "Updater (com.example)");
    EXPECT_EQ(model::removalPaths(output.items[0].removal), std::vector<std::string>{gone});
    EXPECT_EQ(output.items[0].badge, std::nullopt);
}

// The same container is offered with full disk access and dropped once the context lacks it.
TEST(LeftoversScanner, ContainersOnlyWithFullDiskAccess) {
    AppsHome fixture;
    fixture.file("Library/Containers/com.example.sandboxed/Data/x");
    EXPECT_THAT(titles(scanLeftovers(fixture.context(kOld))),
                ElementsAre("Sandboxed (com.example)"));
    auto limited = fixture.context(kOld);
    limited.fullDiskAccess = false;
    EXPECT_THAT(scanLeftovers(limited).items, IsEmpty());
}

// Past kEntryLimit the walk stops, so the row can't rule out personal data and asks first instead
// of being safe.
TEST(LeftoversScanner, ALeftoverTooLargeToLookThroughAsksFirst) {
    AppsHome fixture;
    const std::string place = fixture.folder("Library/Application Support/com.example.huge");
    manyFiles(place, PersonalDataSigns::kEntryLimit + 10);
    const auto output = scanLeftovers(fixture.context(kOld));
    ASSERT_EQ(output.items.size(), 1u);
    EXPECT_EQ(output.items[0].detail,
              "com.example.huge · last changed 3 months ago · not fully checked");
    EXPECT_THAT(output.items[0].userData, ElementsAre("not fully checked"));
    EXPECT_EQ(output.items[0].safety(), model::Safety::askAI);
}

// An unreadable folder inside the browser data drops that whole row, while the unrelated tool row
// stays. The titles are joined with ";" so the whole list is compared as one string.
TEST(LeftoversScanner, ALeftoverWithAnUnreadableEntryIsNotOffered) {
    AppsHome fixture;
    browserLeftover(fixture);
    fixture.folder("Library/Application Support/com.example.browser/Locked");
    fixture.tree().makeUnreadable("home/Library/Application Support/com.example.browser/Locked");
    fixture.file("Library/Preferences/org.sample.tool.plist");
    const auto context = fixture.context(kOld);
    TARVIK_RUN_UNPRIVILEGED(found, [&] {
        std::string joined;
        for (const auto& title : titles(scanLeftovers(context))) {
            joined += title + ";";
        }
        return joined;
    }());
    EXPECT_EQ(found, "Tool (org.sample);");
}

} // namespace
} // namespace tarvik::scanners
