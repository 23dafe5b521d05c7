/*
 * Checks how TemporaryScanner picks old entries from temporary folders and turns them into rows.
 * TemporaryFixture builds three places: a home, a system temporary root that the scan context
 * names as its only temporary root, and a per-user folder that TMPDIR points at. Each context()
 * call dates the scan a given span after the real clock, so freshly made files look that old.
 * Tests either run the whole scan through scan() and compare ids, titles, details and removals, or
 * call the static helpers oldEntries, homeTemporaryFolders and claudeCodeTemp directly.
 */
#include "scanners/everyday/TemporaryScanner.h"

#include "DeveloperHome.h"
#include "ScanTestKit.h"

#include "model/RelativeDate.h"
#include "platform/SystemPaths.h"
#include "scanners/developer/AgentsScanner.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::scanners {
namespace {

using Clock = std::chrono::system_clock;
using testing::DeveloperHome;
using testing::find;
using testing::idSet;
// One day as a duration, used to build scan offsets such as 4 * kDay plus one hour.
constexpr std::chrono::hours kDay{24};
// Default fixture file size of 8192 bytes; three such files make the 24,576-byte group in
// OldLooseFilesOfOneFolderAreOneRow.
constexpr std::int64_t kSmall = 8192;

// A fixture home, a system temporary root named "tmp" (as /tmp is) and the per-user temporary
// folder, which this process's TMPDIR is pointed at so that nothing else is walked.
class TemporaryFixture {
public:
    // The third setenv argument of 1 replaces any TMPDIR already set, so the scan's per-user root
    // is this fixture's folder.
    TemporaryFixture()
        : m_systemRoot(m_home.tree().folder("system/tmp")),
          m_userRoot(m_home.tree().folder("user-tmp")) {
        ::setenv("TMPDIR", m_userRoot.c_str(), 1);
    }

    DeveloperHome& home() { return m_home; }
    const std::string& systemRoot() const { return m_systemRoot; }
    const std::string& userRoot() const { return m_userRoot; }
    // Absolute path under the system root, for expected ids of entries the fixture helpers didn't
    // return.
    std::string system(const std::string& relative) const { return m_systemRoot + "/" + relative; }

    std::string systemFile(const std::string& relative, std::int64_t size = kSmall) {
        return m_home.tree().file("system/tmp/" + relative, size);
    }
    std::string systemFolder(const std::string& relative) {
        return m_home.tree().folder("system/tmp/" + relative);
    }
    // A file changed at the scan's own time: it keeps the folders that hold it recent.
    std::string recentSystemFile(const std::string& relative, Clock::time_point now) {
        const std::string path = systemFile(relative);
        // Dating the file at now, which lies ahead of the real clock, keeps every folder above it
        // from counting as old.
        m_home.tree().setModified("system/tmp/" + relative, now);
        return path;
    }

    // A scan dated `ahead` after now, so everything made so far is that old.
    model::ScanContext context(Clock::duration ahead) const {
        // Starts from the home's own context, so the home paths stay those of DeveloperHome.
        model::ScanContext context = m_home.context();
        // Adding the offset to the real clock makes a file written moments ago appear that old.
        // For example, 4 days and 1 hour clears the 3-day system cutoff but not the 30-day home
        // one.
        context.now = Clock::now() + ahead;
        // Only the fixture root is named as a system temporary root, so no real system temporary
        // folder is walked.
        context.systemPaths.set(platform::SystemPaths::kTemporaryRoots, {m_systemRoot});
        return context;
    }

private:
    DeveloperHome m_home;
    std::string m_systemRoot;
    std::string m_userRoot;
};

model::ScanOutput scan(const model::ScanContext& context) {
    // at() throws if the scanner returned no temporary category.
    return TemporaryScanner().scan(context, {}).at(model::CategoryID::temporary);
}

std::int64_t changeSeconds(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    // lstat reads the entry itself rather than a link target, and the later of the modification
    // and status-change times is what the cutoff test treats as the moment of change.
    return std::max<std::int64_t>(status.st_mtim.tv_sec, status.st_ctim.tv_sec);
}

TEST(TemporaryScanner, SystemFoldersUseThreeDaysAndTheHomeFoldersThirty) {
    TemporaryFixture fixture;
    const std::string system = fixture.systemFile("report.log");
    const std::string user = fixture.home().tree().file("user-tmp/session.log", kSmall);
    const std::string own = fixture.home().file("tmp/notes.txt", kSmall);

    // Four days and an hour passes the 3-day rule for the system root and for the TMPDIR folder,
    // but not the 30-day rule for ~/tmp.
    const auto fourDays = scan(fixture.context(4 * kDay + std::chrono::hours(1)));
    EXPECT_EQ(idSet(fourDays), (std::set<std::string>{system, user}));
    const auto* row = find(fourDays, system);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title, "report.log");
    EXPECT_EQ(row->badge, "System temp");
    EXPECT_EQ(row->safety(), model::Safety::safe);

