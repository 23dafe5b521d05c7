/*
 * Tests the storage analysis: walkList chooses the roots to walk, analyze walks them into a
 * StorageReport, and merge combines per-walk Partial results. Each test builds home and
 * Applications folders in a FixtureTree, and request() points a Request at them with fixed disk
 * figures. Sizes are compared with allocated bytes from lstat, not with file lengths. Bind mounts,
 * a stop request and exhausted descriptors are set up to check what is left out of the counts and
 * how the report says so.
 */
#include "services/StorageAnalyzer.h"

#include "platform/UniqueFd.h"
#include "support/BindMount.h"
#include "support/DescriptorPressure.h"
#include "support/FixtureTree.h"
#include "support/ScopedRaceHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvik::services::StorageAnalyzer {
namespace {

using testing::FixtureTree;

std::int64_t allocatedOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    // st_blocks counts 512-byte units, so this is the space the file takes on disk. lstat keeps a
    // symbolic link from being followed.
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

class StorageAnalysis : public ::testing::Test {
protected:
    Request request(bool fullDiskAccess = true) const {
        Request made;
        made.home = home;
        made.fullDiskAccess = fullDiskAccess;
        made.applicationFolders = {apps};
        // 1'000'000'000 total and 400'000'000 free, so a report derives diskUsed as 600'000'000.
        made.diskSpace = [] { return model::DiskSpace{1'000'000'000, 400'000'000}; };
        return made;
    }

    FixtureTree tree;
    std::string home = tree.folder("home");
    std::string apps = tree.folder("Applications");
    model::ScanProgress progress;
};

TEST_F(StorageAnalysis, WalksTheApplicationsThenEachEntryOfTheHomeAndItsLibrary) {
    tree.folder("home/Documents");
    tree.file("home/loose.txt");
    tree.folder("home/.Trash");
    tree.file("home/Library/prefs.plist");
    for (const char* name :
         {"Caches", "Containers", "Group Containers", "Mail", "Messages", "Safari", "Logs"}) {
        tree.folder(std::string("home/Library/") + name);
    }
    const auto roots = [&](bool fullDiskAccess) {
        const std::vector<WalkRoot> walks = walkList(request(fullDiskAccess));
        // The application folder is always the first root, with its bucket forced to apps. No home
        // root has a forced bucket.
        EXPECT_EQ(walks.front(), (WalkRoot{apps, StorageBucket::apps}));
        std::set<std::string> paths;
        for (std::size_t index = 1; index < walks.size(); ++index) {
            EXPECT_EQ(walks[index].forced, std::nullopt);
            // Paths are taken relative to the home so both access cases compare as plain names.
            paths.insert(walks[index].path.substr(home.size() + 1));
        }
        return paths;
    };
    const std::set<std::string> common = {"Documents",           "loose.txt",      ".Trash",
                                          "Library/prefs.plist", "Library/Caches", "Library/Logs"};
    // Without full disk access, Containers, Group Containers, Mail, Messages and Safari are left
    // out. Library itself is never a root; its entries are, down to a loose file such as
    // prefs.plist.
    EXPECT_EQ(roots(false), common);
    std::set<std::string> all = common;
    all.insert({"Library/Containers", "Library/Group Containers", "Library/Mail",
                "Library/Messages", "Library/Safari"});
    EXPECT_EQ(roots(true), all);
}

TEST_F(StorageAnalysis, AnUnlistableHomeLeavesTheApplicationsOnly) {
    Request made = request();
    made.home = tree.path("nowhere");
    EXPECT_EQ(walkList(made), (std::vector<WalkRoot>{{apps, StorageBucket::apps}}));
}

TEST_F(StorageAnalysis, ApplicationFoldersInsideTheHomeAreLeftToTheHomeWalks) {
    platform::SystemPaths places;
    places.set(platform::SystemPaths::kApplications,
               {"/Applications", home + "/Applications", "/Applications", "/opt/apps"});
    // The copy inside the home and the second /Applications are dropped, and the order of the rest
    // is kept.
    EXPECT_EQ(applicationFolders(places, home),
              (std::vector<std::string>{"/Applications", "/opt/apps"}));
}

TEST_F(StorageAnalysis, AFileLinkedIntoTwoRootsCountsOnceInTheTotals) {
    const auto file = tree.file("home/A/f.pdf", 300'000);
    tree.hardLink("home/A/f.pdf", "home/A/again.pdf");
    tree.hardLink("home/A/f.pdf", "home/B/f.pdf");
    const auto other = tree.file("home/B/g.pdf", 10);
    const auto app = tree.file("Applications/Tool.app/Contents/bin", 10);

    const StorageReport report = analyze(request(false), progress);
    // The three names of f.pdf share one inode, counted once in the totals across both roots.
    EXPECT_EQ(report.totals.at(StorageBucket::documents), allocatedOf(file) + allocatedOf(other));
    EXPECT_EQ(report.totals.at(StorageBucket::apps), allocatedOf(app));
    EXPECT_EQ(report.measured(), allocatedOf(file) + allocatedOf(other) + allocatedOf(app));
    std::set<std::string> groups;
    for (const auto& usage : report.folders.at(StorageBucket::documents)) {
        groups.insert(usage.path);
        // The folder lists are per walk, so both A and B show the linked file in full.
        EXPECT_GE(usage.bytes, allocatedOf(file)) << "each walk's folders keep the file";
    }
    EXPECT_EQ(groups, (std::set<std::string>{home + "/A", home + "/B"}));
    EXPECT_EQ(report.folders.at(StorageBucket::apps).front().path, apps + "/Tool.app");

    EXPECT_EQ(report.diskUsed, 600'000'000);
    EXPECT_FALSE(report.measuredWithFullDiskAccess);
    // A run without full disk access carries exactly one note, saying so.
    EXPECT_EQ(report.notes, std::vector<std::string>{noFullDiskAccessNote()});
    EXPECT_GT(progress.read().entries, 0);
}

// A folder mounted in the home (a bind mount of a folder of the same disk), in a folder of it or
// as an entry of its own, is another disk: nothing in it is counted, as removal won't touch it.
TEST_F(StorageAnalysis, FoldersMountedInTheHomeAreNotCounted) {
    const auto own = tree.file("home/A/own.pdf", 10);
    tree.folder("home/A/mounted");
    tree.folder("home/Shared");
    tree.file("outside/big.pdf", 300'000);
    const testing::ScopedBindMount inside(tree.path("outside"), tree.path("home/A/mounted"));
    // Bind mounting may not be allowed where the tests run; the test is skipped then. Once one
    // mount works, the second is expected to work as well.
    if (!inside.skipReason().empty()) {
        GTEST_SKIP() << inside.skipReason();
    }
    const testing::ScopedBindMount entry(tree.path("outside"), tree.path("home/Shared"));
    ASSERT_EQ(entry.skipReason(), "");

    std::set<std::string> roots;
    for (const WalkRoot& root : walkList(request())) {
        roots.insert(root.path);
    }
    EXPECT_FALSE(roots.contains(home + "/Shared"));
    EXPECT_TRUE(roots.contains(home + "/A"));
    const StorageReport report = analyze(request(), progress);
    // Only own.pdf counts. The 300'000-byte file under both mounts is in neither the roots nor the
    // totals.
    EXPECT_EQ(report.totals.at(StorageBucket::documents), allocatedOf(own)) << tree.root();
}

TEST_F(StorageAnalysis, WithFullDiskAccessThereIsNoNoteAndMissingDiskFiguresGiveZero) {
    Request made = request(true);
    made.diskSpace = [] { return std::optional<model::DiskSpace>(); };
    const StorageReport report = analyze(made, progress);
    EXPECT_TRUE(report.notes.empty());
    EXPECT_TRUE(report.measuredWithFullDiskAccess);
    EXPECT_EQ(report.diskUsed, 0);

    made.diskSpace = [] { return model::DiskSpace{10, 20}; };
    // With no disk figures, or free space over the total (10 − 20), diskUsed is held at 0.
    EXPECT_EQ(analyze(made, progress).diskUsed, 0) << "never negative";
}

TEST_F(StorageAnalysis, TheMergeKeepsTheLargestGroupsAndLargeFolders) {
    Partial first;
    Partial second;
    for (int index = 0; index < 250; ++index) {
        const std::string group = "/g" + std::to_string(index);
        (index % 2 == 0 ? first : second).folders[StorageBucket::other][group] = {
            group, index + 1, {}, 1, {}};
    }
    for (int index = 0; index < 150; ++index) {
        (index < 75 ? first : second)
            .largeFolders.push_back({"/l" + std::to_string(index), index, 1, index, {}});
    }
    // One group met by both walks: sums and files merged, the files cut to 30.
    StorageReport::FolderUsage shared{"/shared", 10, {}, 40, {{"/shared/a", {5, 2}}}};
    for (int index = 0; index < 20; ++index) {
        shared.files.push_back({"/shared/f" + std::to_string(index), 1'000'000 + index});
    }
    first.folders[StorageBucket::photos]["/shared"] = shared;
    for (auto& file : shared.files) {
        file.bytes += 100;
    }
    second.folders[StorageBucket::photos]["/shared"] = shared;

    const StorageReport report = merge({first, second});
    const auto& groups = report.folders.at(StorageBucket::other);
    ASSERT_EQ(groups.size(), 200U);
    EXPECT_EQ(groups.front().bytes, 250);
    EXPECT_EQ(groups.back().bytes, 51);
    ASSERT_EQ(report.largeFolders.size(), 100U);
    EXPECT_EQ(report.largeFolders.front().path, "/l149");
    EXPECT_EQ(report.largeFolders.back().path, "/l50");

    const auto& merged = report.folders.at(StorageBucket::photos).front();
    EXPECT_EQ(merged.bytes, 20);
    EXPECT_EQ(merged.fileCount, 80);
    EXPECT_EQ(merged.subfolders.at("/shared/a"), (StorageReport::SubfolderUsage{10, 4}));
    ASSERT_EQ(merged.files.size(), 30U);
    // Bytes, file counts and subfolder sums add up (10 + 10, 40 + 40, {5, 2} twice). The 40 files
    // are cut to the 30 largest: the second walk's 20, at 1'000'100 to 1'000'119, and the first's
    // 1'000'019 down to 1'000'010.
    EXPECT_EQ(merged.files.front().bytes, 1'000'119);
    EXPECT_EQ(merged.files.back().bytes, 1'000'010);
}

TEST_F(StorageAnalysis, AStoppedRunStillReturnsWhatItCounted) {
    for (int index = 0; index < 5000; ++index) {
        tree.file("home/many/f" + std::to_string(index));
    }
    std::stop_source stop;
    stop.request_stop();
    const auto before = std::chrono::system_clock::now();
    // The stop is requested before the run. The report is still dated and holds what the walk
    // counted before its first stop check.
    const StorageReport report = analyze(request(), progress, stop.get_token());
    EXPECT_GE(report.date, before);
    const auto& groups = report.folders.at(StorageBucket::other);
    ASSERT_EQ(groups.size(), 1U);
    EXPECT_LT(groups.front().fileCount, 5000) << "the walk stopped at its first check";
    EXPECT_GT(groups.front().fileCount, 0);
}

// A folder the process has no descriptor for, even after the walk waited for one, is not
// counted: the report says its sums are short rather than show them as the whole.
TEST_F(StorageAnalysis, FoldersLeftOutForWantOfDescriptorsAreNamedInANote) {
    tree.file("home/Documents/counted", 5'000);
    tree.file("home/Documents/held/inside", 50'000);
    // A run with every descriptor free gives the baseline, with no notes.
    const StorageReport whole = analyze(request(), progress);
    ASSERT_TRUE(whole.notes.empty());

    // As the walk opens "held", every descriptor left is taken, and given back only at the end.
    std::mutex mutex;
    std::vector<platform::UniqueFd> taken;
    StorageReport report;
    {
        // When the walk reaches "held", every free descriptor is taken. The mutex matters because
        // the hook runs on the walk's threads while the body below gives the descriptors back.
        const testing::ScopedRaceHook hook([&](int, const char* name) {
            if (std::string_view(name) != "held") {
                return;
            }
            const std::lock_guard lock(mutex);
            testing::takeEveryFreeDescriptor(taken);
        });
        ASSERT_TRUE(testing::runAtOnceWithFewDescriptors(1, 16, [&](int) {
            report = analyze(request(), progress);
            const std::lock_guard lock(mutex);
            // Giving the descriptors back only after analyze returns keeps them short for the rest
            // of the walk.
            taken.clear();
        }));
    }
    // Not a matter of access: the note says what happened. A folder another thread of the walk
    // opened while every descriptor was taken is left out with "held".
    ASSERT_EQ(report.notes.size(), 1U);
    int leftOut = 1;
    // Other threads may also have failed to open folders while descriptors were short, so the
    // count in the note can be anywhere from 1 to 15. The loop finds it.
    while (leftOut < 16 && report.notes.front() != foldersLeftOutNote(leftOut)) {
        ++leftOut;
    }
    EXPECT_EQ(report.notes.front(), foldersLeftOutNote(leftOut));
    if (leftOut == 1) {
        EXPECT_EQ(report.notes.front(),
                  "1 folder was left out because too many files were open at once. Scan again.");
    }
    // The 50'000 bytes inside "held" are missing, so the report measures less than the full run.
    EXPECT_LT(report.measured(), whole.measured());
}

} // namespace
} // namespace tarvik::services::StorageAnalyzer
