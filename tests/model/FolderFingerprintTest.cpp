/*
 * Tests FolderFingerprint::fingerprint, which walks a folder into counts of files, bytes and
 * unreadable entries, the latest modification time, and three hashes. The tests show their roles:
 * layout follows names and structure, stamps also follows each entry's identity and times, and
 * statusStamps follows status-change times. operator== and hashValue ignore statusStamps, while
 * isIdenticalTo compares every field. buildSample gives each test the same small tree with fixed
 * old times, and the tests then change one thing and check which fields move.
 */
#include "model/FolderFingerprint.h"

#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace tarvik::model::FolderFingerprint {

// Readable failure messages.
void PrintTo(const Fingerprint& f, std::ostream* out) {
    *out << "{files=" << f.files << " bytes=" << f.bytes << " unreadable=" << f.unreadable
         << " latestChange=" << f.latestChange << " layout=" << f.layout << " stamps=" << f.stamps
         << " statusStamps=" << f.statusStamps << "}";
}

namespace {

using testing::FixtureTree;

// The fixed modification time in seconds that buildSample gives every entry; with the 250 ns it
// sets, latestChange becomes kOld × 10^9 + 250.
constexpr std::int64_t kOld = 1'600'000'000;

// Status-change times come from a coarse clock: let it move on before a change that must show.
void letTheClockTick() {
    // Thirty milliseconds, so that a later status change gets a time that differs from the one
    // recorded before.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

// A small project-like tree with every file at a fixed old time.
void buildSample(FixtureTree& tree, const std::string& base) {
    tree.fileWithContent(base + "/README", "hello");
    tree.fileWithContent(base + "/src/main.c", "int main() { return 0; }");
    tree.fileWithContent(base + "/src/lib/util.c", "void f(void) {}");
    // A relative link whose target text "src/main.c" is 10 bytes long, and those bytes are counted
    // as the link's size.
    tree.symlink("src/main.c", base + "/link");
    // The link's time is set too, so that no entry carries the current time and latestChange stays
    // predictable.
    for (const char* file : {"/README", "/src/main.c", "/src/lib/util.c", "/link"}) {
        tree.setModified(base + file, kOld, 250);
    }
}

// A folder with no entries must leave every field at zero, including all three hashes.
TEST(FolderFingerprint, EmptyFolderIsAllZeros) {
    FixtureTree tree;
    tree.folder("empty");
    EXPECT_TRUE(fingerprint(tree.path("empty")).isIdenticalTo(Fingerprint{}));
}

// A path that cannot be examined counts as exactly one unreadable entry, with every other field at
// zero.
TEST(FolderFingerprint, MissingPathIsOneUnreadableEntry) {
    FixtureTree tree;
    EXPECT_TRUE(fingerprint(tree.path("missing")).isIdenticalTo(Fingerprint{.unreadable = 1}));
}

TEST(FolderFingerprint, CountsFilesAndLinksWithTheirOwnSizes) {
    FixtureTree tree;
    buildSample(tree, "s");
    tree.file("s/big/content", 3'000'000);
    tree.symlink(tree.path("s/big"), "s/to-big"); // a link to a folder is never walked
    tree.fifo("s/pipe");                          // neither a file nor a link: not counted
    const Fingerprint result = fingerprint(tree.path("s"));
    // Six entries: README, main.c, util.c, link, big/content and to-big; the FIFO is left out and
    // the folders themselves are not counted.
    EXPECT_EQ(result.files, 6);
    // 5 + 24 + 15 bytes of content, 3,000,000 bytes, and the two links' target texts.
    EXPECT_EQ(result.bytes, 5 + 24 + 15 + 3'000'000 +
                                static_cast<std::int64_t>(std::string("src/main.c").size() +
                                                          tree.path("s/big").size()));
    EXPECT_EQ(result.unreadable, 0);
}

TEST(FolderFingerprint, TwoWalksOfAnUnchangedFolderAreIdentical) {
    FixtureTree tree;
    buildSample(tree, "s");
    const Fingerprint first = fingerprint(tree.path("s"));
    EXPECT_TRUE(first.isIdenticalTo(fingerprint(tree.path("s"))));
    // 1'600'000'000 × 10^9 + 250 ns, the same time buildSample gave every entry.
    EXPECT_EQ(first.latestChange, kOld * 1'000'000'000 + 250);
    EXPECT_NE(first.layout, 0);
    EXPECT_NE(first.stamps, 0);
    EXPECT_NE(first.statusStamps, 0);
}

// Finder names such as .DS_Store and the ._ prefix are skipped for files and links at any depth,
// so the fingerprint stays identical.
TEST(FolderFingerprint, FinderFilesAnywhereChangeNothing) {
    FixtureTree tree;
    buildSample(tree, "s");
    const Fingerprint before = fingerprint(tree.path("s"));
    tree.file("s/.DS_Store", 6'148);
    tree.file("s/src/._main.c", 4'096);
    tree.symlink("x", "s/src/lib/._link");
    EXPECT_TRUE(fingerprint(tree.path("s")).isIdenticalTo(before));
}

// A folder named with the ._ prefix is still walked, so its 3-byte file adds one file and three
// bytes.
TEST(FolderFingerprint, FinderNamesOnFoldersStillCount) {
    FixtureTree tree;
    buildSample(tree, "s");
    const Fingerprint before = fingerprint(tree.path("s"));
    tree.fileWithContent("s/._folder/inside", "abc");
    const Fingerprint after = fingerprint(tree.path("s"));
    EXPECT_EQ(after.files, before.files + 1);
    EXPECT_EQ(after.bytes, before.bytes + 3);
}

// An empty folder adds no files or bytes, so restoring the old layout value must make the whole
// fingerprint identical again.
TEST(FolderFingerprint, AddingAnEmptyFolderChangesOnlyLayout) {
    FixtureTree tree;
    buildSample(tree, "s");
    const Fingerprint before = fingerprint(tree.path("s"));
    tree.folder("s/src/empty");
    const Fingerprint after = fingerprint(tree.path("s"));
    EXPECT_NE(after.layout, before.layout);
    Fingerprint withOldLayout = after;
    withOldLayout.layout = before.layout;
    EXPECT_TRUE(withOldLayout.isIdenticalTo(before));
}

// A renamed file keeps its size and times but changes its name, which moves layout and so breaks
// equality.
TEST(FolderFingerprint, RenamingAFileChangesLayout) {
    FixtureTree tree;
    buildSample(tree, "s");
    const Fingerprint before = fingerprint(tree.path("s"));
    ASSERT_EQ(::rename(tree.path("s/README").c_str(), tree.path("s/README.md").c_str()), 0);
    const Fingerprint after = fingerprint(tree.path("s"));
    EXPECT_NE(after.layout, before.layout);
    EXPECT_NE(after, before);
}

// A mode change touches only the status-change time: equality and hashValue hold, but
// isIdenticalTo sees the new statusStamps.
TEST(FolderFingerprint, ChangingPermissionsKeepsEqualityButNotStatusStamps) {
    FixtureTree tree;
    buildSample(tree, "s");
    const Fingerprint before = fingerprint(tree.path("s"));
    letTheClockTick();
    tree.setMode("s/src/main.c", 0600);
    const Fingerprint after = fingerprint(tree.path("s"));
    EXPECT_EQ(after, before);
    EXPECT_NE(after.statusStamps, before.statusStamps);
    EXPECT_EQ(after.hashValue(), before.hashValue());
    EXPECT_FALSE(after.isIdenticalTo(before));
}

// Rewriting with the same size leaves names and sizes unchanged, so layout holds, but the new
// modification and status-change times move stamps, statusStamps and latestChange.
TEST(FolderFingerprint, SameSizeRewriteKeepsLayoutButChangesStamps) {
    FixtureTree tree;
    buildSample(tree, "s");
    const Fingerprint before = fingerprint(tree.path("s"));
    letTheClockTick();
    tree.fileWithContent("s/README", "HELLO"); // same size, modified now
    const Fingerprint after = fingerprint(tree.path("s"));
    EXPECT_EQ(after.layout, before.layout);
    EXPECT_NE(after.stamps, before.stamps);
    EXPECT_NE(after.statusStamps, before.statusStamps);
    EXPECT_GT(after.latestChange, before.latestChange);
    EXPECT_NE(after, before);
}

// The replacement matches the old file in name, size and time, so only its new inode can change
// stamps.
TEST(FolderFingerprint, ReplacedFileWithSameNameSizeAndTimeChangesStamps) {
    FixtureTree tree;
    buildSample(tree, "s");
    const Fingerprint before = fingerprint(tree.path("s"));
    tree.fileWithContent("s/README.new", "hello");
    tree.setModified("s/README.new", kOld, 250);
    ASSERT_EQ(::rename(tree.path("s/README.new").c_str(), tree.path("s/README").c_str()), 0);
    const Fingerprint after = fingerprint(tree.path("s"));
    EXPECT_EQ(after.layout, before.layout);
    EXPECT_EQ(after.latestChange, before.latestChange);
    EXPECT_NE(after.stamps, before.stamps); // another inode
}

// The copy has the same names, sizes and times as the original, but different inodes, so only
// stamps tells the two folders apart.
TEST(FolderFingerprint, CopyWithTimesKeptMatchesEverythingButStamps) {
    FixtureTree tree;
    buildSample(tree, "original");
    tree.folder("original/src/lib/empty");
    buildSample(tree, "copy");
    tree.folder("copy/src/lib/empty");
    const Fingerprint original = fingerprint(tree.path("original"));
    const Fingerprint copy = fingerprint(tree.path("copy"));
    EXPECT_EQ(copy.files, original.files);
    EXPECT_EQ(copy.bytes, original.bytes);
    EXPECT_EQ(copy.unreadable, original.unreadable);
    EXPECT_EQ(copy.latestChange, original.latestChange);
    EXPECT_EQ(copy.layout, original.layout);
    EXPECT_NE(copy.stamps, original.stamps);
}

// With Stoppable::yes a stop that was already requested cuts the walk short and marks it with at
// least one unreadable entry.
TEST(FolderFingerprint, StoppableWalkOfAStoppedTaskIsUnusable) {
    FixtureTree tree;
    buildSample(tree, "s");
    std::stop_source source;
    source.request_stop();
    EXPECT_GE(fingerprint(tree.path("s"), Stoppable::yes, source.get_token()).unreadable, 1);
    // The mover's checks ignore the stop and walk to the end.
    EXPECT_TRUE(fingerprint(tree.path("s"), Stoppable::no, source.get_token())
                    .isIdenticalTo(fingerprint(tree.path("s"))));
}

// The locked folder is counted as one unreadable entry, and its contents are not counted.
TEST(FolderFingerprint, UnreadableSubfolderCounts) {
    FixtureTree tree;
    buildSample(tree, "s");
    tree.file("s/locked/secret", 10);
    tree.makeUnreadable("s/locked");
    TARVIK_RUN_UNPRIVILEGED(unreadable, std::to_string(fingerprint(tree.path("s")).unreadable));
    EXPECT_EQ(unreadable, "1");
}

// hashValue mixes layout and stamps in order: statusStamps leaves it unchanged, and swapping the
// two values changes it.
TEST(FolderFingerprint, HashCombinesLayoutAndStampsOnly) {
    const Fingerprint a{.files = 1, .layout = 10, .stamps = 20, .statusStamps = 30};
    Fingerprint b = a;
    b.statusStamps = 31;
    EXPECT_EQ(a.hashValue(), b.hashValue());
    b.stamps = 21;
    EXPECT_NE(a.hashValue(), b.hashValue());
    Fingerprint swapped = a;
    std::swap(swapped.layout, swapped.stamps);
    EXPECT_NE(a.hashValue(), swapped.hashValue());
}

} // namespace
} // namespace tarvik::model::FolderFingerprint