    // At 31 days the ~/tmp file passes the 30-day rule as well.
    const auto month = scan(fixture.context(31 * kDay));
    EXPECT_EQ(idSet(month), (std::set<std::string>{system, user, own}));
    row = find(month, own);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->badge, "Your temp folder");
    // rfind at position 0 checks only that the detail starts with the home-relative path and "last
    // changed".
    EXPECT_EQ(row->detail.rfind("~/tmp · last changed ", 0), 0u) << row->detail;
    // Given the home, safetyFor rates this ~/tmp row askAI, while the system row above is safe.
    EXPECT_EQ(model::safetyFor(*row, fixture.home().home()), model::Safety::askAI);
    const auto& targets = std::get<model::TrashRemoval>(row->removal).targets;
    ASSERT_EQ(targets.size(), 1u);
    // The single trash target is flagged quiet for a day and carries content information.
    EXPECT_TRUE(targets[0].quietForADay);
    EXPECT_TRUE(targets[0].content.has_value());
}

TEST(TemporaryScanner, AnEntryChangedExactlyAtTheCutoffIsNotOld) {
    TemporaryFixture fixture;
    const std::string file = fixture.systemFile("edge.log");
    const Clock::time_point changed = Clock::from_time_t(changeSeconds(file));
    // With changed taken from changeSeconds, changed + 3 days sits exactly on the boundary, and
    // the entry is not old. One second later the same file comes back as the only group.
    const Clock::time_point cutoffNow = changed + 3 * kDay;
    EXPECT_TRUE(TemporaryScanner::oldEntries(fixture.systemRoot(), 3, cutoffNow).empty());
    EXPECT_EQ(
        TemporaryScanner::oldEntries(fixture.systemRoot(), 3, cutoffNow + std::chrono::seconds(1)),
        (std::vector<TemporaryScanner::Group>{{file}}));
}

TEST(TemporaryScanner, OldLooseFilesOfOneFolderAreOneRow) {
    TemporaryFixture fixture;
    const auto context = fixture.context(40 * kDay);
    std::set<std::string> old;
    for (const char* name : {"build/a.o", "build/b.o", "build/c.o"}) {
        old.insert(fixture.systemFile(name));
    }
    // A file dated at the scan's now keeps build recent. The folder is therefore entered and its
    // three old files grouped, instead of build becoming one row.
    fixture.recentSystemFile("build/current.o", context.now);
    const std::string single = fixture.systemFile("lonely.txt");

    const auto output = scan(context);
    ASSERT_EQ(output.items.size(), 2u);
    // A group row's id is its folder's path with "#oldfiles" appended.
    const auto* group = find(output, fixture.system("build") + "#oldfiles");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title, "3 old files in build");
    const auto paths = model::removalPaths(group->removal);
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), old);
    // The group's date and detail use the newest change time among its three files.
    const auto newest = Clock::from_time_t(
        std::max({changeSeconds(*old.begin()), changeSeconds(*std::next(old.begin())),
                  changeSeconds(*old.rbegin())}));
    EXPECT_EQ(group->detail, fixture.system("build") + " · last changed " +
                                 model::relativeDescription(newest, context.now));
    EXPECT_EQ(group->date, newest);
    // 3 * 8192 = 24,576 bytes; the recent file's size is not counted.
    EXPECT_EQ(group->size, 3 * kSmall);

    const auto* alone = find(output, single);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->title, "lonely.txt");
}

