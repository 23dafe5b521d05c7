/*
 * Tests the scanners for app caches and browser caches against a DeveloperHome fixture. For app
 * caches it checks which folders in Library/Caches, in containers, in group containers, in Mail
 * Downloads and in web-cache subfolders of Application Support are offered, how each is titled,
 * and the order they come in. The WebCache test keeps the scanner's web-cache folder list tied to
 * the personal-data check. The browser tests check that rows are locked only while the browser
 * that owns the folder is running.
 */
#include "DeveloperHome.h"
#include "ScanTestKit.h"

#include "scanners/developer/AgentsScanner.h"
#include "scanners/everyday/AppCachesScanner.h"
#include "scanners/everyday/BrowserCachesScanner.h"
#include "scanners/everyday/PersonalDataSigns.h"
#include "scanners/everyday/WebCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarvik::scanners {
namespace {

using testing::DeveloperHome;
using testing::find;
using testing::ids;
using testing::kLarge;
using testing::runningApp;

model::ScanOutput appCaches(const model::ScanContext& context) {
    // at() throws if the scanner gives no output for the category, which fails the test.
    return AppCachesScanner().scan(context, {}).at(model::CategoryID::appCaches);
}

TEST(AppCachesScanner, OffersUnclaimedFoldersAndFilesOfLibraryCaches) {
    DeveloperHome home;
    home.installApp("Sketch Book.app", "com.example.SketchBook");
    home.file("Library/Caches/com.example.SketchBook/data.bin");
    home.file("Library/Caches/loose.bin");
    // Ignored because the folder is left out, not because of its size: this file uses the default
    // size like the others.
    home.file("Library/Caches/Firefox/cache2/entry"); // the browsers' table claims it
    home.file("Library/Caches/.hidden/entry");
    home.file("Library/Caches/com.apple.bird/session"); // sync service data
    // At 1000 bytes this folder is too small to be offered, while the other files are created at
    // the default size.
    home.file("Library/Caches/small/entry", 1000);

    const auto output = appCaches(home.context());
    const std::string caches = home.path("Library/Caches");
    std::vector<std::string> found = ids(output);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{caches + "/com.example.SketchBook",
                                               caches + "/loose.bin"}));
    const auto* row = find(output, caches + "/com.example.SketchBook");
    ASSERT_NE(row, nullptr);
    // The title comes from the installed app that has this identifier, not from the folder name.
    EXPECT_EQ(row->title, "Sketch Book");
    EXPECT_EQ(row->detail, "~/Library/Caches/com.example.SketchBook");
    EXPECT_EQ(row->badge, std::nullopt);
    EXPECT_EQ(row->safety(), model::Safety::safe);
    EXPECT_TRUE(row->date.has_value());
    EXPECT_TRUE(output.notes.empty());
    EXPECT_EQ(output.summary, std::nullopt);
}

TEST(AppCachesScanner, ContainerCachesNeedFullDiskAccessButMailCopiesDoNot) {
    DeveloperHome home;
    home.installApp("Notes Plus.app", "com.example.notes");
    home.file("Library/Containers/com.example.notes/Data/Library/Caches/blob");
    home.file("Library/Group Containers/ABCDE12345.group.com.example.notes/Library/Caches/blob");
    home.file("Library/Group Containers/group.com.example.unknown/Library/Caches/blob");
    home.file("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/x/report.pdf");
    home.tree().folder("elsewhere/Data/Library/Caches");
    home.tree().file("elsewhere/Data/Library/Caches/blob", kLarge);
    // A symlinked folder in Containers holds a large Caches folder; the count of four rows below
    // shows it is not followed.
    home.tree().symlink(home.tree().path("elsewhere"), "home/Library/Containers/linked");

    auto context = home.context();
    context.fullDiskAccess = false;
    auto output = appCaches(context);
    const std::string mail =
        home.path("Library/Containers/com.apple.mail/Data/Library/Mail Downloads");
    // Without Full Disk Access only the Mail Downloads folder is offered, even though it sits in a
    // container.
    EXPECT_EQ(ids(output), (std::vector<std::string>{mail}));
    EXPECT_EQ(output.items[0].title, "Mail attachment copies");
    EXPECT_EQ(output.items[0].detail, "Opened attachments; the messages keep the originals");
    EXPECT_EQ(output.items[0].safety(), model::Safety::safe);

    context.fullDiskAccess = true;
    output = appCaches(context);
    ASSERT_EQ(output.items.size(), 4u);
    const auto* container =
        find(output, home.path("Library/Containers/com.example.notes/Data/Library/Caches"));
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->title, "Notes Plus");
    EXPECT_EQ(container->detail, "~/Library/Containers/com.example.notes/Data/Library/Caches");
    const auto* group = find(
        output,
        home.path("Library/Group Containers/ABCDE12345.group.com.example.notes/Library/Caches"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title, "Notes Plus");
    const auto* unknown = find(
        output, home.path("Library/Group Containers/group.com.example.unknown/Library/Caches"));
    ASSERT_NE(unknown, nullptr);
    // A group container with no installed app is titled with its identifier, without the "group."
    // prefix.
    EXPECT_EQ(unknown->title, "com.example.unknown");
}

