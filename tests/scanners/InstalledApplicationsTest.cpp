/*
 * Tests how installed application bundles are listed and described, and the name helpers that tie
 * folders and containers to apps. installedApps runs over an AppsHome fixture in two scopes, and
 * nestedCode runs over a hand-built bundle. AppNameMatching, ContainerOwners and AppData are
 * checked against tables of inputs and expected results. pathsOf and contains let tests ask
 * whether a bundle was listed, and appAt builds an App with a fixed identifier, an empty name and
 * no version.
 */
#include "scanners/everyday/InstalledApplications.h"

#include "AppsHome.h"

#include "scanners/everyday/AppData.h"
#include "scanners/everyday/AppNameMatching.h"
#include "scanners/everyday/ContainerOwners.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarvik::scanners {
namespace {

using InstalledApplications::App;
using InstalledApplications::Scope;
using testing::AppsHome;
using ::testing::ElementsAre;
using testing::PlistFormat;

std::vector<std::string> pathsOf(const std::vector<App>& apps) {
    std::vector<std::string> paths;
    for (const App& app : apps) {
        paths.push_back(app.path);
    }
    return paths;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

App appAt(std::string path, std::string id = "com.example.x", std::string name = "") {
    return App{std::move(path), std::move(id), std::move(name), std::nullopt};
}

TEST(InstalledApplications, FindsBundlesOneFolderDownAndLeavesOutSystemAndLinkedOnes) {
    AppsHome fixture;
    auto& tree = fixture.tree();
    const std::string foo = fixture.app("Utilities/Foo.app", "com.example.foo");
    const std::string bar = fixture.app("Tools/More/Bar.app", "com.example.bar");
    tree.file("Applications/Plain.app", 10);
    const std::string hidden = fixture.app(".Hidden.app", "com.example.hidden");
    const std::string innerHidden = fixture.app("Utilities/.Hidden.app", "com.example.inner");
    const std::string safari = fixture.app("Safari.app", "com.apple.Safari");
    const std::string xcode = fixture.app("Xcode-beta.app", "com.example.xcodelike");
    const std::string own = fixture.app("Tarvik.app", "com.example.tarvik");
    const std::string system =
        fixture.bundle("System/Applications/Notes.app", {{"CFBundleIdentifier", "com.example.n"}});
    const std::string real =
        fixture.bundle("elsewhere/Linked.app", {{"CFBundleIdentifier", "com.example.linked"}});
    const std::string link = tree.symlink(real, "Applications/Linked.app");
    tree.symlink(tree.path("Applications/Utilities"), "Applications/LinkedFolder");

    // Offered keeps only Foo and the hidden bundle inside Utilities; the size of 2 also shows the
    // LinkedFolder link is not walked, which would list Foo a second time.
    const auto offered = pathsOf(InstalledApplications::installedApps(
        fixture.systemPaths(), Scope::offered, "com.example.tarvik"));
    EXPECT_TRUE(contains(offered, foo));
    EXPECT_TRUE(contains(offered, innerHidden));
    for (const std::string& left : {bar, hidden, safari, xcode, own, system, link}) {
        EXPECT_FALSE(contains(offered, left)) << left;
    }
    EXPECT_EQ(offered.size(), 2u);

    const auto everything = pathsOf(InstalledApplications::installedApps(
        fixture.systemPaths(), Scope::everything, "com.example.tarvik"));
    // Everything adds Safari, Xcode-beta, the own app, the system folder and the link, but still
    // leaves out Bar two folders down and the hidden bundle at the top level.
    for (const std::string& listed : {foo, innerHidden, safari, xcode, own, system, link}) {
        EXPECT_TRUE(contains(everything, listed)) << listed;
    }
    EXPECT_FALSE(contains(everything, bar));
    EXPECT_FALSE(contains(everything, hidden));
}

TEST(InstalledApplications, ReadsNameAndVersionFromXmlAndBinaryInfo) {
    AppsHome fixture;
    for (const PlistFormat format : {PlistFormat::xml, PlistFormat::binary}) {
        const std::string folder = format == PlistFormat::xml ? "xml" : "binary";
        fixture.bundle("Applications/" + folder + "/Named.app",
                       {{"CFBundleIdentifier", "com.example.named"},
                        {"CFBundleDisplayName", "Shown Name"},
                        {"CFBundleName", "Bundle Name"},
                        {"CFBundleShortVersionString", "2.1"}},
                       format);
        fixture.bundle("Applications/" + folder + "/Empty Name.app",
                       {{"CFBundleIdentifier", "com.example.empty"}, {"CFBundleDisplayName", ""}},
                       format);
        fixture.bundle("Applications/" + folder + "/Bare Stem.app",
                       {{"CFBundleIdentifier", "com.example.bare"}}, format);
        fixture.bundle("Applications/" + folder + "/NoId.app", {{"CFBundleName", "x"}}, format);
    }
    fixture.tree().fileWithContent(
        "Applications/Numbered.app/Contents/Info.plist",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
        "<string>com.example.numbered</string><key>CFBundleShortVersionString</key>"
        "<integer>3</integer></dict></plist>");

    // Seven apps: three per plist format plus Numbered; NoId is dropped for lacking an identifier.
    auto apps = InstalledApplications::installedApps(fixture.systemPaths(), Scope::offered, "");
    // Sorting by path puts base + Numbered.app first, since N sorts before lower-case b, then
    // binary, then xml, and within each folder Bare Stem, Empty Name, Named; hence index 1 for
    // binary and 4 for xml.
    std::sort(apps.begin(), apps.end(), [](const App& a, const App& b) { return a.path < b.path; });
    ASSERT_EQ(apps.size(), 7u);
    const std::string base = fixture.tree().path("Applications/");
    // A version written as an integer is not taken, and with no name keys the name is the bundle
    // stem.
    EXPECT_EQ(apps[0], (App{base + "Numbered.app", "com.example.numbered", "Numbered", {}}));
    for (const std::string folder : {"binary", "xml"}) {
        const std::size_t first = folder == "binary" ? 1 : 4;
        // Display name wins over bundle name, an empty display name stays empty instead of falling
        // back, and a bundle with no name keys takes its stem.
        EXPECT_EQ(apps[first], (App{base + folder + "/Bare Stem.app", "com.example.bare",
                                    "Bare Stem", std::nullopt}));
        EXPECT_EQ(apps[first + 1],
                  (App{base + folder + "/Empty Name.app", "com.example.empty", "", std::nullopt}));
        EXPECT_EQ(apps[first + 2],
                  (App{base + folder + "/Named.app", "com.example.named", "Shown Name", "2.1"}));
    }
}

TEST(InstalledApplications, NestedCodeFollowsBundlesAndProgramsToTwoFurtherLevels) {
    testing::FixtureTree tree;
    const std::string app = tree.folder("Main.app");
    const std::string helper = tree.folder("Main.app/Contents/Library/LoginItems/Helper.app");
    const std::string inner = tree.folder(
        "Main.app/Contents/Library/LoginItems/Helper.app/Contents/XPCServices/Inner.xpc");
    const std::string deepest = tree.folder("Main.app/Contents/Library/LoginItems/Helper.app/"
                                            "Contents/XPCServices/Inner.xpc/Contents/PlugIns/"
                                            "Deep.appex");
    tree.folder("Main.app/Contents/Library/LoginItems/Helper.app/Contents/XPCServices/Inner.xpc/"
                "Contents/PlugIns/Deep.appex/Contents/PlugIns/TooDeep.appex");
    const std::string tool = tree.file("Main.app/Contents/MacOS/tool", 10);
    tree.setMode("Main.app/Contents/MacOS/tool", 0755);
    tree.file("Main.app/Contents/MacOS/tool.sh", 10);
    tree.setMode("Main.app/Contents/MacOS/tool.sh", 0755);
    tree.file("Main.app/Contents/MacOS/plain", 10);
    tree.symlink(tool, "Main.app/Contents/MacOS/linked");
    tree.folder("Main.app/Contents/Frameworks/Foo.framework");
    tree.file("Main.app/Contents/Frameworks/program", 10);
    tree.setMode("Main.app/Contents/Frameworks/program", 0755);
    const std::string frameworkHelper = tree.folder("Main.app/Contents/Frameworks/Kept.app");

    // From depth 0, three levels of bundles are found (Helper, Inner, Deep) but not TooDeep below
    // them; of the executables only tool is listed, not tool.sh, the non-executable plain, the
    // link or Frameworks/program, while Kept.app inside Frameworks is.
    const auto nested = InstalledApplications::nestedCode(app, 0);
    EXPECT_THAT(nested, ElementsAre(helper, inner, deepest, tool, frameworkHelper));
    // A start depth of 3 already uses up the levels, so nothing is returned.
    EXPECT_TRUE(InstalledApplications::nestedCode(app, 3).empty());
}

TEST(AppNameMatching, CutsNamesIntoLowerCasedWords) {
    struct Case {
        std::string name;
        std::vector<std::string> words;
    };
    // A capital after a lower-case letter or digit starts a word, digits stay with the word before
    // them, and in a capital run the last capital opens the next word when lower case follows:
    // HTMLEditor gives html, editor; ABCDefGHIjk gives abc, def, gh, ijk. Other non-letters
    // separate words, non-ASCII letters are lowered, and a combining accent stays with its letter.
    const std::vector<Case> cases = {
        {"fooBar", {"foo", "bar"}},
        {"Foo Bar", {"foo", "bar"}},
        {"App2Go", {"app2", "go"}},
        {"HTMLEditor", {"html", "editor"}},
        {"com.example.FooApp", {"com", "example", "foo", "app"}},
        {"1Password", {"1", "password"}},
        {"iPhone", {"i", "phone"}},
        {"ABCDefGHIjk", {"abc", "def", "gh", "ijk"}},
        {"", {}},
        {"...", {}},
        {"A", {"a"}},
        {"Über-Café", {"über", "café"}},
        {"Cafe\u0301Bar", {"cafe\u0301", "bar"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppNameMatching::words(c.name), c.words) << c.name;
    }
    // Only a run of two or more capitals followed by lower case is split.
    EXPECT_THAT(AppNameMatching::splitCapitalRun("ABc"), ElementsAre("A", "Bc"));
    EXPECT_THAT(AppNameMatching::splitCapitalRun("AB"), ElementsAre("AB"));
    EXPECT_THAT(AppNameMatching::splitCapitalRun("aBc"), ElementsAre("aBc"));
}

TEST(AppNameMatching, AnotherAppOwnsANameWhenItHoldsTheWordsInARow) {
    const App pdfReader = appAt("/A/PDF Reader.app", "com.other.pdf", "PDF Reader");
    const App runner = appAt("/A/Runner.app", "com.example.CodeRunner", "Runner");
    const App studios = appAt("/A/Studios.app", "com.other.studios", "Studios");
    const App photos = appAt("/A/My Photos.app", "com.other.photos", "My Photos");
    const App otherReader = appAt("/A/Reader Pro.app", "com.third.rp", "Reader Pro");

    const auto owner = [](const std::string& path, const std::vector<App>& others) {
        const auto found = AppNameMatching::nameOwner(appAt(path), others);
        return found ? found->path : std::string("none");
    };
    // Reader is held in a row by both PDF Reader and Reader Pro; PDF Reader, listed first, is
    // returned.
    EXPECT_EQ(owner("/A/Reader.app", {studios, pdfReader, otherReader}), pdfReader.path);
    EXPECT_EQ(owner("/A/Foo.app", {pdfReader, studios}), "none");
    // Code is found through Runner's identifier words, not its name.
    EXPECT_EQ(owner("/A/Code.app", {runner}), runner.path);
    // Studio is not a whole word of Studios, and case is ignored for PHOTOS; a name with no words,
    // ----, is matched by the first app given.
    EXPECT_EQ(owner("/A/Studio.app", {studios}), "none");
    EXPECT_EQ(owner("/A/PHOTOS.app", {photos}), photos.path);
    EXPECT_EQ(owner("/A/----.app", {studios, photos}), studios.path);

    // Foo yields no folders, while Café yields one under each of three Library folders of the
    // given home.
    EXPECT_TRUE(AppNameMatching::nameFolders(appAt("/A/Foo.app"), "/h").empty());
    EXPECT_THAT(AppNameMatching::nameFolders(appAt("/A/Café.app"), "/h"),
                ElementsAre("/h/Library/Application Support/Café", "/h/Library/Caches/Café",
                            "/h/Library/Logs/Café"));
}

TEST(ContainerOwners, TakesGroupAndTeamPrefixesOff) {
    struct Case {
        std::string name, id;
    };
    // A group. prefix and a team prefix of ten upper-case letters or digits followed by a dot come
    // off in either order, and repeatedly; lower case, nine characters, GROUP, or a team part with
    // nothing after its dot are kept.
    const std::vector<Case> cases = {
        {"group.com.example.notes", "com.example.notes"},
        {"ABCDE12345.com.example.shared", "com.example.shared"},
        {"ABCDE12345.group.com.example", "com.example"},
        {"group.ABCDE12345.com.example", "com.example"},
        {"abcde12345.com.example", "abcde12345.com.example"},
        {"ABCDE1234.com.example", "ABCDE1234.com.example"},
        {"com.example.app", "com.example.app"},
        {"ABCDE12345", "ABCDE12345"},
        {"ABCDE12345.", "ABCDE12345."},
        {".ABCDE12345.x", "x"},
        {"ABCDE12345..x", ".x"},
        {"group.group.x", "x"},
        {"group.", ""},
        {"GROUP.com.example", "GROUP.com.example"},
        {"ÄBCDE12345.x", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContainerOwners::appID(c.name), c.id) << c.name;
    }
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3)}) {
        EXPECT_FALSE(ContainerOwners::isPlainName(name)) << name;
    }
    EXPECT_TRUE(ContainerOwners::isPlainName("group.com.example"));
}

TEST(AppData, ReverseDnsIdentifiers) {
    EXPECT_TRUE(AppData::isReverseDNS("com.example"));
    EXPECT_TRUE(AppData::isReverseDNS("com.my-app_2.X"));
    // Rejected: a single label, an empty label anywhere, a non-ASCII letter, a space and the empty
    // string; hyphens, underscores, digits and capitals pass.
    for (const std::string id : {"example", "com..example", "com.example.", ".com.example",
                                 "com.exämple", "com.ex ample", ""}) {
        EXPECT_FALSE(AppData::isReverseDNS(id)) << id;
    }
}

} // namespace
} // namespace tarvik::scanners