TEST(TemporaryScanner, RecentFoldersAreEnteredTwoLevelsDeepAndOldFoldersAreOneRow) {
    TemporaryFixture fixture;
    const auto context = fixture.context(10 * kDay);
    const std::string first = fixture.systemFile("a/old1");
    const std::string second = fixture.systemFile("a/b/old2");
    fixture.systemFile("a/b/c/old3");
    // The recent file keeps a, a/b and a/b/c recent. a and a/b are entered and their old files
    // offered one by one, while a/b/c, a third level, is not entered, so old3 never appears.
    fixture.recentSystemFile("a/b/c/recent", context.now);
    // cache holds only old entries, so it is offered as one row, and x, deep and y are not listed
    // separately.
    fixture.systemFile("cache/x/deep/file");
    fixture.systemFile("cache/y");

    EXPECT_EQ(idSet(scan(context)),
              (std::set<std::string>{first, second, fixture.system("cache")}));
}

TEST(TemporaryScanner, HiddenSystemAndForeignEntriesAndLinksAreNeverOffered) {
    TemporaryFixture fixture;
    // Each of these is expected to be left out: a dot name, two names the system uses, a zero-byte
    // file, links to a file and to a folder, and, when run as root, a file given another owner.
    fixture.systemFile(".hidden");
    fixture.systemFile("com.apple.launchd/file");
    fixture.systemFile("NSIRD_screencaptureui/file");
    fixture.systemFile("empty-file", 0);
    const std::string target = fixture.systemFile("kept/old");
    fixture.home().tree().symlink(target, "system/tmp/link-to-old");
    fixture.home().tree().symlink(fixture.system("kept"), "system/tmp/link-to-folder");
    // Only root can hand a file to another owner; otherwise that case is not exercised.
    if (testing::isRoot()) {
        const std::string foreign = fixture.systemFile("foreign.log");
        ASSERT_EQ(::lchown(foreign.c_str(), 65534, 65534), 0);
    }
    // Neither link becomes a row, and the folder they point at is offered once, under its real
    // path.
    EXPECT_EQ(idSet(scan(fixture.context(5 * kDay))),
              (std::set<std::string>{fixture.system("kept")}));
}

TEST(TemporaryScanner, HomeTemporaryFoldersSkipLinksAndKeepFoldersDifferingInCase) {
    DeveloperHome home;
    const std::string lower = home.folder("tmp");
    const std::string upper = home.folder("TMP");
    home.tree().folder("elsewhere");
    home.tree().symlink(home.tree().path("elsewhere"), "home/temp");
    home.tree().fileWithContent("home/Temp", "not a folder");
    // tmp and TMP both come back, in this order, while temp (a link) and Temp (a regular file) are
    // dropped.
    EXPECT_EQ(TemporaryScanner::homeTemporaryFolders(home.home()),
              (std::vector<std::string>{lower, upper}));
}

// Writes a device.plist with a name, the iOS 17.5 runtime identifier and an integer state; the
// test below uses state 3 and expects that device to be reported as running.
std::string devicePlist(const std::string& name, int state) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>name</key><string>" +
           name +
           "</string><key>runtime</key>"
           "<string>com.apple.CoreSimulator.SimRuntime.iOS-17-5</string>"
           "<key>state</key><integer>" +
           std::to_string(state) + "</integer></dict></plist>";
}