TEST(AppCachesScanner, WebCachesInsideAppDataAreOneRowPerApplication) {
    DeveloperHome home;
    home.file("Library/Application Support/Slack/Cache/data_0");
    home.file("Library/Application Support/Slack/GPUCache/data_1");
    home.file("Library/Application Support/Slack/Local Storage/keep");
    home.file("Library/Application Support/Notion/Service Worker/CacheStorage/x");
    home.file("Library/Application Support/Tiny/Cache/x", 1000);
    // The web caches of these apps are never offered.
    for (const char* skipped : {"Code", "Cursor", "Windsurf", "com.apple.Safari"}) {
        home.file(std::string("Library/Application Support/") + skipped + "/Cache/x");
    }
    const auto uninstalled =
        AgentsScanner::uninstalledAppSupportFolders(home.home(), home.systemPaths());
    // Kiro must be among the uninstalled Application Support folders, or the check below that it
    // gets no row would prove nothing.
    ASSERT_TRUE(uninstalled.contains("Kiro"));
    home.file("Library/Application Support/Kiro/Cache/x");

    // Slack runs under a different bundle identifier and a capitalized name; the lock still uses
    // the folder's name, as the expected reason shows.
    const auto output = appCaches(home.context({runningApp("com.tinyspeck.slackmacgap", "SLACK")}));
    const std::string support = home.path("Library/Application Support");
    ASSERT_EQ(output.items.size(), 2u);
    // The id adds "#webcache" to the app folder, so one row covers all of the app's web caches and
    // can't clash with a row for the folder itself.
    const auto* slack = find(output, support + "/Slack#webcache");
    ASSERT_NE(slack, nullptr);
    EXPECT_EQ(slack->title, "Slack");
    EXPECT_EQ(slack->badge, "Inside app data");
    EXPECT_EQ(slack->detail, "Web caches in ~/Library/Application Support/Slack");
    EXPECT_EQ(slack->lockedReason, "Running. Quit Slack to clean its caches.");
    EXPECT_EQ(slack->date, std::nullopt);
    EXPECT_EQ(slack->safety(), model::Safety::safe);
    EXPECT_EQ(model::removalPaths(slack->removal),
              (std::vector<std::string>{support + "/Slack/Cache", support + "/Slack/GPUCache"}));
    for (const auto& target : std::get<model::TrashRemoval>(slack->removal).targets) {
        EXPECT_EQ(target.usedWhileRunning, (std::vector<std::string>{"slack", "slack"}));
    }
    const auto* notion = find(output, support + "/Notion#webcache");
    ASSERT_NE(notion, nullptr);
    EXPECT_EQ(notion->lockedReason, std::nullopt);
    EXPECT_EQ(model::removalPaths(notion->removal),
              (std::vector<std::string>{support + "/Notion/Service Worker/CacheStorage"}));
    EXPECT_GT(slack->size, notion->size);
    // Slack holds two files against Notion's one, so it is larger and comes first.
    EXPECT_EQ(output.items[0].id, support + "/Slack#webcache");
}

TEST(WebCache, WhatIsOfferedAsAWebCacheIsNeverSearchedForPersonalData) {
    const std::vector<std::string> offered = {"Cache",
                                              "Code Cache",
                                              "GPUCache",
                                              "DawnCache",
                                              "DawnGraphiteCache",
                                              "DawnWebGPUCache",
                                              "GraphiteDawnCache",
                                              "ShaderCache",
                                              "Service Worker/CacheStorage"};
    EXPECT_EQ(AppCachesScanner::webCacheFolders(), offered);
    // The list of web-cache folder names is larger than what is offered: 13 against the 9 offered.
    EXPECT_EQ(WebCache::folderNames().size(), 13U);
    // Each offered cache, with a history file inside, shows no personal data in its app folder.
    DeveloperHome home;
    const std::string app = home.folder("Library/Application Support/Acme");
    for (const std::string& folder : AppCachesScanner::webCacheFolders()) {
        SCOPED_TRACE(folder);
        // Only the first component of each offered path is checked against the list, so "Service
        // Worker" must be one of its names.
        EXPECT_TRUE(WebCache::folderNames().contains(folder.substr(0, folder.find('/'))));
        home.write("Library/Application Support/Acme/" + folder + "/History", "x");
    }
    // A History file inside any offered cache doesn't make the app folder count as user data.
    EXPECT_TRUE(PersonalDataSigns::userData(PersonalDataSigns::userDataSigns({app})).empty());
    // The same file at the app folder's top level does count.
    home.write("Library/Application Support/Acme/History", "x");
    EXPECT_FALSE(PersonalDataSigns::userData(PersonalDataSigns::userDataSigns({app})).empty());
}

