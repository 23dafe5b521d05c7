/*
 * Tests the storage walker on its own: how folders and files are given a bucket, how deep a group
 * sits below the home folder, and what one walk of a FixtureTree puts in its Partial. That Partial
 * holds totals per bucket, group usages with their listed large files and subfolder sums, hard
 * links counted once, large folders and the effect of folders that can't be read. Byte figures are
 * compared with allocatedOf, so the expectations follow the file system's block allocation rather
 * than the lengths written.
 */
#include "services/StorageWalker.h"

#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <sys/stat.h>

namespace tarvik::services::StorageAnalyzer {
namespace {

using testing::FixtureTree;
using Files = std::vector<StorageReport::FileUsage>;
using LargeFolders = std::vector<StorageReport::LargeFolder>;

std::int64_t allocatedOf(const std::string& path) {
    // Zero-initialized, so a failed lstat records its path and the function returns 0. lstat
    // measures a symlink itself, not its target.
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    // st_blocks is counted in 512-byte units, which gives the allocated bytes the walk's totals
    // are compared with.
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// A file of about 100,000 bytes: small, and 1,000 of them reach a large folder's 100,000,000.
constexpr std::int64_t kSmallFile = 100'000;

struct ForcedCase {
    const char* path;
    // nullopt means the folder forces no bucket, so its files are classified one by one.
    std::optional<StorageBucket> expected;
};

TEST(StorageWalker, FoldersTakeTheirBucketByNameOrPlace) {
    model::ScanProgress progress;
    const Walker walker("/Users/u", progress);
    // The cases show the matching rules: ".APP" matches regardless of case, but "Node_modules" and
    // "Library/caches" don't match; ".Trash" and ".gradle" count only directly in the home folder;
    // Containers folders are judged by their bundle identifier.
    const std::vector<ForcedCase> cases = {
        {"/Users/u/Desktop/Tool.APP", StorageBucket::apps},
        {"/Users/u/Pictures/Photos Library.photoslibrary", StorageBucket::photos},
        {"/Users/u/Movies/TV.tvlibrary", StorageBucket::music},
        {"/Users/u/Movies/Edit.fcpbundle", StorageBucket::videos},
        {"/Users/u/disk.sparsebundle", StorageBucket::archives},
        {"/Users/u/Projects/app/node_modules", StorageBucket::developer},
        {"/Users/u/Projects/app/Node_modules", std::nullopt},
        {"/Users/u/.Trash", StorageBucket::trash},
        {"/Users/u/Documents/.Trash", std::nullopt},
        {"/Users/u/.gradle", StorageBucket::developer},
        {"/Users/u/Projects/.npm", std::nullopt},
        {"/Users/u/Library/Mail", StorageBucket::mail},
        {"/Users/u/Library/Messages", StorageBucket::mail},
        {"/Users/u/Library/Android", StorageBucket::developer},
        {"/Users/u/Library/Saved Application State", StorageBucket::appData},
        {"/Users/u/Library/caches", std::nullopt},
        {"/Users/u/Library/Fonts", std::nullopt},
        {"/Users/u/Library/Application Support/MobileSync", StorageBucket::deviceBackups},
        {"/Users/u/Library/Containers/com.docker.docker", StorageBucket::developer},
        {"/Users/u/Library/Containers/com.apple.mail", StorageBucket::mail},
        {"/Users/u/Library/Containers/com.apple.notes", std::nullopt},
    };
    for (const ForcedCase& c : cases) {
        const std::string path = c.path;
        // Split at the last '/'; each path here has one, so parent and name are never empty.
        const std::string parent = path.substr(0, path.rfind('/'));
        const std::string name = path.substr(path.rfind('/') + 1);
        EXPECT_EQ(walker.forcedBucket(path, name, parent), c.expected) << path;
    }
}

TEST(StorageWalker, FilesTakeTheirBucketByTheirLastExtension) {
    // Only the last extension counts and case is ignored: "photo.jpg.part" is other and
    // "song.Flac" is music. A name that is only an extension still matches, while an empty
    // extension or none gives other.
    const std::vector<std::pair<const char*, StorageBucket>> cases = {
        {"IMG.JPG", StorageBucket::photos},     {"archive.tar.gz", StorageBucket::archives},
        {"clip.prores", StorageBucket::videos}, {"song.Flac", StorageBucket::music},
        {"talk.key", StorageBucket::documents}, {"Makefile", StorageBucket::other},
        {"trailing.", StorageBucket::other},    {"photo.jpg.part", StorageBucket::other},
        {".png", StorageBucket::photos},        {"x.sparseimage", StorageBucket::archives},
    };
    for (const auto& [name, bucket] : cases) {
        EXPECT_EQ(Walker::bucketForFileNamed(name), bucket) << name;
    }
}

TEST(StorageWalker, GroupsAreAtMostThreeLevelsBelowTheHomeFolder) {
    model::ScanProgress progress;
    const Walker walker("/Users/u", progress);
    // At most three components are kept below the home folder, so the May folder and the file
    // inside it fold into 2024.
    EXPECT_EQ(walker.groupFolder("/Users/u/Documents/Work/2024/May/report.pdf"),
              "/Users/u/Documents/Work/2024");
    EXPECT_EQ(walker.groupFolder("/Users/u/Documents"), "/Users/u/Documents");
    // Repeated slashes are collapsed before counting levels.
    EXPECT_EQ(walker.groupFolder("/Users/u//a//b"), "/Users/u/a/b");
    // "/Users/uu" only shares the home folder's text as a prefix, so it isn't below it and stays
    // whole, like the path outside the home folder.
    EXPECT_EQ(walker.groupFolder("/Users/uu/a/b/c/d"), "/Users/uu/a/b/c/d");
    EXPECT_EQ(walker.groupFolder("/Applications/X.app/Contents"), "/Applications/X.app/Contents");
}

class StorageWalk : public ::testing::Test {
protected:
    // Each test gets a fresh tree with a "home" folder; every call reuses the fixture's progress,
    // so entry counts add up across walks in one test.
    Partial walk(const std::string& relative, std::optional<StorageBucket> forced = {}) {
        const Walker walker(home, progress);
        return walker.walk(tree.path(relative), forced);
    }
    std::string homePath(const std::string& relative) const { return home + "/" + relative; }

    FixtureTree tree;
    std::string home = tree.folder("home");
    model::ScanProgress progress;
};

TEST_F(StorageWalk, AFolderWithoutABucketClassifiesItsFilesAndGroupsThemBelowTheHome) {
    const auto report = tree.file("home/Documents/Work/2024/May/report.pdf", 1'500'000);
    const auto note = tree.file("home/Documents/Work/2024/May/notes", 10);
    const auto top = tree.file("home/Documents/top.pdf", 10);
    const auto modules = tree.file("home/Documents/app/node_modules/lib/index.js", 10);

    // report.pdf and top.pdf go to documents, notes (no extension) goes to other, and index.js
    // goes to developer because node_modules forces its bucket.
    const Partial partial = walk("home/Documents");
    const std::int64_t documents = allocatedOf(report) + allocatedOf(top);
    EXPECT_EQ(partial.totals.at(StorageBucket::documents), documents);
    EXPECT_EQ(partial.totals.at(StorageBucket::other), allocatedOf(note));
    EXPECT_EQ(partial.totals.at(StorageBucket::developer), allocatedOf(modules));

    const auto& groups = partial.folders.at(StorageBucket::documents);
    // The group is Documents/Work/2024, three levels below home, not the May folder holding the
    // file; top.pdf forms its own Documents group.
    const auto& work = groups.at(homePath("Documents/Work/2024"));
    EXPECT_EQ(work.fileCount, 1);
    EXPECT_EQ(work.files, (Files{{report, allocatedOf(report)}}));
    EXPECT_EQ(work.subfolders.size(), 1U) << "only folders of 1,000,000 bytes or more";
    EXPECT_EQ(work.subfolders.at(homePath("Documents/Work/2024/May")).bytes, allocatedOf(report));
    EXPECT_EQ(groups.at(homePath("Documents")).bytes, allocatedOf(top));
    EXPECT_TRUE(partial.folders.at(StorageBucket::developer)
                    .contains(homePath("Documents/app/node_modules")));
    EXPECT_TRUE(partial.folders.at(StorageBucket::other)
                    .at(homePath("Documents/Work/2024"))
                    .subfolders.empty())
        << "subfolder sums are kept for five buckets only";
}

TEST_F(StorageWalk, TheLibraryAndTheTrashGiveTheirBucketToEverythingInside) {
    const auto cache = tree.file("home/Library/Caches/node_modules/x.jpg", 10);
    const auto loose = tree.file("home/Library/Fonts/Font", 10);
    const auto trashed = tree.file("home/.Trash/old.mov", 10);

    const Partial caches = walk("home/Library/Caches");
    // Exactly one total: x.jpg lies under both the Library and a node_modules folder, yet it goes
    // to appData rather than photos or developer.
    EXPECT_EQ(caches.totals,
              (decltype(caches.totals){{StorageBucket::appData, allocatedOf(cache)}}));
    EXPECT_TRUE(caches.folders.at(StorageBucket::appData).contains(homePath("Library/Caches")));

    const Partial fonts = walk("home/Library/Fonts");
    EXPECT_EQ(fonts.totals.at(StorageBucket::appData), allocatedOf(loose))
        << "an unclassified file under the Library";

    const Partial trash = walk("home/.Trash");
    EXPECT_EQ(trash.totals.at(StorageBucket::trash), allocatedOf(trashed));
    EXPECT_TRUE(trash.folders.at(StorageBucket::trash).contains(homePath(".Trash")));
}

TEST_F(StorageWalk, EachApplicationIsItsOwnGroupButNotABundleInsideOne) {
    tree.file("apps/readme.txt", 10);
    tree.file("apps/Utilities/notes.txt", 10);
    tree.file("apps/Utilities/Terminal.app/Contents/MacOS/Terminal", 10);
    tree.file("apps/Safari.app/Contents/MacOS/Safari", 10);
    tree.file("apps/Safari.app/Contents/PlugIns/Inner.app/Contents/x", 10);

    const Partial partial = walk("apps", StorageBucket::apps);
    ASSERT_EQ(partial.totals.size(), 1U);
    std::vector<std::pair<std::string, std::int64_t>> groups;
    for (const auto& [path, usage] : partial.folders.at(StorageBucket::apps)) {
        groups.emplace_back(path, usage.fileCount);
    }
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<std::pair<std::string, std::int64_t>>{
                          {tree.path("apps"), 2},
                          {tree.path("apps/Safari.app"), 2},
                          {tree.path("apps/Utilities/Terminal.app"), 1}}));
    EXPECT_TRUE(partial.largeFolders.empty());
}

TEST_F(StorageWalk, ASingleFileIsItsOwnGroupAndALinkRootGivesNothing) {
    const auto image = tree.file("home/disk.iso", 2'000'000);
    // A file given as the root is its own group, keyed by the file's path.
    const Partial byName = walk("home/disk.iso");
    EXPECT_EQ(byName.totals.at(StorageBucket::archives), allocatedOf(image));
    EXPECT_EQ(byName.folders.at(StorageBucket::archives).at(image).files,
              (Files{{image, allocatedOf(image)}}));

    // A forced bucket overrides the archives bucket the extension would give.
    const Partial forced = walk("home/disk.iso", StorageBucket::trash);
    EXPECT_EQ(forced.totals.at(StorageBucket::trash), allocatedOf(image));

    tree.symlink(tree.path("home"), "link");
    // A symlink given as the root is not followed, and a missing path gives an empty result.
    const Partial link = walk("link");
    EXPECT_TRUE(link.totals.empty());
    EXPECT_TRUE(link.folders.empty());
    EXPECT_TRUE(walk("missing").totals.empty());
}

TEST_F(StorageWalk, AGroupListsItsThirtyLargestFilesOfAMillionBytesOrMore) {
    // Allocated sizes are whole blocks: 999,424 is small, 1,003,520 is not.
    const auto small = tree.file("home/Media/small.mov", 999'424);
    ASSERT_LT(allocatedOf(small), 1'000'000);
    Files expected;
    // Sizes step by one 4096-byte block so every clip has a different allocation; the 30 largest
    // are clip40 to clip69, clip69 being 1,000,000 + 69 × 4,096 = 1,282,624 bytes written.
    for (int index = 0; index < 70; ++index) {
        const auto path =
            tree.file("home/Media/clip" + std::to_string(index) + ".mov", 1'000'000 + 4096 * index);
        expected.push_back({path, allocatedOf(path)});
    }
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
    expected.resize(30);

    const Partial partial = walk("home/Media");
    const auto& usage = partial.folders.at(StorageBucket::videos).at(homePath("Media"));
    // 71 counts small.mov, which stays unlisted because it is under a million bytes.
    EXPECT_EQ(usage.fileCount, 71);
    EXPECT_EQ(usage.files, expected);
}

TEST_F(StorageWalk, HardLinksInOneWalkCountOnce) {
    const auto file = tree.file("home/Docs/a.pdf", 50'000);
    tree.hardLink("home/Docs/a.pdf", "home/Docs/b.pdf");
    tree.hardLink("home/Docs/a.pdf", "home/Docs/sub/c.pdf");
    const Partial partial = walk("home/Docs");
    // Three names share one inode, so the documents total is one file's allocation and links holds
    // a single entry with its bucket and bytes.
    EXPECT_EQ(partial.totals.at(StorageBucket::documents), allocatedOf(file));
    ASSERT_EQ(partial.links.size(), 1U);
    EXPECT_EQ(partial.links.begin()->second,
              (LinkedFile{StorageBucket::documents, allocatedOf(file)}));
}

// Writes count files of kSmallFile bytes named f0, f1, … into folder.
void smallFiles(FixtureTree& tree, const std::string& folder, int count) {
    for (int index = 0; index < count; ++index) {
        tree.file(folder + "/f" + std::to_string(index), kSmallFile);
    }
}

TEST_F(StorageWalk, LargeFoldersAreJudgedOnTheSmallFilesNoInnerOneClaimed) {
    // P holds 1,000 files of its own, L 1,000, S 999, and the photos library 1,000 inside its
    // "inner" folder.
    smallFiles(tree, "home/P", 1000);
    smallFiles(tree, "home/P/L", 1000);
    smallFiles(tree, "home/P/S", 999);
    smallFiles(tree, "home/P/Lib.photoslibrary/inner", 1000);
    const std::int64_t each = allocatedOf(tree.path("home/P/f0"));
    ASSERT_GE(each * 1000, 100'000'000);

    const Partial partial = walk("home/P");
    // S is not recorded. The library is recorded at the bundle, not at "inner", with photos as its
    // kind. P counts 1,000 + 1,000 + 999 + 1,000 = 3,999 files, including those of the recorded L
    // and library.
    const LargeFolders expected = {
        {homePath("P/L"), 1000 * each, 1000, 1000 * each, std::nullopt},
        {homePath("P/Lib.photoslibrary"), 1000 * each, 1000, 1000 * each, StorageBucket::photos},
        {homePath("P"), 3999 * each, 3999, 3999 * each, std::nullopt},
    };
    LargeFolders found = partial.largeFolders;
    // Siblings finish in the order the file system lists them; the outer folder always last.
    ASSERT_EQ(found.size(), 3U);
    EXPECT_EQ(found.back(), expected.back());
    std::sort(found.begin(), found.end() - 1,
              [](const auto& a, const auto& b) { return a.path < b.path; });
    EXPECT_EQ(found, expected);
}

// The walk on one thread shows an unreadable folder twice: as a folder, then as unreadable.
TEST_F(StorageWalk, UnreadableFoldersLeaveTheLargeFolderRecordsAlone) {
    smallFiles(tree, "home/P", 1000);
    for (const char* name : {"U1", "U2", "U3", "U4"}) {
        tree.file(std::string("home/P/") + name + "/hidden", 10);
        tree.makeUnreadable(std::string("home/P/") + name);
    }
    smallFiles(tree, "home/Q/R", 1000);
    const std::int64_t each = allocatedOf(tree.path("home/P/f0"));
    const std::string homeFolder = home;

    // The walk runs in the unprivileged context so the four folders really can't be read; its
    // result comes back as text, one large folder per line and then the other total.
    TARVIK_RUN_UNPRIVILEGED(found, ([&] {
                                model::ScanProgress own;
                                const Partial partial =
                                    Walker(homeFolder, own).walk(homeFolder, std::nullopt);
                                std::ostringstream out;
                                for (const auto& folder : partial.largeFolders) {
                                    out << folder.path << ' ' << folder.bytes << ' '
                                        << folder.fileCount << ' ' << folder.smallBytes << '\n';
                                }
                                out << "total " << partial.totals.at(StorageBucket::other) << '\n';
                                return out.str();
                            }()));
    // Only P and Q/R are expected, each with its own 1,000 files. The hidden files inside U1 to U4
    // count nowhere.
    std::vector<std::string> lines = {homePath("P") + " " + std::to_string(1000 * each) + " 1000 " +
                                          std::to_string(1000 * each),
                                      homePath("Q/R") + " " + std::to_string(1000 * each) +
                                          " 1000 " + std::to_string(1000 * each)};
    std::istringstream in(found);
    std::vector<std::string> got;
    for (std::string line; std::getline(in, line);) {
        got.push_back(line);
    }
    ASSERT_FALSE(got.empty());
    // The other total is 2,000 files because the f-files have no extension; it is popped before
    // sorting, since the order of the large folders follows the listing order.
    EXPECT_EQ(got.back(), "total " + std::to_string(2000 * each));
    got.pop_back();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, lines);
}

} // namespace
} // namespace tarvik::services::StorageAnalyzer
