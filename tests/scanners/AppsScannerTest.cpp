/*
 * Tests how installed apps are found and offered for removal together with their leftover data.
 * The AppData tests call leftovers() directly to check which Library paths belong to one app
 * identifier and in what order. The AppsScanner tests run a full scan over an AppsHome fixture to
 * check titles, details, sizes, badges, locks and trash targets. Two fakes take the place of the
 * code-signature and last-used lookups so that a test can set an app's groups and its date of use.
 */
#include "scanners/everyday/AppsScanner.h"

#include "AppsHome.h"
#include "ScanTestKit.h"

#include "model/ByteCountFormatter.h"
#include "model/FileSizer.h"
#include "model/RunningApplications.h"
#include "scanners/everyday/AppData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvik::scanners {
namespace {

using namespace std::chrono_literals;
using testing::AppsHome;
using ::testing::ElementsAre;
using testing::find;
using ::testing::IsEmpty;
using testing::onlyOutput;
using testing::PlistFormat;

// Note expected in the output whenever the scan runs without Full Disk Access.
const std::string kNote =
    "Without Full Disk Access, the data of App Store apps (their containers) isn't listed as "
    "leftovers.";

// Code signatures that name the groups given per path.
class FakeSignatures final : public platform::CodeSignatures {
public:
    explicit FakeSignatures(std::map<std::string, std::vector<std::string>> groups)
        : m_groups(std::move(groups)) {}
    // A path not in the map names no groups.
    std::vector<std::string> applicationGroups(const std::string& path) const override {
        const auto found = m_groups.find(path);
        return found == m_groups.end() ? std::vector<std::string>{} : found->second;
    }

private:
    std::map<std::string, std::vector<std::string>> m_groups;
};

class FakeFacts final : public platform::FileFacts {
public:
    explicit FakeFacts(std::map<std::string, TimePoint> used) : m_used(std::move(used)) {}
    // A path not in the map has no date of use, which the scanner reports as "never opened".
    std::optional<TimePoint> lastUsed(const std::string& path) const override {
        const auto found = m_used.find(path);
        return found == m_used.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::map<std::string, TimePoint> m_used;
};

model::ScanOutput scanApps(const model::ScanContext& context, const AppsScanner& scanner = {}) {
    return onlyOutput(scanner.scan(context, {}), model::CategoryID::apps);
}

// Sizes are compared as allocated bytes, the same measure the scanner uses, so the expected text
// and totals match exactly.
std::int64_t allocated(const std::string& path) {
    return model::FileSizer::measure(path).allocated;
}

// Full Disk Access is on unless a test turns it off, so container data is in reach by default.
AppData::Inputs inputsFor(const AppsHome& fixture, std::set<std::string> otherIDs = {}) {
    AppData::Inputs inputs;
    inputs.home = fixture.home();
    inputs.fullDiskAccess = true;
    inputs.otherIDs = std::move(otherIDs);
    return inputs;
}

const InstalledApplications::App kExampleApp{"/Applications/Example.app", "com.example.app",
                                             "Example", std::nullopt};

TEST(AppData, PlacesNamedAfterTheIdentifierComeInTableOrder) {
    AppsHome fixture;
    const std::string preferences = fixture.file("Library/Preferences/com.example.app.plist");
    const std::string caches = fixture.file("Library/Caches/com.example.app/cache.db");
    fixture.file("Library/Preferences/ByHost/com.example.application.plist");
    const std::string byHost =
        fixture.file("Library/Preferences/ByHost/com.example.app.0123ABCD.plist");

    // The Caches folder itself is returned, not the file inside it. The order is Caches, then
    // Preferences, then ByHost, which is not the order of the paths by name. The ByHost plist that
    // only starts with "com.example.app" followed by "lication" isn't taken, while the one with a
    // ".0123ABCD" suffix is.
    EXPECT_THAT(AppData::leftovers(kExampleApp, inputsFor(fixture)),
                ElementsAre(fixture.library("Caches/com.example.app"), preferences, byHost));
    // An identifier that has no data under Library gives an empty list.
    EXPECT_THAT(AppData::leftovers({"/A/x.app", "example", "x", {}}, inputsFor(fixture)),
                IsEmpty());
}

TEST(AppData, LongerInstalledIdentifiersKeepTheirOwnData) {
    AppsHome fixture;
    fixture.folder("Library/Containers/com.example.app.helper");
    const std::string widget = fixture.folder("Library/Containers/com.example.app.widget");
    const std::string own = fixture.folder("Library/Containers/com.example.app");
    fixture.file("Library/LaunchAgents/com.example.app.helper.plist");
    const std::string agent = fixture.file("Library/LaunchAgents/com.example.app.plist");
    const std::string cookies = fixture.file("Library/Cookies/com.example.app.binarycookies");

    // com.example.app.helper is another installed identifier, so its container and launch agent
    // are left to it. com.example.app.widget is not installed, so it goes to the shorter
    // identifier.
    auto inputs = inputsFor(fixture, {"com.example.app.helper"});
    EXPECT_THAT(AppData::leftovers(kExampleApp, inputs), ElementsAre(cookies, own, widget, agent));

    // Without Full Disk Access both containers drop out, and the cookies and launch agent remain.
    inputs.fullDiskAccess = false;
    EXPECT_THAT(AppData::leftovers(kExampleApp, inputs), ElementsAre(cookies, agent));
}

TEST(AppData, GroupContainersGoByOwnerAndNeverLeaveTheirFolder) {
    AppsHome fixture;
    const std::string named = fixture.folder("Library/Group Containers/group.com.example.App");
    const std::string found = fixture.folder("Library/Group Containers/ABCDE12345.com.example.app");
    // The same name in other capitals is another folder on a case-sensitive volume.
    const std::string lower = fixture.folder("Library/Group Containers/group.com.example.app");
    fixture.folder("Library/Group Containers/group.com.example.shared");
    fixture.folder("Library/Group Containers/group.com.example.app.helper");
    fixture.folder("Library/Group Containers/group.com.other");

    auto inputs = inputsFor(fixture, {"com.example.app.helper"});
    // The list repeats the named group and adds empty, dot and parent-relative entries plus the
    // helper's group. The expectations show that repeats are listed once and that none of these
    // odd entries reaches a folder outside Group Containers.
    inputs.groups = {"group.com.example.App", "group.com.example.App",       "..", ".", "",
                     "../../Documents",       "group.com.example.app.helper"};
    inputs.sharedGroups = {"group.com.example.shared"};
    const auto paths = AppData::leftovers(kExampleApp, inputs);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), named), 1);
    // found has a team prefix and no group. prefix, yet it is still matched to the app's
    // identifier. The shared group, the helper's group and group.com.other are all left out.
    EXPECT_THAT(paths, ::testing::UnorderedElementsAre(named, found, lower));
}

