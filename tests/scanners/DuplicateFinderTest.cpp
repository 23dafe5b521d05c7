/*
 * Exercises DuplicateFinder::items against real files written into a FixtureTree, with FakeFacts
 * supplying creation times and block-sharing answers. Each test builds File candidates by
 * lstat-ing paths, so device, inode, allocated size and content stamp match the disk at that
 * moment. Later edits to the tree then show that copies are checked again before they are
 * reported. The assertions cover grouping by size and content, ordering by creation time then
 * path, dropping clones and changed files, stop requests, descriptor exhaustion and unreadable
 * files.
 */
#include "scanners/developer/DuplicateFinder.h"

#include "ScanTestKit.h"

#include "model/PathDisplay.h"
#include "model/ScanProgress.h"
#include "platform/DescriptorBudget.h"
#include "platform/Timestamps.h"
#include "platform/UniqueFd.h"
#include "support/DescriptorPressure.h"
#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::scanners {
namespace {

using DuplicateFinder::File;
using model::CleanupItem;
using model::Clock;
using testing::FixtureTree;
using testing::ids;

// File facts with injected creation times and clones, counting how often they are asked.
class FakeFacts : public platform::FileFacts {
public:
    // Paths missing from this map get no creation time; the ordering test relies on this for its
    // undated copy.
    std::map<std::string, TimePoint> created;
    // Paths listed here answer true to mayShareBlocks, and the tests expect them never to appear
    // in a group.
    std::set<std::string> clones;
    // Counts calls to both overrides. It is mutable because the overrides are const, and atomic so
    // the count stays exact if several threads ask.
    mutable std::atomic<int> questions{0};