TEST(TemporaryScanner, TemporaryDeviceSetsOfferTheirOldDevicesOnly) {
    TemporaryFixture fixture;
    auto& tree = fixture.home().tree();
    tree.fileWithContent("system/tmp/sets/XCTestDevices/AAAA/device.plist",
                         devicePlist("iPhone 15", 3));
    fixture.systemFile("sets/XCTestDevices/AAAA/data/Library/file");
    tree.fileWithContent("system/tmp/sets/XCTestDevices/BBBB/device.plist", "broken");
    fixture.systemFile("sets/XCTestDevices/BBBB/data/file");
    // Non-device entries of the set, a top-level plist and a folder without a device.plist;
    // neither is expected as a row.
    fixture.systemFile("sets/XCTestDevices/device_set.plist");
    fixture.systemFile("sets/XCTestDevices/other/file");
    const auto context = fixture.context(5 * kDay);
    // The recent file keeps sets recent, so the scan enters it and reaches the device set inside.
    fixture.recentSystemFile("sets/recent", context.now);

    const auto output = scan(context);
    const std::string set = fixture.system("sets/XCTestDevices");
    // Only the two device folders are rows, one each, whether or not their plist could be read.
    EXPECT_EQ(idSet(output), (std::set<std::string>{set + "/AAAA", set + "/BBBB"}));
    const auto* running = find(output, set + "/AAAA");
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->title, "iPhone 15");
    EXPECT_EQ(running->badge, "Simulator device");
    EXPECT_EQ(running->lockedReason, "Running. Shut it down to remove it.");
    EXPECT_EQ(
        running->detail.rfind("iOS 17.5 · temporary device set in " + set + " · last changed ", 0),
        0u)
        << running->detail;
    EXPECT_EQ(running->safety(), model::Safety::askAI);
    const auto* unreadable = find(output, set + "/BBBB");
    ASSERT_NE(unreadable, nullptr);
    // An unreadable plist leaves the generic title, no runtime in the detail and no lock.
    EXPECT_EQ(unreadable->title, "Simulator device");
    EXPECT_EQ(unreadable->lockedReason, std::nullopt);
    EXPECT_EQ(unreadable->detail.rfind("temporary device set in " + set + " · ", 0), 0u);
}

TEST(TemporaryScanner, ClaudeCodeSessionFoldersGetTheirOwnTitles) {
    TemporaryFixture fixture;
    const auto context = fixture.context(5 * kDay);
    const std::string project = "-Users-ana-www-app";
    // An old project folder under claude-501 becomes one row titled with its project name.
    fixture.systemFile("claude-501/" + project + "/tasks/output.txt");
    fixture.systemFile("claude-501/" + project + "-2/scratch.md");
    // This recent file keeps the -2 project entered, so its old scratch.md becomes a row of its
    // own with the session-files title.
    fixture.recentSystemFile("claude-501/" + project + "-2/live", context.now);
    // A recent file at claude-501's top level keeps claude-501 entered, so its projects get rows
    // instead of one whole-folder row.
    fixture.recentSystemFile("claude-501/now", context.now);
    // claude-1000 is entirely old and becomes one whole-folder row; claude-abc has no number and
    // keeps a plain title.
    fixture.systemFile("claude-1000/file");
    fixture.systemFile("claude-abc/file");

    const auto output = scan(context);
    // The expected names are computed with AgentsScanner::projectName and the scan's home.
    const std::string name = AgentsScanner::projectName(project, context.home);
    const std::string name2 = AgentsScanner::projectName(project + "-2", context.home);
    const auto* whole = find(output, fixture.system("claude-1000"));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->title, "Claude Code temp files");
    EXPECT_EQ(whole->badge, "Claude Code");
    EXPECT_EQ(whole->detail.rfind("Scratchpads and task output of past sessions · ", 0), 0u);
    EXPECT_EQ(whole->safety(), model::Safety::askAI);
    const auto* projectRow = find(output, fixture.system("claude-501/" + project));
    ASSERT_NE(projectRow, nullptr);
    EXPECT_EQ(projectRow->title, "Claude Code temp files · " + name);
    const auto* session = find(output, fixture.system("claude-501/" + project + "-2/scratch.md"));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->title, "Claude Code session files · " + name2);
    EXPECT_EQ(session->detail.rfind("One past session's scratchpad and task output; it may hold "
                                    "work that isn't saved elsewhere · ",
                                    0),
              0u);
    const auto* other = find(output, fixture.system("claude-abc"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->title, "claude-abc");
}