TEST(AppData, NameFoldersOnlyWhenNoOtherAppMayOwnTheName) {
    AppsHome fixture;
    const std::string support = fixture.folder("Library/Application Support/Reader");
    const InstalledApplications::App reader{"/A/Reader.app", "com.example.reader", "Reader", {}};
    const InstalledApplications::App pdf{"/A/PDF Reader.app", "com.other.pdf", "PDF Reader", {}};
    auto inputs = inputsFor(fixture);
    // With no other app installed, the folder named after the app's display name counts as its
    // data.
    EXPECT_THAT(AppData::leftovers(reader, inputs), ElementsAre(support));
    inputs.otherApps = {pdf};
    // Once PDF Reader is among the other apps, the Reader folder is no longer offered.
    EXPECT_THAT(AppData::leftovers(reader, inputs), IsEmpty());
}

TEST(AppData, SyncServiceDataIsNeverAnAppsData) {
    AppsHome fixture;
    fixture.folder("Library/Application Support/com.example.cloudkit");
    const std::string agent = fixture.file("Library/LaunchAgents/com.example.cloudkit.plist");
    const InstalledApplications::App app{"/A/Sync.app", "com.example.cloudkit", "Sync", {}};
    // The Application Support folder named after the identifier is left out, while the launch
    // agent is still offered.
    EXPECT_THAT(AppData::leftovers(app, inputsFor(fixture)), ElementsAre(agent));
}

