/*
 * Checks FileFacts against real files in a fixture tree. creationTime gives a time only when statx
 * reports a birth time. mayShareBlocks says yes only for files that a FICLONE made share extents.
 * Each test first probes the file system and skips when it keeps no birth times or can't clone, so
 * the expectations hold wherever the suite runs.
 */
#include "platform/FileFacts.h"

#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform {
namespace {

using testing::FixtureTree;

// Asks statx for the birth time without following a final link. A call can succeed while its
// returned mask lacks STATX_BTIME; that means the file system kept none, which is the case where
// creationTime must answer nothing.
bool fileSystemRecordsBirthTimes(const std::string& path) {
    struct statx facts {};
    return ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &facts) == 0 &&
           (facts.stx_mask & STATX_BTIME) != 0;
}

TEST(FileFacts, CreationTimeIsTheBirthTimeWhenTheFileSystemRecordsOne) {
    FixtureTree tree;
    const FileFacts facts;
    const std::string file = tree.file("new");
    // A missing path never has a creation time, so this is checked before any skip.
    EXPECT_FALSE(facts.creationTime(tree.path("missing")));
    if (!fileSystemRecordsBirthTimes(file)) {
        // With no birth time kept, the answer is still expected to be empty, not some other
        // timestamp.
        EXPECT_FALSE(facts.creationTime(file));
        GTEST_SKIP() << "this file system records no birth times";
    }
    const auto created = facts.creationTime(file);
    ASSERT_TRUE(created);
    // The file was just made, so its birth time lies within a minute of now; abs allows a clock on
    // either side.
    EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *created),
              std::chrono::minutes(1));
    // Changing the modification time leaves the birth time alone.
    tree.setModified("new", 1'000'000'000);
    EXPECT_EQ(facts.creationTime(file), created);
}

TEST(FileFacts, AnOrdinaryFileOrAnythingElseSharesNoBlocks) {
    FixtureTree tree;
    const FileFacts facts;
    // Many separate extents, so the answer takes more than one request.
    const std::string fragmented = tree.file("fragmented");
    // Writes 200 blocks of 4096 bytes at offsets i*3*4096 (0, 12288, 24576, ...), leaving a
    // two-block hole after each, so the blocks can't merge into one extent. fsync is called before
    // the extents are asked for.
    const int fd = ::open(fragmented.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(::pwrite(fd, block.data(), block.size(), static_cast<off_t>(i) * 3 * 4096),
                  static_cast<ssize_t>(block.size()));
    }
    ::fsync(fd);
    ::close(fd);

    // Every entry must answer no: uncloned files of three sizes, a folder, a fifo, a link to the
    // fragmented file, and a path that doesn't exist.
    for (const std::string& path :
         {fragmented, tree.file("small", 10'000), tree.file("empty"), tree.folder("folder"),
          tree.fifo("pipe"), tree.symlink(fragmented, "link"), tree.path("missing")}) {
        EXPECT_FALSE(facts.mayShareBlocks(path)) << path;
    }
}

TEST(FileFacts, AFileClonedByTheFileSystemMayShareBlocks) {
    FixtureTree tree;
    const std::string original = tree.file("original", 1'000'000);
    const int source = ::open(original.c_str(), O_RDONLY | O_CLOEXEC);
    const int target = ::open(tree.path("clone").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(source, 0);
    ASSERT_GE(target, 0);
    // FICLONE makes target share the source's blocks. Both descriptors are closed before a skip,
    // so none leak when cloning fails.
    const bool cloned = ::ioctl(target, FICLONE, source) == 0;
    ::close(source);
    ::close(target);
    if (!cloned) {
        GTEST_SKIP() << "this file system can't clone files";
    }
    const FileFacts facts;
    EXPECT_TRUE(facts.mayShareBlocks(tree.path("clone")));
    // Sharing runs both ways, so the clone's source answers yes as well.
    EXPECT_TRUE(facts.mayShareBlocks(original));
}

} // namespace
} // namespace tarvik::platform
