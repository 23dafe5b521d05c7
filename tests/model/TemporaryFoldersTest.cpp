/*
 * Tests three queries on temporary folders against fixture trees built for each test.
 * `newestChange` walks a tree and answers the latest time in it: a file's or link's status change,
 * and a folder's modification time only where no file counts. It answers the given "now" whenever
 * it can't see the tree whole: a missing or empty path, a requested stop, an unreadable folder, or
 * more entries than the limit. `userTempFolder` and `systemRoots` resolve `TMPDIR` and the
 * configured roots to real paths. `TemporaryDirectoryVariable` must exist before a test changes
 * `TMPDIR`, so that the variable is put back afterwards.
 */
#include "model/TemporaryFolders.h"

#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

namespace tarvik::model {
namespace {

using std::chrono::system_clock;

// A fixed "now" far from every fixture time, so an answer of "now" can't be mistaken.
const system_clock::time_point kNow = system_clock::time_point(std::chrono::seconds(4'000'000'000));
// One day in seconds, used to set a modification time a day before 1970.
constexpr std::int64_t kDay = 86'400;

// Builds a time point from whole seconds, so expectations compare exactly with the times a fixture
// sets.
system_clock::time_point at(std::int64_t seconds) {
    return system_clock::time_point(std::chrono::seconds(seconds));
}

// Calls `newestChange` with `kNow` as the "can't see it whole" answer and the default entry limit;
// the default stop token is never stopped.
std::optional<system_clock::time_point> newest(const std::string& path, std::stop_token stop = {}) {
    return TemporaryFolders::newestChange(path, std::move(stop), kNow);
}

// Uses `lstat`, so a link's own status-change time is read, not its target's; the zeroed `stat`
// struct gives 0 if the call fails.
std::int64_t statusChangeOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    // Only the seconds are kept, so the tests that compare against this expect `newestChange` to
    // answer whole seconds.
    return status.st_ctim.tv_sec;
}

// Resolves links so that expectations match the resolved paths `TemporaryFolders` returns; it
// gives an empty string when the path can't be resolved.
std::string realPath(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) != nullptr ? buffer : "";
}

// Sets TMPDIR for one test and puts the old value back.
class TemporaryDirectoryVariable {
public:
    // Records `TMPDIR` as it is at construction, so the object has to be made before the first
    // `setenv` of the test.
    TemporaryDirectoryVariable() {
        if (const char* old = std::getenv("TMPDIR")) {
            m_old = old;
        }
    }
    // Puts back the recorded value, or unsets `TMPDIR` when it had none, so later tests see the
    // environment unchanged.
    ~TemporaryDirectoryVariable() {
        if (m_old) {
            ::setenv("TMPDIR", m_old->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    // Not copyable, so exactly one object restores the variable.
    TemporaryDirectoryVariable(const TemporaryDirectoryVariable&) = delete;
    TemporaryDirectoryVariable& operator=(const TemporaryDirectoryVariable&) = delete;

private:
    // Empty when `TMPDIR` was unset.
    std::optional<std::string> m_old;
};

TEST(NewestChange, AnswersNowForTreesItCanNotSeeWhole) {
    testing::FixtureTree tree;
    tree.file("a/file");
    EXPECT_EQ(newest(tree.path("missing")), kNow);
    // An empty path also counts as a tree it can't see.
    EXPECT_EQ(newest(""), kNow);

    // The stop is requested before the walk starts, so no answer from the tree can be given.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(newest(tree.path("a"), stopped.get_token()), kNow);
}

TEST(NewestChange, EmptyFolderAnswersItsOwnModificationTime) {
    testing::FixtureTree tree;
    tree.folder("empty");
    tree.setModified("empty", 1'000'000'000);
    EXPECT_EQ(newest(tree.path("empty")), at(1'000'000'000));
}

TEST(NewestChange, FilesCountTheirStatusChangeAndFoldersOnlyWithoutFiles) {
    testing::FixtureTree tree;
    tree.file("tree/sub/old");
    tree.setModified("tree/sub/old", 1'000'000'000);
    tree.setModified("tree/sub", 1'500'000'000);
    tree.setModified("tree", 1'400'000'000);
    // The file's status changed when it was made (ctime can't be set back), so that counts,
    // not its old modification time, nor the folders' times.
    EXPECT_EQ(newest(tree.path("tree")), at(statusChangeOf(tree.path("tree/sub/old"))));

    // With no files, the newest folder counts, the root included: b at 1,300,000,000 beats the
    // root at 1,100,000,000, and raising the root to 1,350,000,000 makes the root the answer.
    tree.folder("folders/a");
    tree.folder("folders/b");
    tree.setModified("folders/a", 1'200'000'000);
    tree.setModified("folders/b", 1'300'000'000);
    tree.setModified("folders", 1'100'000'000);
    EXPECT_EQ(newest(tree.path("folders")), at(1'300'000'000));
    tree.setModified("folders", 1'350'000'000);
    EXPECT_EQ(newest(tree.path("folders")), at(1'350'000'000));
}

TEST(NewestChange, LinksCountAsThemselves) {
    testing::FixtureTree tree;
    tree.folder("t");
    tree.symlink("/nonexistent/target", "t/dangling");
    // The link's target doesn't exist, so following it would fail; the answer being the link's own
    // ctime shows that links are not followed.
    EXPECT_EQ(newest(tree.path("t")), at(statusChangeOf(tree.path("t/dangling"))));
}

TEST(NewestChange, OnlyTimesBefore1970AnswerNothing) {
    testing::FixtureTree tree;
    tree.folder("old");
    tree.setModified("old", -kDay);
    // Nothing usable is different from unreadable: the answer is `nullopt`, not `kNow`.
    EXPECT_EQ(newest(tree.path("old")), std::nullopt);
}

TEST(NewestChange, TimesPastTheClockRangeSaturate) {
    testing::FixtureTree tree;
    tree.folder("future");
    tree.setModified("future", 32'503'680'000); // year 3000
    const auto answer = newest(tree.path("future"));
    ASSERT_TRUE(answer.has_value());
    // A wrapped time would land far below 9,000,000,000 seconds; staying above it shows the value
    // is held at the top of the range.
    EXPECT_GT(*answer, at(9'000'000'000));
}

TEST(NewestChange, AnUnreadableFolderAnywhereAnswersNow) {
    testing::FixtureTree tree;
    tree.file("t/readable/file");
    tree.folder("t/deep/locked");
    tree.makeUnreadable("t/deep/locked");
    const std::string root = tree.path("t");
    // Run unprivileged so that the locked folder really can't be read. The answer comes back as
    // text, with "none" for `nullopt`, and is compared as a string.
    TARVIK_RUN_UNPRIVILEGED(answer, [&] {
        const auto result = newest(root);
        return result ? std::to_string(result->time_since_epoch().count()) : std::string("none");
    }());
    EXPECT_EQ(answer, std::to_string(kNow.time_since_epoch().count()));
}

TEST(NewestChange, WalksAtMost200000Entries) {
    static_assert(TemporaryFolders::kEntryLimit == 200'000);
    // The cap's rule on a small tree: the root and limit - 1 files, limit entries (post-order
    // visits don't count), are seen whole; one more entry is too many.
    constexpr std::int64_t kLimit = 64;
    testing::FixtureTree tree;
    const std::string folder = tree.folder("many");
    for (std::int64_t index = 0; index < kLimit - 1; ++index) {
        tree.file("many/" + std::to_string(index));
    }
    // The fourth argument replaces the entry limit. 64 entries (the root and 63 files) are exactly
    // the limit, so the tree is seen whole and the answer is a real time.
    const auto answer = TemporaryFolders::newestChange(folder, {}, kNow, kLimit);
    ASSERT_TRUE(answer.has_value());
    EXPECT_NE(*answer, kNow);

    tree.file("many/one-more");
    // The 65th entry goes over the limit, so the answer falls back to `kNow`.
    EXPECT_EQ(TemporaryFolders::newestChange(folder, {}, kNow, kLimit), kNow);
}

TEST(TemporaryFolders, UserTempFolderIsTheResolvedTmpdir) {
    testing::FixtureTree tree;
    tree.folder("real/tmp");
    tree.symlink("real/tmp", "linked");
    TemporaryDirectoryVariable restore;

    ::setenv("TMPDIR", (tree.path("linked") + "/").c_str(), 1);
    // The trailing slash and the link are both resolved away.
    EXPECT_EQ(TemporaryFolders::userTempFolder(), realPath(tree.path("real/tmp")));
    ::setenv("TMPDIR", tree.path("missing").c_str(), 1);
    // A missing folder, a relative path and an unset variable each answer `nullopt`.
    EXPECT_EQ(TemporaryFolders::userTempFolder(), std::nullopt);
    ::setenv("TMPDIR", "relative", 1);
    EXPECT_EQ(TemporaryFolders::userTempFolder(), std::nullopt);
    ::unsetenv("TMPDIR");
    EXPECT_EQ(TemporaryFolders::userTempFolder(), std::nullopt);
}

TEST(TemporaryFolders, SystemRootsAreResolvedInOrderWithoutDuplicates) {
    testing::FixtureTree tree;
    const std::string system = realPath(tree.folder("system"));
    const std::string other = realPath(tree.folder("other"));
    const std::string user = realPath(tree.folder("user"));
    tree.symlink("system", "system-link");
    platform::SystemPaths paths;
    // The link and the plain path name the same folder once resolved, and "missing" can't be
    // resolved; the result keeps first-seen order.
    paths.set(platform::SystemPaths::kTemporaryRoots,
              {tree.path("system-link"), tree.path("missing"), tree.path("system"), other});
    TemporaryDirectoryVariable restore;

    ::setenv("TMPDIR", user.c_str(), 1);
    // A resolvable `TMPDIR` that isn't already a root is added last.
    EXPECT_EQ(TemporaryFolders::systemRoots(paths),
              (std::vector<std::string>{system, other, user}));
    ::setenv("TMPDIR", system.c_str(), 1);
    // A `TMPDIR` equal to a configured root is not added twice.
    EXPECT_EQ(TemporaryFolders::systemRoots(paths), (std::vector<std::string>{system, other}));
    ::setenv("TMPDIR", tree.path("gone").c_str(), 1);
    // A `TMPDIR` that can't be resolved is dropped.
    EXPECT_EQ(TemporaryFolders::systemRoots(paths), (std::vector<std::string>{system, other}));

    // The standard paths for a home folder put the resolved /tmp first.
    EXPECT_EQ(TemporaryFolders::systemRoots(platform::SystemPaths::standard("/home/x"))[0],
              realPath("/tmp"));
}

} // namespace
} // namespace tarvik::model
