#include "model/FileSizer.h"

#include "MeasurementText.h"

#include "model/FileInfo.h"
#include "model/FolderFingerprint.h"
#include "model/ScanProgress.h"
#include "model/TemporaryFolders.h"
#include "platform/DescriptorBudget.h"
#include "platform/UniqueFd.h"
#include "support/BindMount.h"
#include "support/DescriptorPressure.h"
#include "support/FixtureTree.h"
#include "support/ScopedRaceHook.h"
#include "support/StatxFault.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::model {
namespace {

using testing::Allocation;
using testing::FixtureTree;

struct stat lstatOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

std::int64_t allocatedOf(const std::string& path) {
    return lstatOf(path).st_blocks * 512;
}

// A folder holding count empty files: 1 + count entries.
void fillFolder(FixtureTree& tree, const std::string& folder, int count) {
    tree.folder(folder);
    for (int index = 0; index < count; ++index) {
        tree.file(folder + "/f" + std::to_string(index));
    }
}

// A chain of folders deeper than a walk keeps open and with paths longer than PATH_MAX, made
// through descriptors. Every level holds a file made before its sub-folder and one made after,
// so that the listing of most levels goes on after the walk comes back from below.
class DeepChain {
public:
    DeepChain(const std::string& root, int levels) : m_name(120, 'n') {
        m_folders.emplace_back(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        addAllocation(m_folders.back().get());
        for (int level = 0; level < levels; ++level) {
            const int folder = m_folders.back().get();
            addFile(folder, "before", level + 1);
            EXPECT_EQ(::mkdirat(folder, m_name.c_str(), 0755), 0) << std::strerror(errno);
            addFile(folder, "after", 1000 + level);
            m_folders.emplace_back(
                ::openat(folder, m_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            addAllocation(m_folders.back().get());
        }
    }

    // Removed here: paths this long are beyond the fixture's own clean-up.
    ~DeepChain() {
        for (std::size_t index = m_folders.size() - 1; index > 0; --index) {
            const int parent = m_folders[index - 1].get();
            ::unlinkat(m_folders[index].get(), "before", 0);
            ::unlinkat(m_folders[index].get(), "after", 0);
            m_folders[index].reset();
            ::unlinkat(parent, m_name.c_str(), AT_REMOVEDIR);
        }
        ::unlinkat(m_folders[0].get(), "before", 0);
        ::unlinkat(m_folders[0].get(), "after", 0);
    }

    const FileSizer::Measurement& expected() const { return m_expected; }

private:
    void addAllocation(int fd) {
        struct stat status {};
        EXPECT_EQ(::fstat(fd, &status), 0);
        m_expected.allocated += status.st_blocks * 512;
        m_expected.latestChange =
            std::max<std::int64_t>({m_expected.latestChange, status.st_mtim.tv_sec});
    }

    void addFile(int folder, const char* name, std::int64_t size) {
        platform::UniqueFd file(
            ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        ASSERT_TRUE(file.isValid()) << std::strerror(errno);
        const std::string content(static_cast<std::size_t>(size), 'x');
        ASSERT_EQ(::write(file.get(), content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        struct stat status {};
        ASSERT_EQ(::fstat(file.get(), &status), 0);
        m_expected.allocated += status.st_blocks * 512;
        m_expected.size += size;
        ++m_expected.files;
        m_expected.latestChange = std::max<std::int64_t>(
            {m_expected.latestChange, status.st_mtim.tv_sec, status.st_ctim.tv_sec});
    }

    std::string m_name;
    std::vector<platform::UniqueFd> m_folders;
    FileSizer::Measurement m_expected;
};

// A file system mounted for one test (tmpfs, or a bind mount of another folder), detached at
// the end. Mounting needs privileges a test may not have: check isMounted().
class TemporaryMount {
public:
    TemporaryMount(const std::string& target, const std::string& bindSource = {})
        : m_target(target) {
        const int result =
            bindSource.empty()
                ? ::mount("none", target.c_str(), "tmpfs", 0, "size=1m")
                : ::mount(bindSource.c_str(), target.c_str(), nullptr, MS_BIND, nullptr);
        m_isMounted = result == 0;
        m_why = m_isMounted ? "" : std::strerror(errno);
    }
    ~TemporaryMount() {
        if (m_isMounted) {
            ::umount2(m_target.c_str(), MNT_DETACH);
        }
    }
    TemporaryMount(const TemporaryMount&) = delete;
    TemporaryMount& operator=(const TemporaryMount&) = delete;

    bool isMounted() const { return m_isMounted; }
    const std::string& why() const { return m_why; }

private:
    std::string m_target;
    bool m_isMounted = false;
    std::string m_why;
};

TEST(FileInfoChildren, ListsHiddenEntriesButNotDotEntries) {
    FixtureTree tree;
    tree.file("visible");
    tree.file(".hidden");
    tree.folder("sub/inner");
    tree.symlink("nowhere", "dangling");
    auto names = FileInfo::children(tree.root());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "dangling", "sub", "visible"}));
}

TEST(FileInfoChildren, GivesNothingForAMissingPathAFileOrAFifo) {
    FixtureTree tree;
    tree.file("file", 10);
    tree.fifo("fifo");
    EXPECT_TRUE(FileInfo::children(tree.path("missing")).empty());
    EXPECT_TRUE(FileInfo::children(tree.path("file")).empty());
    EXPECT_TRUE(FileInfo::children(tree.path("fifo")).empty());
}

TEST(FileInfoChildren, GivesNothingForAFolderThatCantBeRead) {
    FixtureTree tree;
    tree.file("locked/inside");
    tree.makeUnreadable("locked");
    TARVIK_RUN_UNPRIVILEGED(count, std::to_string(FileInfo::children(tree.path("locked")).size()));
    EXPECT_EQ(count, "0");
}

TEST(FileSizerMeasure, MissingPathIsOneUnreadableEntryAndNotReadable) {
    FixtureTree tree;
    const auto result = FileSizer::measure(tree.path("missing"));
    EXPECT_EQ(result, (FileSizer::Measurement{.allocated = 0,
                                              .size = 0,
                                              .files = 0,
                                              .unreadable = 1,
                                              .readable = false,
                                              .latestChange = 0}))
        << describe(result);
}

TEST(FileSizerMeasure, EmptyPathCantStart) {
    const auto result = FileSizer::measure("");
    EXPECT_EQ(result.unreadable, 1);
    EXPECT_FALSE(result.readable);
}

TEST(FileSizerMeasure, RegularFileAsRootIsOneFile) {
    FixtureTree tree;
    const std::string file = tree.file("data", 10'000);
    tree.setModified("data", 1'600'000'000);
    const struct stat status = lstatOf(file);
    const auto result = FileSizer::measure(file);
    EXPECT_EQ(result, (FileSizer::Measurement{
                          .allocated = status.st_blocks * 512,
                          .size = 10'000,
                          .files = 1,
                          .unreadable = 0,
                          .readable = true,
                          .latestChange = std::max(status.st_mtim.tv_sec, status.st_ctim.tv_sec)}))
        << describe(result);
    // The status change (now) is later than the modification set in the past.
    EXPECT_GT(result.latestChange, 1'600'000'000);
}

TEST(FileSizerMeasure, LinkAsRootIsMeasuredAloneNotItsFolder) {
    FixtureTree tree;
    tree.file("big/content", 2'000'000);
    const std::string link = tree.symlink(tree.path("big"), "link");
    const auto result = FileSizer::measure(link);
    EXPECT_EQ(result.files, 1);
    EXPECT_EQ(result.size, 0);
    EXPECT_EQ(result.allocated, allocatedOf(link));
    EXPECT_EQ(result.unreadable, 0);
    EXPECT_TRUE(result.readable);
}

TEST(FileSizerMeasure, CountsFoldersFilesLinksAndFifosButSizesOnlyRegularFiles) {
    FixtureTree tree;
    tree.file("a/one", 5'000);
    tree.file("a/b/two", 7'000, Allocation::sparse);
    tree.symlink("one", "a/link");
    tree.symlink("missing", "a/dangling");
    tree.fifo("a/b/pipe");
    const std::vector<std::string> entries = {"",        "a",      "a/one",      "a/b",
                                              "a/b/two", "a/link", "a/dangling", "a/b/pipe"};
    std::int64_t allocated = 0;
    for (const auto& entry : entries) {
        allocated += allocatedOf(tree.path(entry));
    }
    const auto result = FileSizer::measure(tree.root());
    EXPECT_EQ(result.allocated, allocated);
    EXPECT_EQ(result.size, 12'000);
    EXPECT_EQ(result.files, 5);
    EXPECT_EQ(result.unreadable, 0);
    EXPECT_TRUE(result.readable);
}

TEST(FileSizerMeasure, HardLinkedFileCountsOncePerMeasurement) {
    FixtureTree tree;
    const std::string original = tree.file("a/original", 1'000'000);
    tree.hardLink("a/original", "b/second");
    const std::int64_t folders =
        allocatedOf(tree.root()) + allocatedOf(tree.path("a")) + allocatedOf(tree.path("b"));

    const auto result = FileSizer::measure(tree.root());
    EXPECT_EQ(result.files, 1);
    EXPECT_EQ(result.size, 1'000'000);
    EXPECT_EQ(result.allocated, folders + allocatedOf(original));

    // Each separate measurement counts the file again.
    EXPECT_EQ(FileSizer::measure(tree.path("a")).size, 1'000'000);
    EXPECT_EQ(FileSizer::measure(tree.path("b")).size, 1'000'000);
}

TEST(FileSizerMeasure, LatestChangeIncludesFolderModification) {
    FixtureTree tree;
    tree.folder("old");
    tree.setModified("old", 4'000'000'000); // in the future: newer than any status change
    const auto result = FileSizer::measure(tree.root());
    EXPECT_EQ(result.latestChange, 4'000'000'000);
}

TEST(FileSizerMeasure, UnreadableFolderBelowRootCountsOnceWithoutItsBlocks) {
    FixtureTree tree;
    tree.file("open/file", 4'096);
    tree.file("locked/hidden", 100'000);
    tree.setModified("locked", 4'000'000'000); // would be the newest change if it counted
    tree.makeUnreadable("locked");
    const struct stat file = lstatOf(tree.path("open/file"));
    const std::int64_t expectedAllocated =
        allocatedOf(tree.root()) + allocatedOf(tree.path("open")) + file.st_blocks * 512;
    const std::int64_t expectedLatest =
        std::max({lstatOf(tree.root()).st_mtim.tv_sec, lstatOf(tree.path("open")).st_mtim.tv_sec,
                  file.st_mtim.tv_sec, file.st_ctim.tv_sec});
    TARVIK_RUN_UNPRIVILEGED(text, describe(FileSizer::measure(tree.root())));
    EXPECT_EQ(text, describe({.allocated = expectedAllocated,
                              .size = 4'096,
                              .files = 1,
                              .unreadable = 1,
                              .readable = true,
                              .latestChange = expectedLatest}));
}

TEST(FileSizerMeasure, UnreadableFolderAsRootIsNotReadable) {
    FixtureTree tree;
    tree.file("locked/hidden", 100'000);
    tree.makeUnreadable("locked");
    TARVIK_RUN_UNPRIVILEGED(text, describe(FileSizer::measure(tree.path("locked"))));
    EXPECT_EQ(text, describe({.allocated = 0,
                              .size = 0,
                              .files = 0,
                              .unreadable = 1,
                              .readable = false,
                              .latestChange = 0}));
}

TEST(FileSizerMeasure, ProgressGrowsByEveryEntryCounted) {
    FixtureTree tree;
    fillFolder(tree, "many", 9'999); // the folder and its files: 10,000 entries
    ScanProgress progress;
    progress.setFolder("~/somewhere");
    const auto result = FileSizer::measure(tree.path("many"), &progress);
    EXPECT_EQ(result.files, 9'999);
    EXPECT_EQ(progress.read(), (ScanProgress::Snapshot{10'000, "~/somewhere"}));
}

TEST(FileSizerMeasure, StopBeforeTheCallLetsASmallTreeFinish) {
    FixtureTree tree;
    fillFolder(tree, "few", 4'094); // 4,095 entries: no check point is reached
    std::stop_source source;
    source.request_stop();
    ScanProgress progress;
    const auto result = FileSizer::measure(tree.path("few"), &progress, source.get_token());
    EXPECT_EQ(result.files, 4'094);
    EXPECT_EQ(result.unreadable, 0);
    EXPECT_TRUE(result.readable);
    EXPECT_EQ(progress.read().entries, 4'095);
}

TEST(FileSizerMeasure, StopBeforeTheCallEndsALargeTreeAtTheFirstBatch) {
    FixtureTree tree;
    fillFolder(tree, "many", 9'999);
    std::stop_source source;
    source.request_stop();
    {
        ScanProgress progress;
        const auto result =
            FileSizer::measureOnOneThread(tree.path("many"), &progress, source.get_token());
        // Entry 1 is the folder, entries 2 to 4,095 are files; the 4,096th is not looked at.
        EXPECT_EQ(result.files, 4'094);
        EXPECT_EQ(result.unreadable, 1);
        EXPECT_FALSE(result.readable);
        EXPECT_EQ(progress.read().entries, 4'096);
    }
    {
        // On several threads the stop is looked at inside a large folder after a batch too.
        ScanProgress progress;
        const auto result = FileSizer::measure(tree.path("many"), &progress, source.get_token());
        EXPECT_EQ(result.files, 4'095) << describe(result);
        EXPECT_EQ(result.unreadable, 1);
        EXPECT_FALSE(result.readable);
        EXPECT_EQ(progress.read().entries, 4'096);
    }
}

TEST(FileSizerMeasure, DeepTreeIsMeasuredWholeEvenWithFewDescriptorsLeft) {
    FixtureTree tree;
    const DeepChain chain(tree.root(), 40); // 40 levels of 121 characters: over 4,800
    EXPECT_EQ(describe(FileSizer::measure(tree.root())), describe(chain.expected()));

    // A process close to its descriptor limit: the walk gives back folders it holds open.
    FileSizer::Measurement result;
    {
        const testing::LowDescriptorLimit limit(4);
        ASSERT_TRUE(limit.isSet());
        result = FileSizer::measure(tree.root());
    }
    EXPECT_EQ(describe(result), describe(chain.expected()));
}

// Many walks at once of trees whose every level branches, in a process with few descriptors to
// spare: each walk sees the whole tree (it waits for descriptors rather than pass folders over),
// however the walks of the process share them.
TEST(FileSizerMeasure, BranchingTreesWalkedAtOnceWithFewDescriptorsLeftAreSeenWhole) {
    FixtureTree tree;
    const std::int64_t files = testing::buildComb(tree, "comb", 60);
    const std::string comb = tree.path("comb");
    const auto now = std::chrono::system_clock::now() + std::chrono::hours(24 * 1000);
    const FileSizer::Measurement measured = FileSizer::measure(comb);
    ASSERT_EQ(measured.files, files);
    const FolderFingerprint::Fingerprint fingerprint = FolderFingerprint::fingerprint(comb);
    ASSERT_EQ(fingerprint.unreadable, 0);
    const auto newest = TemporaryFolders::newestChange(comb, {}, now);
    ASSERT_TRUE(newest.has_value());
    ASSERT_NE(*newest, now);

    constexpr int kWalks = 16;
    std::vector<FileSizer::Measurement> measurements(kWalks);
    std::vector<FileSizer::Measurement> oneThreadMeasurements(kWalks);
    std::vector<FolderFingerprint::Fingerprint> fingerprints(kWalks);
    std::vector<std::optional<std::chrono::system_clock::time_point>> newestChanges(kWalks);
    ASSERT_TRUE(testing::runAtOnceWithFewDescriptors(kWalks, 12, [&](int index) {
        const auto slot = static_cast<std::size_t>(index);
        measurements[slot] = FileSizer::measure(comb);
        oneThreadMeasurements[slot] = FileSizer::measureOnOneThread(comb);
        fingerprints[slot] = FolderFingerprint::fingerprint(comb);
        newestChanges[slot] = TemporaryFolders::newestChange(comb, {}, now);
    }));
    for (std::size_t index = 0; index < measurements.size(); ++index) {
        EXPECT_EQ(describe(measurements[index]), describe(measured)) << "walk " << index;
        EXPECT_EQ(describe(oneThreadMeasurements[index]), describe(measured)) << "walk " << index;
        EXPECT_TRUE(fingerprints[index] == fingerprint)
            << "walk " << index << ": " << fingerprints[index].files << " files, "
            << fingerprints[index].unreadable << " unreadable";
        EXPECT_EQ(newestChanges[index], newest) << "walk " << index;
    }
}

// Two walks on one thread each, in step, in a process with descriptors for their roots and the
// folders they list but no more: a walk that must wait closes what it holds meanwhile, so the
// other goes on, and both see the whole tree.
TEST(FileSizerMeasure, WalksOnOneThreadShortOfDescriptorsTogetherSeeTheirTreesWhole) {
    FixtureTree tree;
    testing::buildComb(tree, "comb", 8);
    const std::string comb = tree.path("comb");
    const std::string expected = describe(FileSizer::measureOnOneThread(comb));

    // Every open of a folder waits a moment for the other walk's next one.
    std::mutex mutex;
    std::condition_variable stepped;
    std::int64_t steps = 0;
    thread_local bool isInStep = false;
    const testing::ScopedRaceHook hook([&](int, const char*) {
        if (!isInStep) {
            return;
        }
        std::unique_lock lock(mutex);
        const std::int64_t step = ++steps;
        stepped.notify_all();
        stepped.wait_for(lock, std::chrono::milliseconds(10), [&] { return steps > step; });
    });
    std::vector<std::string> results(2);
    const std::int64_t waitsBefore = platform::DescriptorBudget::descriptorWaits();
    ASSERT_TRUE(testing::runAtOnceWithFewDescriptors(2, 4, [&](int index) {
        isInStep = true;
        results[static_cast<std::size_t>(index)] = describe(FileSizer::measureOnOneThread(comb));
    }));
    EXPECT_GT(platform::DescriptorBudget::descriptorWaits(), waitsBefore)
        << "the walks never ran short of descriptors";
    EXPECT_EQ(results[0], expected);
    EXPECT_EQ(results[1], expected);
}

// A stop while the process is out of descriptors ends the walks' waits at once: each folder
// left is left out at once rather than after the walk's patience (seconds a folder, many
// minutes here).
TEST(FileSizerMeasure, AStopEndsTheWaitsForDescriptors) {
    FixtureTree tree;
    for (int index = 0; index < 200; ++index) {
        tree.file("tree/folder" + std::to_string(index) + "/file");
    }
    const std::string root = tree.path("tree");
    ASSERT_TRUE(FileSizer::measure(root).readable);
    ASSERT_TRUE(FileSizer::measureOnOneThread(root).readable);
    // Threads start from one type: the checker needs a descriptor the first time it meets one.
    const auto start = [](std::function<void()> body) { return std::jthread(std::move(body)); };
    start([] {});

    // As the walk opens its first folder, every free descriptor is taken and the stop comes.
    std::mutex mutex;
    std::vector<platform::UniqueFd> taken;
    std::stop_source stop;
    const testing::ScopedRaceHook hook([&](int, const char* name) {
        if (std::strncmp(name, "folder", 6) != 0) {
            return;
        }
        const std::lock_guard lock(mutex);
        stop.request_stop();
        testing::takeEveryFreeDescriptor(taken);
    });
    for (const bool isParallel : {false, true}) {
        SCOPED_TRACE(isParallel ? "on several threads" : "on one thread");
        stop = std::stop_source();
        FileSizer::Measurement result;
        {
            const testing::LowDescriptorLimit limit(16);
            ASSERT_TRUE(limit.isSet());
            std::unique_lock lock(mutex);
            bool isDone = false;
            std::condition_variable done;
            const std::jthread measuring = start([&] {
                const FileSizer::Measurement measured =
                    isParallel ? FileSizer::measure(root, nullptr, stop.get_token())
                               : FileSizer::measureOnOneThread(root, nullptr, stop.get_token());
                const std::lock_guard ended(mutex);
                result = measured;
                isDone = true;
                done.notify_all();
            });
            // Only a guard against a hang: waiting out every folder takes over a quarter hour.
            EXPECT_TRUE(done.wait_for(lock, std::chrono::minutes(3), [&] { return isDone; }));
            done.wait(lock, [&] { return isDone; });
            taken.clear();
        }
        EXPECT_FALSE(result.readable);
        EXPECT_GT(result.foldersLeftOut, 0);
    }
}

// Walks with two descriptors to spare: one for the folder listed, one for the folder opened.
// Each time they wait holding none, climb back down from the root keeping no more open than
// leaves room for the next folder, and see the whole tree.
TEST(FileSizerMeasure, WalksWithTwoDescriptorsLeftSeeTheWholeTree) {
    FixtureTree tree;
    testing::buildComb(tree, "comb", 20);
    const std::string comb = tree.path("comb");
    const std::string expected = describe(FileSizer::measureOnOneThread(comb));
    // Also a first walk on several threads before the limit: the undefined-behaviour checker
    // needs a descriptor the first time it meets a type.
    ASSERT_EQ(describe(FileSizer::measure(comb)), expected);
    FileSizer::Measurement onOneThread;
    FileSizer::Measurement onSeveral;
    {
        const testing::LowDescriptorLimit limit(2);
        ASSERT_TRUE(limit.isSet());
        onOneThread = FileSizer::measureOnOneThread(comb);
        onSeveral = FileSizer::measure(comb);
    }
    EXPECT_EQ(describe(onOneThread), expected);
    EXPECT_EQ(describe(onSeveral), expected);
}

TEST(FileSizerMeasure, MountPointIsCountedButNotEnteredAndABindLoopIsPassedOver) {
    FixtureTree tree;
    tree.file("a/one", 5'000);
    tree.folder("a/b/mounted");
    tree.folder("a/loop");
    const TemporaryMount other(tree.path("a/b/mounted"));
    if (!other.isMounted()) {
        GTEST_SKIP() << "can't mount a file system here: " << other.why();
    }
    tree.file("a/b/mounted/inside", 10'000);
    const TemporaryMount loop(tree.path("a/loop"), tree.path("a"));
    if (!loop.isMounted()) {
        GTEST_SKIP() << "can't bind-mount a folder here: " << loop.why();
    }
    std::int64_t allocated = 0;
    for (const char* entry : {"", "a", "a/one", "a/b", "a/b/mounted"}) {
        allocated += allocatedOf(tree.path(entry));
    }
    const auto result = FileSizer::measure(tree.root());
    EXPECT_EQ(result.allocated, allocated);
    EXPECT_EQ(result.size, 5'000);
    EXPECT_EQ(result.files, 1);
    EXPECT_EQ(result.unreadable, 0);
    EXPECT_TRUE(result.readable);
}

// The walks on one thread when the process is out of descriptors: a stop ends their wait at
// once, and the folder waited for is left out.
TEST(FileSizerWalk, AStopEndsTheWaitForDescriptorsOfEveryWalkOnOneThread) {
    FixtureTree tree;
    tree.file("a/b/file", 100);
    struct Case {
        const char* name;
        std::function<void(std::stop_token)> call;
    };
    const auto now = std::chrono::system_clock::now();
    const std::vector<Case> cases = {
        {"walk",
         [&](std::stop_token stop) {
             const bool whole = FileSizer::walk(
                 tree.root(),
                 [](const FileSizer::WalkEntry&) { return FileSizer::WalkAction::descend; }, stop);
             EXPECT_EQ(whole, !stop.stop_requested());
         }},
        {"fingerprint",
         [&](std::stop_token stop) {
             FolderFingerprint::fingerprintOnOneThread(tree.root(),
                                                       FolderFingerprint::Stoppable::yes, stop);
         }},
        {"newest change",
         [&](std::stop_token stop) {
             TemporaryFolders::newestChangeOnOneThread(tree.root(), stop, now);
         }},
    };
    for (const Case& test : cases) {
        EXPECT_TRUE(testing::endsWhenStoppedWaitingForDescriptors(test.call))
            << test.name << " in " << tree.root();
    }
}

// A bind mount of a folder or a file of the same disk inside the tree is another disk all the
// same: a mounted folder counts as a folder and nothing in it counts, a mounted file counts not at
// all, on one thread and on several, in sizes and fingerprints; a walk shows either without
// entering it. Removal leaves both, so what they show is no space a cleanup frees.
TEST(FileSizerMeasure, WhatIsBindMountedInsideIsLeftOut) {
    struct Case {
        const char* outside; // bound at measured/deeper/mounted
        bool isFolder;
    };
    for (const Case& test : {Case{"outside", true}, Case{"outside.bin", false}}) {
        SCOPED_TRACE(test.outside);
        FixtureTree tree;
        tree.fileWithContent("measured/note.txt", "6 byte");
        tree.file("outside/big", 5'000'000);
        tree.file("outside.bin", 5'000);
        if (test.isFolder) {
            tree.folder("measured/deeper/mounted");
        } else {
            tree.file("measured/deeper/mounted");
        }
        const testing::ScopedBindMount mount(tree.path(test.outside),
                                             tree.path("measured/deeper/mounted"));
        if (!mount.skipReason().empty()) {
            GTEST_SKIP() << mount.skipReason();
        }
        std::int64_t allocated = 0;
        for (const char* entry : {"measured", "measured/note.txt", "measured/deeper"}) {
            allocated += allocatedOf(tree.path(entry));
        }
        if (test.isFolder) {
            allocated += allocatedOf(tree.path("measured/deeper/mounted"));
        }
        for (const auto& result : {FileSizer::measureOnOneThread(tree.path("measured")),
                                   FileSizer::measure(tree.path("measured"))}) {
            EXPECT_EQ(result.size, 6) << tree.root();
            EXPECT_EQ(result.allocated, allocated);
            EXPECT_EQ(result.files, 1);
            EXPECT_TRUE(result.readable);
        }
        for (const auto& print :
             {FolderFingerprint::fingerprint(tree.path("measured")),
              FolderFingerprint::fingerprintOnOneThread(tree.path("measured"))}) {
            EXPECT_EQ(print.files, 1);
            EXPECT_EQ(print.bytes, 6);
            EXPECT_EQ(print.unreadable, 0);
        }
        std::vector<std::string> shown;
        EXPECT_TRUE(FileSizer::walk(tree.path("measured"), [&](const FileSizer::WalkEntry& entry) {
            shown.push_back(std::string(entry.name) + (entry.isOtherDisk ? " (other disk)" : ""));
            return FileSizer::WalkAction::descend;
        }));
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, (std::vector<std::string>{"deeper", "measured", "mounted (other disk)",
                                                   "note.txt"}));
    }
}

// Where statx marks no mount (an older kernel, a sandbox), a bind mount inside is still left out,
// learnt from the mount ids or else from the mount table, on one thread and on several. The
// mount id of a folder is asked once, not again for each of its entries.
TEST(FileSizerMeasure, WithoutStatxABindMountInsideIsStillLeftOutAndEachFolderAskedOnce) {
    constexpr int kFiles = 60;
    FixtureTree tree;
    tree.file("outside/big", 5'000'000);
    tree.folder("measured/deeper/mounted");
    for (int index = 0; index < kFiles; ++index) {
        tree.fileWithContent("measured/deeper/f" + std::to_string(index), "1");
    }
    const testing::ScopedBindMount mount(tree.path("outside"),
                                         tree.path("measured/deeper/mounted"));
    if (!mount.skipReason().empty()) {
        GTEST_SKIP() << mount.skipReason();
    }
    const auto check = [&](const FileSizer::Measurement& result) {
        EXPECT_EQ(result.size, kFiles) << tree.root();
        EXPECT_EQ(result.files, kFiles);
        EXPECT_TRUE(result.readable);
    };
    using Measure = FileSizer::Measurement (*)(const std::string&, ScanProgress*, std::stop_token);
    for (const Measure measure :
         {Measure(FileSizer::measure), Measure(FileSizer::measureOnOneThread)}) {
        std::int64_t calls = 0;
        FileSizer::Measurement byIds;
        std::string why = testing::withoutStatxCountingHandles(
            calls, [&] { byIds = measure(tree.path("measured"), nullptr, {}); });
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        check(byIds);
        // One for each of the 62 entries below the root, two for each of the 3 folders opened
        // (its own look: it and its parent), one for each of the 2 folders listed (its own
        // mount, for all its entries).
        EXPECT_LE(calls, (kFiles + 2) + 2 * 3 + 2);

        FileSizer::Measurement byTable;
        why = testing::withoutStatx(testing::AlsoRefused::fileHandles,
                                    [&] { byTable = measure(tree.path("measured"), nullptr, {}); });
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        check(byTable);
    }
}

// Where nothing tells mounts (no statx, no mount ids, the mount table hidden), another file
// system mounted inside, or a file of one, is still left out: its device is not its folder's.
TEST(FileSizerMeasure, WithNothingToTellMountsAnotherFileSystemInsideIsLeftOut) {
    FixtureTree tree;
    tree.fileWithContent("measured/own.txt", "abc");
    tree.folder("measured/mounted");
    tree.folder("empty");
    const testing::ScopedBindMount mount(testing::ScopedBindMount::NewFileSystem{},
                                         tree.path("measured/mounted"));
    if (!mount.skipReason().empty()) {
        GTEST_SKIP() << mount.skipReason();
    }
    tree.file("measured/mounted/big", 900'000);
    const std::string otherFile = tree.path("measured/mounted/file.bin");
    tree.file("measured/mounted/file.bin", 100'000);
    tree.fileWithContent("measured/bound.bin", "");
    const testing::ScopedBindMount file(otherFile, tree.path("measured/bound.bin"));
    // An empty folder over /proc hides the mount table from this thread's namespace.
    std::optional<testing::ScopedBindMount> noTable(std::in_place, tree.path("empty"), "/proc");
    if (!file.skipReason().empty() || !noTable->skipReason().empty()) {
        GTEST_SKIP() << file.skipReason() << noTable->skipReason();
    }
    using Measure = FileSizer::Measurement (*)(const std::string&, ScanProgress*, std::stop_token);
    for (const Measure measure :
         {Measure(FileSizer::measure), Measure(FileSizer::measureOnOneThread)}) {
        FileSizer::Measurement result;
        const std::string why = testing::withoutStatx(testing::AlsoRefused::fileHandles, [&] {
            result = measure(tree.path("measured"), nullptr, {});
        });
        if (!why.empty()) {
            noTable.reset();
            GTEST_SKIP() << why;
        }
        EXPECT_EQ(result.size, 3) << tree.root();
        EXPECT_EQ(result.files, 1);
    }
    noTable.reset();
}

TEST(FileSizerWalk, MissingRootIsShownOnceAsUnreadableStatus) {
    FixtureTree tree;
    using Kind = FileSizer::WalkEntry::Kind;
    std::vector<Kind> kinds;
    const bool ended =
        FileSizer::walk(tree.path("missing"), [&](const FileSizer::WalkEntry& entry) {
            kinds.push_back(entry.kind);
            EXPECT_EQ(entry.level, 0);
            EXPECT_EQ(entry.status, nullptr);
            return FileSizer::WalkAction::descend;
        });
    EXPECT_TRUE(ended);
    EXPECT_EQ(kinds, std::vector<Kind>{Kind::noStatus});
}

TEST(FileSizerWalk, ShowsRootFirstAndEveryFolderOnceBeforeItsContents) {
    FixtureTree tree;
    tree.file("a/b/c");
    tree.file("d");
    std::vector<std::string> seen;
    EXPECT_TRUE(FileSizer::walk(tree.root(), [&](const FileSizer::WalkEntry& entry) {
        seen.emplace_back(entry.path);
        return FileSizer::WalkAction::descend;
    }));
    ASSERT_EQ(seen.size(), 5U);
    EXPECT_EQ(seen.front(), tree.root());
    const auto position = [&](const std::string& path) {
        return std::find(seen.begin(), seen.end(), path) - seen.begin();
    };
    EXPECT_LT(position(tree.path("a")), position(tree.path("a/b")));
    EXPECT_LT(position(tree.path("a/b")), position(tree.path("a/b/c")));
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), 5U);
}

TEST(FileSizerWalk, SkipKeepsTheFolderClosedAndGoesOnWithItsSiblings) {
    FixtureTree tree;
    tree.file("skipped/inside");
    tree.file("skipped/deeper/more");
    tree.file("kept/inside");
    std::set<std::string> seen;
    EXPECT_TRUE(FileSizer::walk(tree.root(), [&](const FileSizer::WalkEntry& entry) {
        const std::string path(entry.path);
        seen.insert(path.substr(tree.root().size()));
        return path == tree.path("skipped") ? FileSizer::WalkAction::skip
                                            : FileSizer::WalkAction::descend;
    }));
    EXPECT_EQ(seen, (std::set<std::string>{"", "/skipped", "/kept", "/kept/inside"}));
}

TEST(FileSizerWalk, StopEndsTheWalkAtOnceAndCountsAsFinished) {
    FixtureTree tree;
    fillFolder(tree, "many", 50);
    int visits = 0;
    EXPECT_TRUE(FileSizer::walk(tree.path("many"), [&](const FileSizer::WalkEntry&) {
        return ++visits == 3 ? FileSizer::WalkAction::stop : FileSizer::WalkAction::descend;
    }));
    EXPECT_EQ(visits, 3);
}

TEST(FileSizerWalk, EmptyPathCantStart) {
    int visits = 0;
    EXPECT_FALSE(FileSizer::walk("", [&](const FileSizer::WalkEntry&) {
        ++visits;
        return FileSizer::WalkAction::descend;
    }));
    EXPECT_EQ(visits, 0);
}

} // namespace
} // namespace tarvik::model
