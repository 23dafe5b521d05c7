/*
 * Tests the Xcode scanner and the archive labelling it uses. XcodeArchiveLabels builds archive
 * rows the way the location scanner would, with Info.plist files written by archivePlist, and
 * checks how label() groups archives by app, marks the newest and writes the facts in each row's
 * detail. XcodeScan fakes a home folder, two applications folders, xcode-select and the list of
 * running apps. It checks which copies of Xcode are offered, how the selected copy is found, and
 * how those rows sort with location rows.
 */
#include "scanners/developer/XcodeScanner.h"

#include "ScanTestKit.h"

#include "model/ScanContext.h"
#include "scanners/developer/XcodeArchives.h"
#include "support/FakeTool.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace tarvik::scanners {
namespace {

using namespace std::chrono;
using model::CleanupItem;
using testing::FakeResponse;
using testing::FakeTool;
using testing::FixtureTree;
using testing::onlyOutput;
using testing::printing;
using testing::titles;

// The separator between facts in a detail; details are compared as whole strings.
const std::string kDot = " \u00B7 ";
const std::string kNewestFact =
    "newest archive of this app: its build and crash symbols exist only here";
const std::string kGitTagFact =
    "the build comes back from its git tag; only crash symbols for this build are lost";
const std::string kNewerBuildFact = "a newer build of this version exists";

// Wraps a dict body in a minimal XML property list.
std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
           "</dict></plist>\n";
}

// Writes UTC ISO 8601 with a trailing Z. For example, April 15, 2024 plus 12h splits into that day
// and 12:00:00 of clock time, giving "2024-04-15T12:00:00Z".
std::string isoDate(sys_seconds time) {
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{time - day};
    char text[128]; // wide enough for any value of the fields
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()),
                  static_cast<long long>(clock.hours().count()),
                  static_cast<long long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()));
    return text;
}

// The property list of an archive of the app with the given identifier.
std::string archivePlist(const std::string& identifier, const std::string& version,
                         const std::string& build, sys_seconds created,
                         const std::string& uploadState = {}) {
    // Each key is left out when its value is empty, so tests can drop the identifier, version or
    // build. A non-empty uploadState goes under Distributions, uploadEvent, state.
    std::string properties = "<key>ApplicationProperties</key><dict>";
    if (!identifier.empty()) {
        properties += "<key>CFBundleIdentifier</key><string>" + identifier + "</string>";
    }
    if (!version.empty()) {
        properties += "<key>CFBundleShortVersionString</key><string>" + version + "</string>";
    }
    if (!build.empty()) {
        properties += "<key>CFBundleVersion</key><string>" + build + "</string>";
    }
    properties += "</dict><key>CreationDate</key><date>" + isoDate(created) + "</date>";
    if (!uploadState.empty()) {
        properties += "<key>Distributions</key><array><dict><key>uploadEvent</key><dict>"
                      "<key>state</key><string>" +
                      uploadState + "</string></dict></dict></array>";
    }
    return plist(properties);
}

// A target with only its path set, as the location scanner's rows carry.
model::FileTarget targetAt(const std::string& path) {
    model::FileTarget target;
    target.path = path;
    return target;
}

class XcodeArchiveLabels : public ::testing::Test {
protected:
    // A row as the location scanner makes it for an archive bundle.
    CleanupItem archive(const std::string& name, const std::string& infoPlist,
                        std::int64_t size = 2'000'000) {
        // Archive bundles live under a dated folder; an empty infoPlist leaves the bundle without
        // Info.plist, which makes it unreadable.
        const std::string path = m_tree.folder("home/Library/Developer/Xcode/Archives/2024-04-15/" +
                                               name + ".xcarchive");
        if (!infoPlist.empty()) {
            m_tree.fileWithContent("home/Library/Developer/Xcode/Archives/2024-04-15/" + name +
                                       ".xcarchive/Info.plist",
                                   infoPlist);
        }
        CleanupItem item;
        item.id = path;
        item.category = model::CategoryID::xcode;
        item.title = name;
        item.detail = "Archived Apr 15, 2024";
        item.size = size;
        item.removal = model::TrashRemoval{{targetAt(path)}};
        // The row's own date, which label() keeps only when the plist gives no creation date.
        item.date = m_modified;
        return item;
    }

    FixtureTree m_tree;
    // m_now and m_modified differ, so a test can tell whether a row's date came from the plist or
    // from the row.
    sys_seconds m_now = floor<seconds>(sys_days{2024y / April / 15} + 12h);
    sys_seconds m_modified = floor<seconds>(sys_days{2024y / April / 1} + 9h);
};