TEST(AppCachesScanner, RowsOfEqualSizeKeepTheirKindOrder) {
    DeveloperHome home;
    home.file("Library/Caches/one/blob");
    home.file("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/blob");
    home.file("Library/Containers/two/Data/Library/Caches/blob");
    home.file("Library/Application Support/Three/Cache/blob");
    const auto output = appCaches(home.context());
    ASSERT_EQ(output.items.size(), 4u);
    // Folders of equal content have equal sizes on one disk.
    EXPECT_EQ(output.items[0].title, "one");
    EXPECT_EQ(output.items[1].title, "Mail attachment copies");
    EXPECT_EQ(output.items[2].title, "two");
    EXPECT_EQ(output.items[3].title, "Three");
}

model::ScanOutput browserCaches(const model::ScanContext& context) {
    return BrowserCachesScanner().scan(context, {}).at(model::CategoryID::browserCaches);
}

TEST(BrowserCachesScanner, RowsOfARunningBrowserAreLocked) {
    DeveloperHome home;
    home.file("Library/Caches/Arc/blob");
    home.file("Library/Caches/company.thebrowser.Browser/blob");
    home.file("Library/Caches/Google/Chrome/blob");
    home.file("Library/Caches/Firefox/small", 1000);

    // Arc runs with the identifier of the company.thebrowser.Browser folder, so both Arc rows
    // lock. Chrome beta is running, but the Google/Chrome row stays unlocked.
    auto output = browserCaches(home.context({runningApp("company.thebrowser.Browser", "Arc"),
                                              runningApp("com.google.Chrome.beta", "Chrome")}));
    // The 1000-byte Firefox file is too small to be offered, which leaves three rows.
    ASSERT_EQ(output.items.size(), 3u);
    for (const auto& item : output.items) {
        EXPECT_EQ(item.lockedReason,
                  item.title == "Arc"
                      ? std::optional<std::string>("Running. Quit Arc to clean its cache.")
                      : std::nullopt)
            << item.id;
        EXPECT_EQ(item.safety(), model::Safety::safe);
    }
    // Equal sizes keep the table's order: Chrome before both Arc folders.
    EXPECT_EQ(output.items[0].title, "Google Chrome");
    EXPECT_EQ(output.items[0].detail, "~/Library/Caches/Google/Chrome");

    output = browserCaches(home.context());
    for (const auto& item : output.items) {
        EXPECT_EQ(item.lockedReason, std::nullopt);
    }
}

TEST(BrowserCachesScanner, RunningOwnerAnswersOnlyForARunningBrowsersFolders) {
    const platform::FixedRunningApps chrome({runningApp("com.google.Chrome", "Google Chrome")});
    const platform::FixedRunningApps nothing({});
    const std::string caches = "/Users/ana/Library/Caches/";
    const auto owner = [&](const std::string& path, const platform::RunningApps* apps) {
        return BrowserCachesScanner::runningOwner(path, "/Users/ana", apps);
    };
    // Answers for the browser's own folder, with or without a trailing slash, and for anything
    // below it.
    EXPECT_EQ(owner(caches + "Google/Chrome", &chrome), "Google Chrome");
    EXPECT_EQ(owner(caches + "Google/Chrome/", &chrome), "Google Chrome");
    EXPECT_EQ(owner(caches + "Google/Chrome/Default/Cache", &chrome), "Google Chrome");
    // A parent folder, or a sibling whose name only starts with "Chrome", has no owner.
    EXPECT_EQ(owner(caches + "Google", &chrome), std::nullopt);
    EXPECT_EQ(owner(caches + "Google/Chrome Canary/x", &chrome), std::nullopt);
    EXPECT_EQ(owner(caches + "Google/Chrome", &nothing), std::nullopt);
    // With no running apps, or with null for the running apps, there is no owner.
    EXPECT_EQ(owner(caches + "Google/Chrome", nullptr), std::nullopt);
    // A path under another user's home has no owner, even though it names Chrome's folder.
    EXPECT_EQ(owner("/Users/bob/Library/Caches/Google/Chrome", &chrome), std::nullopt);
}

} // namespace
} // namespace tarvik::scanners