TEST(AppsScanner, OffersAnAppWithItsDataAndNamesTheFolderThatStays) {
    AppsHome fixture;
    // Binary plist with a version string and a 300,000-byte executable, so this row is the larger
    // of the two.
    const std::string reader = fixture.bundle(
        "Applications/Reader.app",
        {{"CFBundleIdentifier", "com.example.reader"}, {"CFBundleShortVersionString", "2.1"}},
        PlistFormat::binary, 300'000);
    const std::string pdf =
        fixture.app("PDF Reader.app", "com.other.pdf", {{"CFBundleDisplayName", "PDF Reader"}});
    const std::string preferences = fixture.file("Library/Preferences/com.example.reader.plist");
    const std::string caches = fixture.folder("Library/Caches/com.example.reader");
    fixture.file("Library/Caches/com.example.reader/data", 40'000);
    fixture.file("Library/Application Support/Reader/profile", 20'000);

    auto context = fixture.context();
    // Without Full Disk Access the container note is expected in the output.
    context.fullDiskAccess = false;
    const model::ScanOutput output = scanApps(context);
    EXPECT_THAT(output.notes, ElementsAre(kNote));
    ASSERT_EQ(output.items.size(), 2u);
    const model::CleanupItem* row = find(output, reader);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(output.items.front().id, reader) << "larger first";

    // The Application Support/Reader folder is not counted: it stays behind because PDF Reader may
    // own it, so only the Caches folder and the Preferences plist make up the app data.
    const std::int64_t data = allocated(caches) + allocated(preferences);
    EXPECT_EQ(row->title, "Reader 2.1");
    EXPECT_EQ(row->badge, std::nullopt);
    // The detail joins the app's size, the data size with its count of places, "never opened"
    // (there is no date of use) and the name of the folder that stays along with the reason.
    EXPECT_EQ(row->detail, "App " + model::formatBytes(allocated(reader)) + " + app data " +
                               model::formatBytes(data) +
                               " in 2 places · never opened · \u201CReader\u201D folder stays: it "
                               "may belong to PDF Reader");
    EXPECT_EQ(row->size, allocated(reader) + data);
    EXPECT_EQ(row->safety(), model::Safety::risky);
    EXPECT_EQ(row->lockedReason, std::nullopt);
    EXPECT_EQ(row->date, std::nullopt);
    // Trash targets run app bundle first, then data in table order. Only the preferences file
    // names the identifier as used while running.
    const auto& targets = std::get<model::TrashRemoval>(row->removal).targets;
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].path, reader);
    EXPECT_THAT(targets[0].usedWhileRunning, IsEmpty());
    EXPECT_EQ(targets[1].path, caches);
    EXPECT_EQ(targets[2].path, preferences);
    EXPECT_THAT(targets[2].usedWhileRunning, ElementsAre("com.example.reader"));

    const model::CleanupItem* other = find(output, pdf);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->title, "PDF Reader");
    EXPECT_EQ(other->detail, "App " + model::formatBytes(allocated(pdf)) + " · never opened");
}

TEST(AppsScanner, LeavesOutSystemXcodeLinkedAndOwnBundles) {
    AppsHome fixture;
    fixture.app("Safari.app", "com.apple.Safari");
    fixture.app("Xcode.app", "com.example.xcode");
    fixture.app("Xcode 15.app", "com.example.xcode15");
    fixture.app("Tarvik.app", "com.example.tarvik");
    const std::string real =
        fixture.bundle("elsewhere/Real.app", {{"CFBundleIdentifier", "com.example.linked"}});
    fixture.tree().symlink(real, "Applications/Linked.app");
    const std::string kept = fixture.app("Kept.app", "com.example.kept");

    // "com.example.tarvik" is passed as the scanner's own identifier, so the Tarvik.app bundle is
    // left out of the results.
    const AppsScanner scanner(std::make_shared<platform::CodeSignatures>(),
                              std::make_shared<platform::FileFacts>(), "com.example.tarvik");
    const auto output = scanApps(fixture.context(), scanner);
    ASSERT_EQ(output.items.size(), 1u);
    // Safari, both Xcode bundles, the scanner's own bundle and the symlinked bundle give no rows.
    // Only Kept.app remains.
    EXPECT_EQ(output.items[0].id, kept);
    EXPECT_THAT(output.notes, IsEmpty());
}

TEST(AppsScanner, TwoCopiesAreTwoRowsWithoutDataAndYourAppsIsBadged) {
    AppsHome fixture;
    const std::string system = fixture.app("Tool.app", "com.example.tool");
    const std::string mine =
        fixture.bundle("home/Applications/Tool.app", {{"CFBundleIdentifier", "com.example.tool"}});
    const std::string utility = fixture.app("Utilities/Other.app", "other");
    fixture.file("Library/Preferences/com.example.tool.plist");

    const auto output = scanApps(fixture.context());
    ASSERT_EQ(output.items.size(), 3u);
    // Both copies share one identifier, and neither row claims the shared Preferences plist; each
    // removes only its own bundle.
    for (const std::string& path : {system, mine}) {
        const model::CleanupItem* row = find(output, path);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->detail, "App " + model::formatBytes(allocated(path)) + " · never opened");
        EXPECT_EQ(model::removalPaths(row->removal), std::vector<std::string>{path});
    }
    // Only the copy in home/Applications gets the badge.
    EXPECT_EQ(find(output, mine)->badge, "Your apps");
    EXPECT_EQ(find(output, system)->badge, std::nullopt);
    EXPECT_EQ(find(output, utility)->badge, std::nullopt);
    // A bundle in a subfolder of Applications is found too.
    EXPECT_EQ(model::removalPaths(find(output, utility)->removal),
              std::vector<std::string>{utility});
}

