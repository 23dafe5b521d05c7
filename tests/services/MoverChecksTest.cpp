// The refusals of a move to another disk, in their order and with their texts, before anything
// is written.

#include "MoverTestSupport.h"

#include "services/Mover.h"
#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace tarvik::services {
namespace {

using testing::FakeRemovalEngine;
using testing::FixtureTree;
using testing::itemOf;
using testing::OtherDisk;

// Folds either outcome into one string, the failure's reason or "moved to" plus the destination,
// so a single EXPECT_EQ covers both kinds and an unexpected success shows where it went.
std::string reasonOf(const Mover::Outcome& outcome) {
    const auto* failed = std::get_if<Mover::Failed>(&outcome);
    return failed != nullptr ? failed->reason
                             : "moved to " + std::get<Mover::Moved>(outcome).destination;
}

// std::get throws if itemOf builds any removal other than TrashRemoval, which would fail the test
// loudly.
std::vector<model::FileTarget> partsOf(const std::vector<std::string>& paths) {
    return std::get<model::TrashRemoval>(itemOf(paths).removal).targets;
}

// A Docker item, an empty-Trash item and a TrashRemoval with no targets all get the same refusal;
// the empty call log shows that the refusal comes before the engine is asked anything.
TEST(MoverChecks, OnlyFilesAndFoldersMoveAndNothingIsAskedBeforeThat) {
    FakeRemovalEngine remover;
    const auto tools = platform::ToolPaths::standard();
    const Mover mover(remover, tools);
    OtherDisk disk;
    model::CleanupItem docker;
    docker.removal = model::DockerRemoval{};
    model::CleanupItem emptyTrash;
    emptyTrash.removal = model::EmptyTrash{};
    model::CleanupItem noParts;
    noParts.removal = model::TrashRemoval{};
    for (const auto& item : {docker, emptyTrash, noParts}) {
        EXPECT_EQ(reasonOf(mover.move(item, disk.path(), {}, {})),
                  "Only files and folders can be moved to another disk.");
    }
    EXPECT_TRUE(remover.calls().empty());
}

// For each part the engine is asked about problems, then whether it is running, then whether it is
// used, before the next part. In the first block the second part is running, so its "used" call
// never happens. In the second block the first part is in use, so the second part's problem text
// is never reached.
TEST(MoverChecks, RunsTheThreeChecksOfEachPartBeforeTheNextPart) {
    FixtureTree tree;
    const std::string first = tree.file("first", 10);
    const std::string second = tree.file("second", 10);
    OtherDisk disk;
    const auto tools = platform::ToolPaths::standard();
    {
        FakeRemovalEngine remover;
        remover.running[second] = "Running. Quit it to remove it.";
        EXPECT_EQ(
            reasonOf(Mover(remover, tools).move(itemOf({first, second}), disk.path(), {}, {})),
            "Running. Quit it to remove it.");
        EXPECT_EQ(remover.calls(),
                  (std::vector<std::string>{"problem " + first, "running " + first, "used " + first,
                                            "problem " + second, "running " + second}));
    }
    {
        FakeRemovalEngine remover;
        remover.used[first] = "used text";
        remover.problems[second] = "It changed since the scan. Scan again.";
        EXPECT_EQ(
            reasonOf(Mover(remover, tools).move(itemOf({first, second}), disk.path(), {}, {})),
            "used text");
    }
    // None of the refused moves wrote anything to the destination disk.
    EXPECT_TRUE(disk.names().empty());
}

struct DestinationCase {
    std::string name;
    // For example, "one/Build/" becomes the folder one/Build, while "cache" becomes a 5-byte file.
    std::vector<std::string> parts; // fixture files (a trailing "/" makes a folder)
    // Names created as folders on the destination disk before the check runs.
    std::vector<std::string> atDestination;
    std::string destination; // "disk", "same disk", "missing" or "file"
    // std::nullopt means the destination is accepted; otherwise this is the first refusal
    // expected.
    std::optional<std::string> expected;
};

// Lets gtest show the case's name instead of its raw bytes.
void PrintTo(const DestinationCase& c, std::ostream* out) {
    *out << c.name;
}

class MoverDestination : public ::testing::TestWithParam<DestinationCase> {};

TEST_P(MoverDestination, RefusesWithTheFirstReasonInOrder) {
    const DestinationCase& c = GetParam();
    FixtureTree tree;
    OtherDisk disk;
    std::vector<std::string> paths;
    for (const std::string& part : c.parts) {
        paths.push_back(part.ends_with('/') ? tree.folder(part.substr(0, part.size() - 1))
                                            : tree.file(part, 5));
    }
    for (const std::string& name : c.atDestination) {
        std::filesystem::create_directories(disk.path() + "/" + name);
    }
    // The other disk is the default destination; "same disk" swaps in a folder inside the fixture
    // tree, which is on the same disk as the parts.
    std::string destination = disk.path();
    if (c.destination == "same disk") {
        destination = tree.folder("elsewhere");
    } else if (c.destination == "missing") {
        destination = disk.path() + "/missing";
    } else if (c.destination == "file") {
        destination = tree.file("a-file", 1);
    }
    // Comparing the disk's names before and after proves that Mover::problem leaves no trace, even
    // when it refuses.
    const auto before = disk.names();
    EXPECT_EQ(Mover::problem(destination, partsOf(paths)), c.expected);
    EXPECT_EQ(disk.names(), before) << "a check left something behind";
}

// caseClash shows that names differing only in case clash. appleDoubleTaken shows that "._cache"
// on the disk blocks "cache". takenBeforeLaterClash shows that the first part's taken name is
// reported before its clash with the second part.
INSTANTIATE_TEST_SUITE_P(
    Cases, MoverDestination,
    ::testing::Values(
        DestinationCase{"free", {"Build/", "cache"}, {}, "disk", std::nullopt},
        DestinationCase{"missing", {"a"}, {}, "missing", "The destination folder isn't available."},
        DestinationCase{"notAFolder", {"a"}, {}, "file", "The destination folder isn't available."},
        DestinationCase{"sameDisk",
                        {"a"},
                        {},
                        "same disk",
                        "That folder is on the same disk, so moving there frees no space. Choose "
                        "another disk."},
        DestinationCase{"caseClash",
                        {"one/Build/", "two/build/"},
                        {},
                        "disk",
                        "Two parts of it are named \u201Cbuild\u201D, so they can't go into one "
                        "folder."},
        DestinationCase{"nameTaken",
                        {"x", "cache/"},
                        {"cache"},
                        "disk",
                        "\u201C"
                        "cache\u201D already exists in that folder."},
        DestinationCase{"appleDoubleTaken",
                        {"cache/"},
                        {"._cache"},
                        "disk",
                        "\u201C"
                        "cache\u201D already exists in that folder."},
        // Each part is checked whole (clash, then name taken) before the next one.
        DestinationCase{"takenBeforeLaterClash",
                        {"a/Build/", "b/build/"},
                        {"Build"},
                        "disk",
                        "\u201C"
                        "Build\u201D already exists in that folder."}),
    [](const auto& testInfo) { return testInfo.param.name; });

// Mode 0555 leaves the folder without write permission. The check runs unprivileged, since a
// privileged process would pass the mode check. value_or turns a missing refusal into "none", so
// the failure message shows it.
TEST(MoverChecks, AFolderNobodyMayWriteInIsRefused) {
    FixtureTree tree;
    const std::string part = tree.file("a", 5);
    OtherDisk disk;
    const std::string locked = disk.path() + "/locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    const auto parts = partsOf({part});
    TARVIK_RUN_UNPRIVILEGED(reason, Mover::problem(locked, parts).value_or("none"));
    EXPECT_EQ(reason, "Tarvik can't write to that folder.");
}

// A folder whose subfolder can't be read is refused, because its copy couldn't be compared with
// the original; the empty disk shows the refusal comes before any copy.
TEST(MoverChecks, AFolderWithAnUnreadableEntryIsRefusedBeforeAnythingIsWritten) {
    FixtureTree tree;
    tree.file("project/readable", 5);
    tree.file("project/secret/file", 5);
    tree.makeUnreadable("project/secret");
    OtherDisk disk;
    const auto item = itemOf({tree.path("project")});
    FakeRemovalEngine remover;
    const auto tools = platform::ToolPaths::standard();
    TARVIK_RUN_UNPRIVILEGED(reason,
                            reasonOf(Mover(remover, tools).move(item, disk.path(), {}, {})));
    EXPECT_EQ(reason,
              "Some files in it can't be read, so the copy couldn't be checked. Nothing was "
              "changed.");
    EXPECT_TRUE(disk.names().empty());
}

// Needed is bytes + bytes/50 + 50,000,000. For 10,000,000,000 bytes that is 10,000,000,000 +
// 200,000,000 + 50,000,000 = 10,250,000,000, so exactly that much free passes and one byte less
// fails. An unknown free space is never refused. For 0 bytes the 50,000,000 reserve alone exceeds
// 0 free bytes.
TEST(MoverChecks, SpaceNeedsTheBytesPlusAReserveOfAFiftiethAndFiftyMillion) {
    EXPECT_EQ(Mover::spaceProblem(10'000'000'000, 10'250'000'000), std::nullopt);
    EXPECT_NE(Mover::spaceProblem(10'000'000'000, 10'249'999'999), std::nullopt);
    EXPECT_EQ(Mover::spaceProblem(10'000'000'000, std::nullopt), std::nullopt);
    // The refusal names what the check needs, so that a free space above the copy's size
    // doesn't read as enough.
    EXPECT_EQ(Mover::spaceProblem(6'000'000, 16'400'000),
              "Not enough space on that disk: 56.1 MB needed (6 MB to copy and a reserve of "
              "50.1 MB), 16.4 MB free.");
    EXPECT_EQ(Mover::spaceProblem(0, 0), "Not enough space on that disk: 50 MB needed (0 bytes to "
                                         "copy and a reserve of 50 MB), 0 bytes free.");
    // What is needed and what is free never read alike.
    EXPECT_EQ(Mover::spaceProblem(10'000'000'000, 10'249'999'999),
              "Not enough space on that disk: 10.25 GB needed (10 GB to copy and a reserve of "
              "250 MB), 10.249999999 GB free.");
}

// With names to be claimed, each file part is written twice and each folder part once: 2 × 1e9 +
// 1e9 = 3e9, against 2e9 otherwise.
TEST(MoverChecks, FilePartsCountTwiceWhereNamesMustBeClaimed) {
    FixtureTree tree;
    const auto parts = partsOf({tree.file("movie", 10), tree.folder("album")});
    const std::vector<std::int64_t> bytes{1'000'000'000, 1'000'000'000};
    EXPECT_EQ(Mover::spaceNeeded(parts, bytes, false), 2'000'000'000);
    EXPECT_EQ(Mover::spaceNeeded(parts, bytes, true), 3'000'000'000);
}

TEST(MoverChecks, TooLittleSpaceRefusesTheMoveWithTheSizes) {
    FixtureTree tree;
    const std::string part = tree.file("notes", 1'000'000);
    OtherDisk disk;
    FakeRemovalEngine remover;
    const auto tools = platform::ToolPaths::standard();
    // lacksExclusiveRename answers writtenTwice, so the 1,000,000-byte file needs 2,000,000 bytes
    // when names must be claimed.
    for (const bool writtenTwice : {false, true}) {
        const std::int64_t needed = writtenTwice ? 2'000'000 : 1'000'000;
        Mover::Settings settings;
        settings.lacksExclusiveRename = [=](const std::string&) { return writtenTwice; };
        // Free space is always one byte short. For 2,000,000: 2,000,000 + 40,000 + 50,000,000 − 1
        // = 52,039,999, which appears as the "52.039999 MB free" in the expected text.
        settings.freeBytes = [=](const std::string&) {
            return std::optional<std::int64_t>(needed + needed / 50 + 50'000'000 - 1);
        };
        const Mover mover(remover, tools, settings);
        EXPECT_EQ(reasonOf(mover.move(itemOf({part}), disk.path(), {}, {})),
                  writtenTwice ? "Not enough space on that disk: 52.04 MB needed (2 MB to copy "
                                 "and a reserve of 50 MB), 52.039999 MB free."
                               : "Not enough space on that disk: 51.02 MB needed (1 MB to copy "
                                 "and a reserve of 50 MB), 51.019999 MB free.");
    }
    EXPECT_TRUE(disk.names().empty());
}

// These probe the real machine: /dev/shm must report some free space and must not be taken as
// lacking exclusive rename, and a missing folder gives no free space and no such claim either.
TEST(MoverChecks, FreeBytesAndFileSystemKindOfThisMachine) {
    EXPECT_GT(Mover::freeBytes("/dev/shm").value_or(0), 0);
    EXPECT_EQ(Mover::freeBytes("/no/such/folder"), std::nullopt);
    EXPECT_FALSE(Mover::lacksExclusiveRename("/dev/shm"));
    EXPECT_FALSE(Mover::lacksExclusiveRename("/no/such/folder"));
}

} // namespace
} // namespace tarvik::services