TEST(TemporaryScanner, ClaudeCodeTitlesNeedATmpParentAndANumber) {
    testing::FixtureTree tree;
    tree.folder("tmp/claude-501/proj");
    const std::string root = tree.root();
    // Returns the title claudeCodeTemp gives, or "-" where it gives none.
    const auto title = [&](const std::string& path) {
        const auto names = TemporaryScanner::claudeCodeTemp(path, "/Users/ana");
        return names ? names->title : std::string("-");
    };
    EXPECT_EQ(title(root + "/tmp/claude-501"), "Claude Code temp files");
    EXPECT_EQ(title(root + "/tmp/claude-501/proj"),
              "Claude Code temp files · " + AgentsScanner::projectName("proj", "/Users/ana"));
    // A child that doesn't exist gets the plain title without a project name, unlike the existing
    // proj.
    EXPECT_EQ(title(root + "/tmp/claude-501/missing"), "Claude Code temp files");
    // A parent other than tmp, a suffix that isn't a number and an empty suffix each give no
    // title.
    EXPECT_EQ(title(root + "/var/claude-501"), "-");
    EXPECT_EQ(title(root + "/tmp/claude-abc/x"), "-");
    EXPECT_EQ(title(root + "/tmp/claude-"), "-");
    // A path ending in tmp/claude-7 matches, although the earlier claude-x part would not.
    EXPECT_EQ(title(root + "/tmp/claude-x/tmp/claude-7"), "Claude Code temp files");
}

TEST(TemporaryScanner, NothingOldGivesNoRowsButTheSummary) {
    TemporaryFixture fixture;
    fixture.systemFile("fresh.log");
    fixture.home().file("tmp/fresh.txt", kSmall);
    // One hour ahead, nothing passes either cutoff, yet the summary stating the 3-day and 30-day
    // rules is still given.
    const auto output = scan(fixture.context(std::chrono::hours(1)));
    EXPECT_TRUE(output.items.empty());
    EXPECT_TRUE(output.notes.empty());
    EXPECT_EQ(output.summary, "Shown: system temp items untouched for 3+ days (the system may "
                              "also clear /tmp when it restarts) and items in your own temp "
                              "folders untouched for 30+ days.");
}

TEST(TemporaryScanner, AFolderWithAnUnreadableEntryIsNeverOld) {
    TemporaryFixture fixture;
    fixture.systemFile("locked/inner/file");
    // Making inner unreadable leaves the walk unable to see what it holds.
    fixture.home().tree().makeUnreadable("system/tmp/locked/inner");
    const std::string root = fixture.systemRoot();
    const auto now = Clock::now() + 10 * kDay;
    // Root can read any folder, which is why oldEntries runs below under TARVIK_RUN_UNPRIVILEGED.
    if (testing::isRoot()) {
        // The unprivileged user owns what it looks at; the folder inside stays unreadable.
        for (const char* path : {"", "/locked"}) {
            ASSERT_EQ(::chown((root + path).c_str(), 65534, 65534), 0);
        }
    }
    // The macro runs the expression as an unprivileged user and stores its string result in found.
    // Zero entries means nothing under the root was offered, although every file is ten days old.
    TARVIK_RUN_UNPRIVILEGED(found,
                            std::to_string(TemporaryScanner::oldEntries(root, 3, now).size()));
    EXPECT_EQ(found, "0");
}

} // namespace
} // namespace tarvik::scanners