TEST(AppsScanner, ARunningAppIsLockedAndADateOfUseIsShown) {
    AppsHome fixture;
    const std::string app = fixture.app("Busy.app", "com.example.busy");
    // A running entry that carries the app's bundle identifier is enough to lock the row.
    const auto context = fixture.context(0s, {[] {
                                             platform::RunningApp running;
                                             running.pid = 4242;
                                             running.bundleIdentifier = "com.example.busy";
                                             return running;
                                         }()});
    const AppsScanner scanner(
        std::make_shared<platform::CodeSignatures>(),
        std::make_shared<FakeFacts>(
            std::map<std::string, platform::FileFacts::TimePoint>{{app, context.now - 72h}}));
    const auto output = scanApps(context, scanner);
    ASSERT_EQ(output.items.size(), 1u);
    EXPECT_EQ(output.items[0].lockedReason, "Running. Quit it to remove it.");
    EXPECT_EQ(output.items[0].date, context.now - 72h);
    // 72 hours before now is written as "3 days ago"; that date also becomes the row's date.
    EXPECT_THAT(output.items[0].detail, ::testing::EndsWith(" · opened 3 days ago"));

    // A new context with no running apps and the default scanner: the same bundle is no longer
    // locked.
    const auto quit = scanApps(fixture.context());
    EXPECT_EQ(quit.items.at(0).lockedReason, std::nullopt);
}

TEST(AppsScanner, AnAppRunningFromItsBundleIsLocked) {
    AppsHome fixture;
    const std::string app = fixture.app("Sleeper.app", "com.example.sleeper");
    const std::string program = app + "/Contents/MacOS/sleeper";
    // A real executable inside the bundle, made runnable, so that a live process runs from a path
    // inside the app.
    std::filesystem::copy_file("/bin/sleep", program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
    // The scan runs while the process is alive. It is found through the system's running apps, not
    // through any identifier, and it is killed and reaped only after the scan.
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    auto context = fixture.context();
    context.runningApps = model::systemRunningApps();
    const auto output = scanApps(context);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    ASSERT_EQ(output.items.size(), 1u);
    EXPECT_EQ(output.items[0].lockedReason, "Running. Quit it to remove it.");
}

TEST(AppsScanner, GroupsNamedByTwoAppsStayWithNeither) {
    AppsHome fixture;
    const std::string one = fixture.app("One.app", "com.example.one");
    const std::string two = fixture.app("Two.app", "com.example.two");
    const std::string helper = two + "/Contents/Library/LoginItems/TwoHelper.app";
    fixture.tree().folder("Applications/Two.app/Contents/Library/LoginItems/TwoHelper.app");
    const std::string own = fixture.folder("Library/Group Containers/group.com.example.one");
    fixture.folder("Library/Group Containers/group.com.example.shared");
    const std::string container = fixture.folder("Library/Containers/com.example.one");

    // One's signature names its own group, a group that Two's nested helper also names, and "..".
    // The shared group therefore goes to neither app, and ".." leads nowhere.
    const auto signatures =
        std::make_shared<FakeSignatures>(std::map<std::string, std::vector<std::string>>{
            {one, {"group.com.example.one", "group.com.example.shared", ".."}},
            {helper, {"group.com.example.shared"}}});
    const AppsScanner scanner(signatures, std::make_shared<platform::FileFacts>());
    const auto output = scanApps(fixture.context(), scanner);
    const model::CleanupItem* row = find(output, one);
    ASSERT_NE(row, nullptr);
    // Order: bundle, container, then group container.
    EXPECT_THAT(model::removalPaths(row->removal), ElementsAre(one, container, own));

    auto limited = fixture.context();
    limited.fullDiskAccess = false;
    // Without Full Disk Access, neither container counts, and only the bundle is removed.
    EXPECT_THAT(model::removalPaths(find(scanApps(limited, scanner), one)->removal),
                ElementsAre(one));
}

} // namespace
} // namespace tarvik::scanners