    std::optional<TimePoint> creationTime(const std::string& path) const override {
        ++questions;
        const auto found = created.find(path);
        return found == created.end() ? std::nullopt : std::optional(found->second);
    }
    bool mayShareBlocks(const std::string& path) const override {
        ++questions;
        return clones.count(path) > 0;
    }
};

// A fixed seed makes the content reproducible, and distinct seeds give different content of the
// same length, which is how the look-alike files are made.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Builds the File a walk would have recorded. Allocated bytes come from st_blocks in 512-byte
// units, and the stamp pairs the size with the nanosecond modification time. A failed lstat is
// reported as a test failure, but a File is still returned, built from the zeroed stat.
File candidate(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return File{path,
                status.st_size,
                static_cast<std::int64_t>(status.st_blocks) * 512,
                platform::DeviceID::of(status),
                static_cast<std::uint64_t>(status.st_ino),
                {status.st_size, platform::saturatingNanoseconds(status.st_mtim)}};
}

std::vector<File> candidates(const std::vector<std::string>& paths) {
    std::vector<File> files;
    for (const std::string& path : paths) {
        files.push_back(candidate(path));
    }
    return files;
}

// Gives midnight UTC on 1 June of the given year, since tm_mon counts from 0. timegm keeps the
// local time zone from shifting the result.
Clock::time_point year(int value) {
    std::tm date{};
    date.tm_year = value - 1900;
    date.tm_mon = 5;
    date.tm_mday = 1;
    return Clock::from_time_t(::timegm(&date));
}

// Far larger than 64 KiB, so a copy that differs only near its end has the same first 64 KiB as
// the original.
constexpr std::size_t kTwoMegabytes = 2'000'000;

// Of the five candidates only a and b are real copies. link shares a's inode, sameSize matches
// only the length, and same-start differs only in its tail. b comes first because 2019 is earlier
// than 2020.
TEST(DuplicateFinder, GroupsOnlyTheIdenticalFilesAmongLinksAndLookAlikes) {
    FixtureTree tree;
    const std::string content = randomBytes(kTwoMegabytes, 1);
    const std::string a = tree.fileWithContent("a.bin", content);
    const std::string b = tree.fileWithContent("copy/b.bin", content);
    const std::string link = tree.hardLink("a.bin", "link.bin");
    const std::string sameSize =
        tree.fileWithContent("same-size.bin", randomBytes(kTwoMegabytes, 2));
    std::string sameStart = content;
    sameStart[kTwoMegabytes - 10] ^= 0x55; // differs only after the first 64 KiB
    const std::string late = tree.fileWithContent("same-start.bin", sameStart);
    FakeFacts facts;
    facts.created = {{a, year(2020)}, {b, year(2019)}};
    model::ScanProgress progress;

    const auto rows =
        DuplicateFinder::items(candidates({a, link, sameSize, b, late}), &progress, {}, facts)
            .items;

    ASSERT_EQ(ids(rows), (std::vector<std::string>{b, a}));
    EXPECT_EQ(rows[0].badge, "Oldest copy");
    EXPECT_TRUE(rows[0].isOldestCopy);
    EXPECT_FALSE(rows[1].badge);
    EXPECT_FALSE(rows[1].isOldestCopy);
    for (const CleanupItem& row : rows) {
        EXPECT_EQ(row.category, model::CategoryID::duplicates);
        EXPECT_EQ(row.duplicateGroup, b);
        // The row size is the allocated size from st_blocks, not the logical length.
        EXPECT_EQ(row.size, candidate(row.id).allocated);
        EXPECT_EQ(row.title, model::PathDisplay::abbreviated(row.id));
        EXPECT_FALSE(row.safetyLevel);
        EXPECT_FALSE(row.lockedReason);
        // Each row is a trash removal of exactly one target, pinned to the path, device, inode and
        // stamp seen when the candidate was built.
        const auto& removal = std::get<model::TrashRemoval>(row.removal);
        ASSERT_EQ(removal.targets.size(), 1U);
        const File seen = candidate(row.id);
        model::FileTarget expected;
        expected.path = seen.path;
        expected.device = seen.device;
        expected.inode = seen.inode;
        expected.content = seen.stamp;
        EXPECT_EQ(removal.targets[0], expected);
    }
    // The row date is the creation time taken from facts.
    EXPECT_EQ(rows[0].date, year(2019));
    // The hard link is one file: the size group of four distinct files was hashed.
    EXPECT_EQ(progress.read().entries, 4);
}

// a is 3 bytes and b is 5, and the link is a's own inode, so no length is shared by two distinct
// files.
TEST(DuplicateFinder, NothingToOpenWhenNoTwoLengthsAgree) {
    FixtureTree tree;
    const std::string a = tree.fileWithContent("a", "one");
    const std::string b = tree.fileWithContent("b", "three");
    const std::string link = tree.hardLink("a", "a-link");
    FakeFacts facts;
    EXPECT_TRUE(DuplicateFinder::items({}, nullptr, {}, facts).items.empty());
    EXPECT_TRUE(DuplicateFinder::items(candidates({a, b, link}), nullptr, {}, facts).items.empty());
    // Zero questions shows that facts are consulted only once some length group has two distinct
    // files.
    EXPECT_EQ(facts.questions, 0);
}

// With two copies, dropping the clone b leaves a alone, so there is no group. With three copies, a
// and c still pair.
TEST(DuplicateFinder, ClonesAreNeverReported) {
    FixtureTree tree;
    const std::string content = randomBytes(100'000, 3);
    const std::string a = tree.fileWithContent("a", content);
    const std::string b = tree.fileWithContent("b", content);
    const std::string c = tree.fileWithContent("c", content);
    FakeFacts facts;
    facts.clones = {b};
    EXPECT_TRUE(DuplicateFinder::items(candidates({a, b}), nullptr, {}, facts).items.empty());
    auto rows = DuplicateFinder::items(candidates({a, b, c}), nullptr, {}, facts).items;
    std::sort(rows.begin(), rows.end(), [](auto& x, auto& y) { return x.id < y.id; });
    EXPECT_EQ(ids(rows), (std::vector<std::string>{a, c}));
}

TEST(DuplicateFinder, SmallFilesAreGroupedOnTheirWholeContent) {
    FixtureTree tree;
    // 65,536 bytes is exactly 64 KiB. c differs from a and b only in its final byte and must still
    // be left out.
    const std::string a = tree.fileWithContent("a", std::string(65'536, 'x'));
    const std::string b = tree.fileWithContent("b", std::string(65'536, 'x'));
    const std::string c = tree.fileWithContent("c", std::string(65'535, 'x') + "y");
    FakeFacts facts;
    EXPECT_EQ(ids(DuplicateFinder::items(candidates({c, b, a}), nullptr, {}, facts).items),
              (std::vector<std::string>{a, b}));
}

// Expected order is 2019, then 2020, then five seconds after now, and the undated copy last.
TEST(DuplicateFinder, OrdersCopiesByCreationThenPath) {
    FixtureTree tree;
    const std::string content = randomBytes(70'000, 4);
    const std::string undated = tree.fileWithContent("a-undated", content);
    const std::string newer = tree.fileWithContent("b-2020", content);
    const std::string older = tree.fileWithContent("c-2019", content);
    const std::string recent = tree.fileWithContent("d-recent", content);
    FakeFacts facts;
    // Passing now fixes the moment the relative detail text is measured from.
    const Clock::time_point now = year(2024);
    facts.created = {
        {newer, year(2020)}, {older, year(2019)}, {recent, now + std::chrono::seconds(5)}};

    const auto rows =
        DuplicateFinder::items(candidates({undated, newer, older, recent}), nullptr, {}, facts, now)
            .items;

    ASSERT_EQ(ids(rows), (std::vector<std::string>{older, newer, recent, undated}));
    EXPECT_EQ(rows[0].badge, "Oldest copy");
    // June 2019 to June 2024 gives "5 years ago".
    EXPECT_EQ(rows[0].detail, "created 5 years ago");
    // A creation time 5 seconds after now still reads "created just now".
    EXPECT_EQ(rows[2].detail, "created just now");
    // An undated copy gets an empty detail and no date.
    EXPECT_EQ(rows[3].detail, "");
    EXPECT_FALSE(rows[3].date);

    // Without any date, and with equal dates, the lesser path is the oldest copy.
    FakeFacts none;
    EXPECT_EQ(ids(DuplicateFinder::items(candidates({recent, undated}), nullptr, {}, none).items),
              (std::vector<std::string>{undated, recent}));
    FakeFacts same;
    same.created = {{recent, year(2019)}, {undated, year(2019)}};
    EXPECT_EQ(ids(DuplicateFinder::items(candidates({recent, undated}), nullptr, {}, same).items),
              (std::vector<std::string>{undated, recent}));
}

// seen is captured before the edits. Afterwards b has a new modification time, c is a symlink, d
// is a different inode holding the same bytes, and later e is deleted. Only copies that still
// match their recorded identity count.
TEST(DuplicateFinder, LeavesOutCopiesThatChangedOrWereReplacedSinceTheWalk) {
    FixtureTree tree;
    const std::string content = randomBytes(200'000, 5);
    const std::string a = tree.fileWithContent("a", content);
    const std::string b = tree.fileWithContent("b", content);
    const std::string c = tree.fileWithContent("c", content);
    const std::string d = tree.fileWithContent("d", content);
    const std::string e = tree.fileWithContent("e", content);
    const std::vector<File> seen = candidates({a, b, c, d, e});
    FakeFacts facts;

    tree.setModified("b", 1'000'000'000); // same content, other time
    ASSERT_EQ(::unlink(c.c_str()), 0);    // now a link to a's content
    tree.symlink(a, "c");
    ASSERT_EQ(::unlink(d.c_str()), 0);   // replaced: another inode
    tree.fileWithContent("scratch", ""); // keep d's inode from coming back
    tree.fileWithContent("d", content);

    EXPECT_EQ(ids(DuplicateFinder::items(seen, nullptr, {}, facts).items),
              (std::vector<std::string>{a, e}));

    ASSERT_EQ(::unlink(e.c_str()), 0);
    // With e gone, a is the only unchanged copy, and a single copy forms no group.
    EXPECT_TRUE(DuplicateFinder::items(seen, nullptr, {}, facts).items.empty());
}

// There are two length groups, 100,000 bytes (a, b) and 90,000 bytes (c, d, e). Their 2 + 3 = 5
// entries are counted even though the stop, requested up front, lets nothing be hashed.
TEST(DuplicateFinder, AStopBeforeHashingGivesNoRowsButCountsTheGroups) {
    FixtureTree tree;
    const std::string first = randomBytes(100'000, 6);
    const std::string second = randomBytes(90'000, 7);
    const std::vector<File> files =
        candidates({tree.fileWithContent("a", first), tree.fileWithContent("b", first),
                    tree.fileWithContent("c", second), tree.fileWithContent("d", second),
                    tree.fileWithContent("e", second)});
    std::stop_source stop;
    stop.request_stop();
    model::ScanProgress progress;
    FakeFacts facts;
    EXPECT_TRUE(DuplicateFinder::items(files, &progress, stop.get_token(), facts).items.empty());
    EXPECT_EQ(progress.read().entries, 5);
}

// StoppingFacts requests the stop at the first clone question. A total of exactly one question
// shows that the token is checked before each further candidate.
TEST(DuplicateFinder, AStopDuringTheCloneChecksOpensNoFurtherCandidate) {
    // Asks for the stop while the first candidate is checked for clones.
    class StoppingFacts : public FakeFacts {
    public:
        explicit StoppingFacts(std::stop_source& stop) : m_stop(stop) {}
        bool mayShareBlocks(const std::string& path) const override {
            m_stop.request_stop();
            return FakeFacts::mayShareBlocks(path);
        }

    private:
        std::stop_source& m_stop;
    };
    FixtureTree tree;
    const std::string content = randomBytes(10'000, 9);
    std::vector<std::string> paths;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        paths.push_back(tree.fileWithContent(name, content));
    }
    std::stop_source stop;
    StoppingFacts facts(stop);
    EXPECT_TRUE(
        DuplicateFinder::items(candidates(paths), nullptr, stop.get_token(), facts).items.empty());
    EXPECT_EQ(facts.questions, 1);
}

TEST(DuplicateFinder, ADeviceNumberThatDiffersAboveItsLow32BitsIsAnotherFile) {
    FixtureTree tree;
    const std::string content = randomBytes(10'000, 10);
    std::vector<File> files =
        candidates({tree.fileWithContent("a", content), tree.fileWithContent("b", content),
                    tree.fileWithContent("c", content)});
    // Same low 32 bits, same inode: a file of another file system, so not the one on disk.
    files[2].device = platform::DeviceID(files[2].device.value() + (std::uint64_t{1} << 32));
    // Confirms that the narrowed 32-bit values collide, so only the full 64-bit device comparison
    // can tell c apart.
    ASSERT_EQ(files[2].device.narrowed(), files[0].device.narrowed());
    FakeFacts facts;
    const auto rows = DuplicateFinder::items(files, nullptr, {}, facts).items;
    // c is left out, leaving a and b.
    EXPECT_EQ(ids(rows), (std::vector<std::string>{files[0].path, files[1].path}));
}

// The default FileFacts answers from the real file system, and two freshly written copies are
// expected not to share blocks. duplicateGroup names the path of the first row, the oldest copy.
TEST(DuplicateFinder, RealFileFactsTreatPlainCopiesAsDistinctFiles) {
    FixtureTree tree;
    const std::string content = randomBytes(1'000'000, 8);
    const std::string a = tree.fileWithContent("a", content);
    const std::string b = tree.fileWithContent("b", content);
    const auto rows =
        DuplicateFinder::items(candidates({a, b}), nullptr, {}, platform::FileFacts{}).items;
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].duplicateGroup, rows[0].id);
}

// A process out of descriptors as the copies are compared: the comparison waits for one to be
// given back rather than pass the copies over.
TEST(DuplicateFinder, CopiesAreComparedOnceADescriptorIsGivenBack) {
    FixtureTree tree;
    const std::string content = randomBytes(10'000, 11);
    const std::vector<File> files =
        candidates({tree.fileWithContent("a", content), tree.fileWithContent("b", content)});
    FakeFacts facts;
    // Also a first comparison before the limit: the undefined-behaviour checker and the digest
    // library each need a descriptor the first time.
    ASSERT_EQ(DuplicateFinder::items(files, nullptr, {}, facts).items.size(), 2U);

    // Threads start from one type: the checker needs a descriptor the first time it meets one.
    const auto start = [](std::function<void()> body) { return std::jthread(std::move(body)); };
    start([] {});
    model::ScanOutput output;
    {
        // Caps the process at 8 descriptors for this scope. takeEveryFreeDescriptor then holds
        // every remaining one, so the worker can open none.
        const testing::LowDescriptorLimit limit(8);
        ASSERT_TRUE(limit.isSet());
        std::vector<platform::UniqueFd> taken;
        testing::takeEveryFreeDescriptor(taken);
        std::atomic<bool> isDone{false};
        // The comparison runs on its own thread because it is expected to block until a descriptor
        // comes back.
        const std::jthread comparing = start([&] {
            output = DuplicateFinder::items(files, nullptr, {}, facts);
            isDone = true;
        });
        // Given back once the comparison waits (or ended without waiting, which fails below).
        const auto hang = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        // Spins until the finder reports that it is waiting, or it has finished, or two minutes
        // have passed, so the test can't hang without end.
        while (!isDone && platform::DescriptorBudget::waitsForDescriptorsNow() == 0 &&
               std::chrono::steady_clock::now() < hang) {
            std::this_thread::yield();
        }
        // Closing the held descriptors lets the waiting comparison go on. The jthread is
        // destroyed, and so joined, at scope exit after this, so output is complete before it is
        // checked below.
        taken.clear();
    }
    EXPECT_EQ(ids(output.items), (std::vector<std::string>{files[0].path, files[1].path}));
    // No note is expected, so waiting for a descriptor is not counted as a file that couldn't be
    // read.
    EXPECT_TRUE(output.notes.empty());
}

// A copy that can't be read is left out of the comparison, and the note says how many were.
TEST(DuplicateFinder, CopiesThatCantBeReadAreCountedInTheNote) {
    FixtureTree tree;
    const std::string content = randomBytes(10'000, 12);
    const std::vector<File> files =
        candidates({tree.fileWithContent("a", content), tree.fileWithContent("b", content),
                    tree.fileWithContent("c", content), tree.fileWithContent("d", content)});
    // Permission bits alone make these files unreadable, and that only holds for an unprivileged
    // process, since root bypasses them.
    tree.makeUnreadable("c");
    tree.makeUnreadable("d");
    FakeFacts facts;
    TARVIK_RUN_UNPRIVILEGED(seen, [&] {
        const model::ScanOutput output = DuplicateFinder::items(files, nullptr, {}, facts);
        // Joins the row ids and the notes into one string returned from the body, so they can be
        // compared as a single value.
        std::string text;
        for (const std::string& id : ids(output.items)) {
            text += id + ";";
        }
        for (const std::string& note : output.notes) {
            text += note;
        }
        return text;
    }());
    EXPECT_EQ(seen, files[0].path + ";" + files[1].path + ";" +
                        "2 files couldn't be read, so they weren't compared.");
    // Checks the singular wording for a count of one.
    EXPECT_EQ(DuplicateFinder::unreadableFilesNote(1),
              "1 file couldn't be read, so it wasn't compared.");
}

} // namespace
} // namespace tarvik::scanners
