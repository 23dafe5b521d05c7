/*
 * Tests FileTarget's two constructors and its equality and hashing. FileTarget::identity records
 * only the path, device and inode, while FileTarget::watching also attaches a ContentStamp for
 * files and links, or a FolderFingerprint for folders. A folder walk that is stopped or that meets
 * an unreadable part yields no target at all. The last two tests check that equality and std::hash
 * agree, so that targets that differ only in status-change stamps collapse into one set entry and
 * targets that differ in any other field stay apart.
 */
#include "model/FileTarget.h"

#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include <sys/stat.h>

namespace tarvik::model {
namespace {

using testing::FixtureTree;

// Reads the entry's own status without following a link, so a link's inode and times are the
// link's rather than its target's; a failed call is reported but still returns the zeroed struct.
struct stat lstatOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// A missing path gives an empty optional from both constructors rather than a target with zero
// fields.
TEST(FileTarget, NothingForAPathThatCantBeExamined) {
    FixtureTree tree;
    EXPECT_FALSE(FileTarget::identity(tree.path("missing")));
    EXPECT_FALSE(FileTarget::watching(tree.path("missing")));
}

// identity must leave every watch field empty, so only path, device and inode tell such a target
// apart.
TEST(FileTarget, IdentityHoldsDeviceAndInodeOnly) {
    FixtureTree tree;
    const std::string file = tree.file("data", 100);
    const auto target = FileTarget::identity(file);
    ASSERT_TRUE(target);
    const struct stat status = lstatOf(file);
    EXPECT_EQ(target->path, file);
    EXPECT_EQ(target->device, platform::DeviceID(status.st_dev));
    EXPECT_EQ(target->inode, status.st_ino);
    EXPECT_FALSE(target->content);
    EXPECT_FALSE(target->tree);
    EXPECT_FALSE(target->quietForADay);
    EXPECT_FALSE(target->projectQuietForADay);
    EXPECT_FALSE(target->gitLockFile);
    EXPECT_TRUE(target->usedWhileRunning.empty());
}

TEST(FileTarget, FileStampHasSizeAndNanosecondModification) {
    FixtureTree tree;
    const std::string file = tree.file("data", 1'234);
    // The modification time is set to 1'700'000'000 s and 5 ns, which the stamp folds into
    // nanoseconds as 1'700'000'000 × 10^9 + 5.
    tree.setModified("data", 1'700'000'000, 5);
    const auto target = FileTarget::watching(file);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->content, (ContentStamp{1'234, 1'700'000'000'000'000'005}));
    EXPECT_FALSE(target->tree);
}

TEST(FileTarget, FarFutureModificationSaturates) {
    FixtureTree tree;
    const std::string file = tree.file("future", 1);
    tree.setModified("future", 15'000'000'000); // the year 2445
    // Seconds above int64 max / 10^9 (about 9.22 × 10^9) overflow when multiplied by 10^9; if the
    // file system stored no more than that, there is nothing to saturate and the test is skipped.
    if (lstatOf(file).st_mtim.tv_sec <= std::numeric_limits<std::int64_t>::max() / 1'000'000'000) {
        GTEST_SKIP() << "this file system can't store times after the year 2262";
    }
    const auto target = FileTarget::watching(file);
    ASSERT_TRUE(target);
    // 15 × 10^9 s times 10^9 cannot fit in int64, so the stamp is clamped to the largest value.
    EXPECT_EQ(target->content->modified, std::numeric_limits<std::int64_t>::max());
}

TEST(FileTarget, LinkToAFolderGetsItsOwnStampNeverAFingerprint) {
    FixtureTree tree;
    tree.file("folder/big", 100'000);
    const std::string link = tree.symlink(tree.path("folder"), "link");
    tree.setModified("link", 1'650'000'000, 42);
    // watching looks at the link itself: it gets a ContentStamp whose size is the length of the
    // link's target text and whose time is the link's own, 1'650'000'000 s plus 42 ns, and the
    // 100'000-byte file behind it is never counted.
    const auto target = FileTarget::watching(link);
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->tree);
    EXPECT_EQ(target->content, (ContentStamp{static_cast<std::int64_t>(tree.path("folder").size()),
                                             1'650'000'000'000'000'042}));
    EXPECT_EQ(target->inode, lstatOf(link).st_ino);
}

TEST(FileTarget, EmptyFolderGetsAnAllZeroFingerprint) {
    FixtureTree tree;
    // An empty folder still gets a tree fingerprint, which must compare identical to a default
    // Fingerprint, so its presence rather than its value marks a folder.
    const auto target = FileTarget::watching(tree.folder("empty"));
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->content);
    ASSERT_TRUE(target->tree);
    EXPECT_TRUE(target->tree->isIdenticalTo(FolderFingerprint::Fingerprint{}));
}

TEST(FileTarget, FolderWithAnUnreadableSubfolderGivesNothing) {
    FixtureTree tree;
    tree.file("folder/fine", 10);
    tree.file("folder/locked/secret", 10);
    tree.makeUnreadable("folder/locked");
    // The check's outcome is turned into text because TARVIK_RUN_UNPRIVILEGED hands its result
    // back as a string in made.
    TARVIK_RUN_UNPRIVILEGED(made, FileTarget::watching(tree.path("folder")) ? "made" : "none");
    EXPECT_EQ(made, "none");
}

TEST(FileTarget, StoppedScanMakesNoFolderTarget) {
    FixtureTree tree;
    tree.file("folder/fine", 10);
    std::stop_source source;
    source.request_stop();
    // With the stop already requested, the folder walk cannot finish, so no target is made.
    EXPECT_FALSE(FileTarget::watching(tree.path("folder"), source.get_token()));
    // The same stopped token leaves a plain file's target intact, because only the folder walk
    // looks at the stop.
    EXPECT_TRUE(FileTarget::watching(tree.path("folder/fine"), source.get_token()));
}

// Only statusStamps differs between a and b, and it must count in neither equality nor the hash,
// so the set keeps one element.
TEST(FileTarget, StatusStampsAloneDontMakeTargetsDiffer) {
    FileTarget a;
    a.path = "/home/u/x";
    a.device = platform::DeviceID(3);
    a.inode = 7;
    a.tree = FolderFingerprint::Fingerprint{
        .files = 2, .bytes = 9, .layout = 11, .stamps = 12, .statusStamps = 13};
    FileTarget b = a;
    b.tree->statusStamps = 99;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<FileTarget>{}(a), std::hash<FileTarget>{}(b));
    EXPECT_EQ((std::unordered_set<FileTarget>{a, b}.size()), 1U);
}

// Each of the ten variants changes exactly one field of base. Every variant must compare unequal
// and hash differently, so the set grows to base plus ten, which is 11.
TEST(FileTarget, EveryOtherFieldTellsTargetsApart) {
    FileTarget base;
    base.path = "/home/u/x";
    base.device = platform::DeviceID(3);
    base.inode = 7;
    base.content = ContentStamp{10, 20};
    std::vector<FileTarget> variants(10, base);
    variants[0].path = "/home/u/y";
    variants[1].device = platform::DeviceID(4);
    // Another file system whose number agrees in its low 32 bits.
    variants[9].device = platform::DeviceID(3 + (std::uint64_t{1} << 32));
    variants[2].inode = 8;
    variants[3].content->modified = 21;
    variants[4].content.reset();
    variants[4].tree = FolderFingerprint::Fingerprint{};
    variants[5].quietForADay = true;
    variants[6].projectQuietForADay = true;
    variants[7].gitLockFile = "/home/u/.git/worktrees/x/locked";
    variants[8].usedWhileRunning = {"com.example.app"};
    std::unordered_set<FileTarget> set{base};
    const std::size_t baseHash = std::hash<FileTarget>{}(base);
    for (const FileTarget& variant : variants) {
        EXPECT_NE(variant, base);
        EXPECT_NE(std::hash<FileTarget>{}(variant), baseHash);
        set.insert(variant);
    }
    EXPECT_EQ(set.size(), 11U);
}

} // namespace
} // namespace tarvik::model