TEST_F(XcodeArchiveLabels, MarksTheNewestOfEachAppAndSaysWhatOlderOnesLose) {
    const auto today = m_now;
    const auto lastWeek = m_now - days(7);
    const auto lastMonth = m_now - days(30);
    CleanupItem other;
    other.id = "other";
    other.title = "Xcode cache";
    other.removal = model::TrashRemoval{{targetAt(m_tree.path("home/Library/Caches/x"))}};
    // The non-archive row must come back unchanged and in place; the order of the output matches
    // the input.
    const std::vector<CleanupItem> items = XcodeArchives::label({
        archive("App 4", archivePlist("com.example.app", "2.0", "4", lastWeek, "success")),
        other,
        archive("App 3", archivePlist("com.example.app", "1.9", "3", lastMonth, "failed")),
        archive("App 5", archivePlist("com.example.app", "2.0", "5", today)),
        archive("Tool", archivePlist("com.example.tool", "1.0", "", lastMonth)),
    });
    ASSERT_EQ(items.size(), 5U);
    EXPECT_EQ(items[1], other);

    // App 5 has the latest creation date among com.example.app, so it is the newest and risky, and
    // its date becomes the plist's date.
    const CleanupItem& newest = items[3];
    EXPECT_EQ(newest.badge, "Newest");
    EXPECT_EQ(newest.safetyLevel, model::Safety::risky);
    EXPECT_EQ(newest.detail, "Version 2.0 (5)" + kDot + "archived " +
                                 XcodeArchives::dateAndTime(today) + kDot + kNewestFact);
    EXPECT_EQ(newest.date, today);
    EXPECT_EQ(newest.title, "App 5");
    EXPECT_EQ(newest.size, 2'000'000);

    // "uploaded to Apple" comes from the "success" state; App 3's "failed" adds nothing.
    const CleanupItem& uploaded = items[0];
    EXPECT_FALSE(uploaded.badge);
    EXPECT_EQ(uploaded.safetyLevel, model::Safety::askAI);
    EXPECT_EQ(uploaded.detail, "Version 2.0 (4)" + kDot + "archived " +
                                   XcodeArchives::dateAndTime(lastWeek) + kDot +
                                   "uploaded to Apple" + kDot + kNewerBuildFact);

    // No newer build of version 1.9 exists, so App 3 gets the git tag fact instead.
    EXPECT_EQ(items[2].detail, "Version 1.9 (3)" + kDot + "archived " +
                                   XcodeArchives::dateAndTime(lastMonth) + kDot + kGitTagFact);
    EXPECT_EQ(items[4].badge, "Newest");
    // With no build in the plist, the version is shown without parentheses.
    EXPECT_EQ(items[4].detail, "Version 1.0" + kDot + "archived " +
                                   XcodeArchives::dateAndTime(lastMonth) + kDot + kNewestFact);
}

TEST_F(XcodeArchiveLabels, GroupsByNameOrTitleWhenTheIdentifierIsMissing) {
    const auto day = m_now - days(2);
    // With no identifier, archives are grouped by the plist's Name, so Big and Small form one
    // group.
    const std::vector<CleanupItem> items = XcodeArchives::label({
        archive("Big",
                plist("<key>Name</key><string>Shop</string><key>CreationDate</key><date>" +
                      isoDate(day) + "</date>"),
                5'000'000),
        archive("Small",
                plist("<key>Name</key><string>Shop</string><key>CreationDate</key><date>" +
                      isoDate(day) + "</date>"),
                3'000'000),
        archive("Unreadable", ""),
        archive("Unreadable 2", "not a property list"),
    });
    // The same creation date: the one listed first is the newest.
    EXPECT_EQ(items[0].badge, "Newest");
    EXPECT_EQ(items[1].badge, std::nullopt);
    // With no version, the detail starts with the archive date.
    EXPECT_EQ(items[1].detail, "archived " + XcodeArchives::dateAndTime(day) + kDot + kGitTagFact);
    // Each unreadable archive is alone in the group of its own title, dated by the row.
    EXPECT_EQ(items[2].badge, "Newest");
    EXPECT_EQ(items[2].detail,
              "archived " + XcodeArchives::dateAndTime(m_modified) + kDot + kNewestFact);
    EXPECT_EQ(items[2].date, m_modified);
    EXPECT_EQ(items[3].badge, "Newest");
}

TEST_F(XcodeArchiveLabels, AnArchiveWithoutVersionNeverClaimsANewerBuildOfIt) {
    // Neither archive has a version, so no "newer build of this version" can be claimed, even
    // though Old has a build number.
    const std::vector<CleanupItem> items = XcodeArchives::label({
        archive("New", archivePlist("com.example.app", "", "", m_now)),
        archive("Old", archivePlist("com.example.app", "", "7", m_now - days(1))),
    });
    EXPECT_EQ(items[1].detail,
              "archived " + XcodeArchives::dateAndTime(m_now - days(1)) + kDot + kGitTagFact);
}

TEST(XcodeArchiveDate, WritesTheAbbreviatedDateAndShortTime) {
    // dateAndTime is expected to use the local time zone, so TZ is forced to UTC to fix the
    // expected text and then restored; EXPECT doesn't return early, so the restore always runs.
    const char* previous = std::getenv("TZ");
    const std::string saved = previous ? previous : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // 15:07 becomes "3:07 PM", and 00:30 below becomes "12:30 AM".
    EXPECT_EQ(XcodeArchives::dateAndTime(sys_days{2024y / January / 5} + 15h + 7min),
              "Jan 5, 2024 at 3:07 PM");
    EXPECT_EQ(XcodeArchives::dateAndTime(sys_days{2024y / December / 25} + 30min),
              "Dec 25, 2024 at 12:30 AM");
    if (previous) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

// A fixture home and applications folder, a fake xcode-select and a fixed list of running apps.
class XcodeScan : public ::testing::Test {
protected:
    void SetUp() override {
        // now is fixed, and two applications folders are registered; only the first receives
        // bundles from application().
        m_context.home = m_tree.folder("home");
        m_context.now = sys_days{2024y / April / 15} + 12h;
        m_context.progress = std::make_shared<model::ScanProgress>();
        m_context.tools.set("xcode-select", m_select.path());
        m_applications = m_tree.folder("Applications");
        m_context.systemPaths.set(platform::SystemPaths::kApplications,
                                  {m_applications, m_tree.folder("home/Applications")});
    }

    std::string application(const std::string& name, const std::string& identifier,
                            const std::string& version, std::int64_t size = 4096) {
        // Bundles are found by their identifier, not their name; the version is optional.
        std::string body = "<key>CFBundleIdentifier</key><string>" + identifier + "</string>";
        if (!version.empty()) {
            body += "<key>CFBundleShortVersionString</key><string>" + version + "</string>";
        }
        m_tree.fileWithContent("Applications/" + name + "/Contents/Info.plist", plist(body));
        // The executable's size makes the bundle's size, so size checks have something to measure.
        m_tree.file("Applications/" + name + "/Contents/MacOS/Xcode", size);
        return m_applications + "/" + name;
    }

    void setRunning(const std::vector<std::string>& bundles) {
        std::vector<platform::RunningApp> apps;
        for (const std::string& bundle : bundles) {
            // Each bundle is reported as a running Xcode with its executable inside the bundle.
            apps.push_back(
                {1, bundle + "/Contents/MacOS/Xcode", bundle, "com.apple.dt.Xcode", "Xcode"});
        }
        m_context.runningApps = std::make_shared<platform::FixedRunningApps>(apps);
    }

    model::ScanOutput scan() {
        // Keeps only the xcode category's output from the scan.
        return onlyOutput(XcodeScanner().scan(m_context, {}), model::CategoryID::xcode);
    }

    FixtureTree m_tree;
    FakeTool m_select{m_tree.path("bin"), "xcode-select"};
    model::ScanContext m_context;
    std::string m_applications;
};

TEST_F(XcodeScan, ListsOtherCopiesOfXcodeButNotTheSelectedOneOrOtherApps) {
    const std::string xcode = application("Xcode.app", "com.apple.dt.Xcode", "15.4", 3'000'000);
    const std::string beta = application("Xcode-beta.app", "com.apple.dt.Xcode", "26.0");
    const std::string old = application("Xcode-16.2.app", "com.apple.dt.Xcode", "16.2", 2'000'000);
    // An app whose name starts with Xcode but has another identifier, and a helper, must not be
    // listed.
    application("Xcodes.app", "com.robotsandpencils.XcodesApp", "2.0");
    application("XcodeHelper.app", "com.example.helper", "1.0");
    // A folder without .app and without Info.plist is not a copy.
    m_tree.folder("Applications/Xcode/Contents");
    // A link to a copy and a copy in a subfolder are not listed again.
    m_tree.symlink(old, "Applications/Xcode-link.app");
    application("Tools/Xcode-15.app", "com.apple.dt.Xcode", "15.0");
    m_select.respond(printing(beta + "/Contents/Developer\n"));
    // The running copy is still listed, but locked.
    setRunning({old});

    const model::ScanOutput output = scan();
    // Titles are the bundle name without .app followed by the version; the beta is left out
    // because xcode-select names it.
    EXPECT_EQ(titles(output), (std::vector<std::string>{"Xcode 15.4", "Xcode-16.2 16.2"}));
    EXPECT_TRUE(output.notes.empty());
    EXPECT_FALSE(output.summary);

    const CleanupItem& current = output.items[0];
    EXPECT_EQ(current.id, xcode);
    EXPECT_EQ(current.badge, "Xcode app");
    EXPECT_EQ(current.detail,
              "Another copy of Xcode; the one selected for builds is Xcode-beta.app");
    EXPECT_FALSE(current.lockedReason);
    EXPECT_GE(current.size, 3'000'000);
    EXPECT_TRUE(current.date);
    EXPECT_EQ(model::removalPaths(current.removal), std::vector<std::string>{xcode});

    EXPECT_EQ(output.items[1].lockedReason, "Running. Quit it to remove it.");
    // xcode-select is asked once, with -p.
    EXPECT_EQ(m_select.calls(), std::vector<std::vector<std::string>>{{"-p"}});
}

TEST_F(XcodeScan, WithoutASelectedXcodeEveryCopyIsListed) {
    application("Xcode.app", "com.apple.dt.Xcode", "");
    application("Xcode-beta.app", "com.apple.dt.Xcode", "26.0");
    // The command line tools folder lies in no .app, so no copy is selected and every copy is
    // offered.
    m_select.respond(printing("/Library/Developer/CommandLineTools\n"));
    const model::ScanOutput output = scan();
    EXPECT_EQ(output.items.size(), 2U);
    for (const CleanupItem& item : output.items) {
        EXPECT_EQ(item.detail,
                  "Another copy of Xcode; the one selected for builds is not this one");
        EXPECT_FALSE(item.lockedReason);
    }
    // A missing xcode-select is treated the same as having no selection.
    m_context.tools.set("xcode-select", m_tree.path("missing/xcode-select"));
    EXPECT_EQ(scan().items.size(), 2U);
}

// Without xcode-select's answer the selected copy would be offered as another one.
TEST_F(XcodeScan, AnXcodeSelectThatCouldntStartGivesTheShortageNoteAndNoCopies) {
    application("Xcode.app", "com.apple.dt.Xcode", "15.4");
    // Listing copies without knowing the selection could offer the copy in use, so a failed start
    // gives the note and no rows.
    const testing::FailingToolStarts failing(EMFILE);
    EXPECT_EQ(scan(), (model::ScanOutput{{}, {testing::kNotScannedNote}, std::nullopt}));
}

TEST_F(XcodeScan, TheSelectionResolvesThroughALink) {
    const std::string real = application("Xcode-16.app", "com.apple.dt.Xcode", "16.0");
    // The selection names the link, which resolves to the only real copy; the link itself is not a
    // copy either, so there are no rows.
    m_tree.symlink(real, "Applications/Xcode.app");
    m_select.respond(printing(m_applications + "/Xcode.app/Contents/Developer\n"));
    EXPECT_TRUE(scan().items.empty());
}

TEST_F(XcodeScan, LocationRowsAndCopiesAreSortedTogetherAndArchivesRelabelled) {
    m_tree.file("home/Library/Caches/com.apple.dt.Xcode/cache.db", 1'500'000);
    m_tree.fileWithContent(
        "home/Library/Developer/Xcode/Archives/2024-04-15/App.xcarchive/Info.plist",
        archivePlist("com.example.app", "1.0", "1", sys_days{2024y / April / 15}));
    m_tree.file("home/Library/Developer/Xcode/Archives/2024-04-15/App.xcarchive/Products/app",
                1'200'000);
    application("Xcode.app", "com.apple.dt.Xcode", "15.4", 4'000'000);
    // A failed xcode-select with no output means no selection.
    m_select.respond(printing("", 1));
    const model::ScanOutput output = scan();
    // Rows from locations and copies are sorted together in one list; the sizes here (4M, 1.5M,
    // 1.2M) match size order.
    EXPECT_EQ(titles(output), (std::vector<std::string>{"Xcode 15.4", "Xcode cache", "App"}));
    EXPECT_EQ(output.items[2].badge, "Newest");
    EXPECT_EQ(output.items[2].safety(), model::Safety::risky);
    // The archive becomes risky once labelled as the newest; the cache stays safe.
    EXPECT_EQ(output.items[1].safety(), model::Safety::safe);
}

TEST(XcodeSelection, IsTheApplicationBeforeTheFirstAppComponent) {
    FixtureTree tree;
    FakeTool select(tree.path("bin"), "xcode-select");
    platform::ToolPaths tools;
    tools.set("xcode-select", select.path());
    // Leading spaces are trimmed, and the path is cut after its first component ending in .app.
    select.respond(printing("  /Applications/Xcode-beta.app/Contents/Developer\n"));
    EXPECT_EQ(XcodeScanner::selectedXcode(tools, {}), "/Applications/Xcode-beta.app");
    select.respond(printing("/Library/Developer/CommandLineTools\n"));
    EXPECT_EQ(XcodeScanner::selectedXcode(tools, {}), std::nullopt);
    // A non-zero exit gives no selection, even with a well-formed path.
    select.respond(printing("/Applications/Xcode.app/Contents/Developer\n", 1));
    EXPECT_EQ(XcodeScanner::selectedXcode(tools, {}), std::nullopt);
}

} // namespace
} // namespace tarvik::scanners
