// The newest-change walks on several threads against the same walks on one: the same answers on
// trees with everything a walk meets, at every entry limit that matters. Also run under
// ThreadSanitizer.

#include "model/FileSizer.h"
#include "model/TemporaryFolders.h"
#include "model/ThreadedWalk.h"
#include "platform/ParallelWalk.h"
#include "scanners/developer/ProjectActivity.h"
#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::scanners {
namespace {

using model::FileSizer::WalkAction;
using model::FileSizer::WalkEntry;
using testing::FixtureTree;
using TimePoint = std::chrono::system_clock::time_point;

// A "now" far from every fixture time, so an answer of now can't be mistaken.
const TimePoint kNow = TimePoint(std::chrono::seconds(4'000'000'000));

std::string describe(const std::optional<TimePoint>& date) {
    if (!date) {
        return "none";
    }
    if (*date == kNow) {
        return "now";
    }
    return std::to_string(
        std::chrono::duration_cast<std::chrono::seconds>(date->time_since_epoch()).count());
}

std::string describe(const ProjectActivity::WorkingCopyChange& change) {
    return "date=" + describe(change.date) + " complete=" + std::to_string(change.complete) +
           " repository=" + std::to_string(change.holdsRepository) +
           " clone=" + std::to_string(change.holdsClone);
}

std::string chain(const std::string& start, int levels) {
    std::string path = start;
    for (int level = 0; level < levels; ++level) {
        path += "/d";
    }
    return path;
}

// Folders named with 200 characters, nested until their paths are longer than the system can
// name, with a clone at the bottom: the walks reach it name by name all the same.
constexpr int kLongLevels = 22;
const std::string kLongName(200, 'n');

void makeLongChain(const std::string& start) {
    int fd = ::open(start.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < kLongLevels && fd >= 0; ++level) {
        ::mkdirat(fd, kLongName.c_str(), 0755);
        const int next = ::openat(fd, kLongName.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    ::mkdirat(fd, ".git", 0755);
    ::close(::openat(fd, "deepest", O_CREAT | O_WRONLY, 0644));
    ::close(fd);
}

// FixtureTree removes its tree by whole paths, which fail past the system's limit.
void removeLongChain(const std::string& start) {
    std::vector<int> fds{::open(start.c_str(), O_RDONLY | O_DIRECTORY)};
    while (fds.back() >= 0) {
        fds.push_back(::openat(fds.back(), kLongName.c_str(), O_RDONLY | O_DIRECTORY));
    }
    fds.pop_back();
    if (fds.size() > 1) {
        ::unlinkat(fds.back(), ".git", AT_REMOVEDIR);
        ::unlinkat(fds.back(), "deepest", 0);
    }
    for (std::size_t index = fds.size() - 1; index > 0; --index) {
        ::close(fds[index]);
        ::unlinkat(fds[index - 1], kLongName.c_str(), AT_REMOVEDIR);
    }
    ::close(fds.front());
}

// A working copy wide enough that helper threads start, with hard links, links, FIFOs, folders
// that can't be read, listed or searched, everything the project walk prunes (a ".git" folder
// and file, node_modules, a build folder with its marker, a bare repository it enters), a chain
// of 121 levels and one too deep to name.
void buildTree(FixtureTree& tree) {
    tree.file("wc/first", 7'000);
    for (int top = 0; top < 10; ++top) {
        const std::string folder = "wc/wide/t" + std::to_string(top);
        for (int inner = 0; inner < 6; ++inner) {
            const std::string sub = folder + "/s" + std::to_string(inner);
            for (int file = 0; file < 40; ++file) {
                tree.file(sub + "/f" + std::to_string(file), file * 10);
            }
            tree.hardLink("wc/first", sub + "/first-link");
        }
        tree.symlink("../t0", folder + "/to-first");
        tree.symlink("missing", folder + "/dangling");
        tree.fifo(folder + "/pipe");
    }
    tree.folder("wc/wide/t3/s2/lib/.git/objects");
    tree.fileWithContent("wc/wide/t7/sub/.git", "gitdir: ../../.git/modules/sub\n");

    tree.file("wc/.git/objects/ab/cdef");
    tree.file("wc/node_modules/pkg/index.js");
    tree.folder("wc/node_modules/pkg/.git");
    tree.file("wc/rust/Cargo.toml");
    tree.file("wc/rust/target/debug/out");
    tree.folder("wc/rust/target/dep/.git");
    tree.file("wc/plain/target/kept");
    tree.file("wc/mirror.git/HEAD");
    tree.file("wc/mirror.git/objects/pack/p");

    tree.file("wc/closed/inside/a");
    tree.folder("wc/closed/inside/.git");
    tree.makeUnreadable("wc/closed/inside");
    tree.file("wc/pruned/package.json");
    tree.file("wc/pruned/node_modules/x");
    tree.makeUnreadable("wc/pruned/node_modules"); // skipped before it is read
    tree.file("wc/listable/a");
    tree.setMode("wc/listable", 0444); // names readable, entries not
    tree.file("wc/searchable/a");
    tree.setMode("wc/searchable", 0111); // can be entered, not listed

    tree.file(chain("wc/deep", 121) + "/bottom");
    tree.file(chain("wc/deep", 60) + "/middle");
    makeLongChain(tree.folder("wc/long"));

    // A tree of folders alone answers its newest folder time.
    tree.folder("folders/a/b");
    tree.folder("folders/c");
    tree.setModified("folders/a/b", 1'600'000'000);
    tree.setModified("folders/c", 1'600'000'500);
    tree.setModified("folders/a", 1'500'000'000);
    tree.setModified("folders", 1'400'000'000);
    tree.setModified("wc/wide/t4/s4/f4", 2'000'000'000);
    tree.file("empty-file");
    tree.folder("empty");
}

// Both answers of both walks for each path and limit, or what differs.
std::string mismatches(const std::vector<std::string>& paths,
                       const std::vector<std::int64_t>& limits) {
    std::ostringstream found;
    for (const std::string& path : paths) {
        for (const std::int64_t limit : limits) {
            const auto temporary =
                describe(model::TemporaryFolders::newestChange(path, {}, kNow, limit));
            const auto temporaryAlone =
                describe(model::TemporaryFolders::newestChangeOnOneThread(path, {}, kNow, limit));
            if (temporary != temporaryAlone) {
                found << path << " (limit " << limit << "): temporary " << temporary
                      << " but on one thread " << temporaryAlone << "; ";
            }
            const auto project = describe(ProjectActivity::newestChange(path, limit));
            const auto projectAlone =
                describe(ProjectActivity::newestChangeOnOneThread(path, limit));
            if (project != projectAlone) {
                found << path << " (limit " << limit << "): project " << project
                      << " but on one thread " << projectAlone << "; ";
            }
        }
    }
    return found.str();
}

// The limits around the entry count of the walk at path: the smallest limit at which the walk
// on one thread is whole (found by bisection), one less and one more.
std::vector<std::int64_t> limitsAroundProjectCount(const std::string& path) {
    std::int64_t low = 1;
    std::int64_t high = 1'000'000;
    while (low < high) {
        const std::int64_t middle = (low + high) / 2;
        if (ProjectActivity::newestChangeOnOneThread(path, middle).complete) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return {low - 1, low, low + 1};
}

// Every entry FileSizer::walk shows, counted as it counts them.
std::int64_t entryCount(const std::string& path) {
    std::int64_t count = 0;
    model::FileSizer::walk(path, [&count](const WalkEntry&) {
        ++count;
        return WalkAction::descend;
    });
    return count;
}

std::string line(const WalkEntry& entry) {
    return std::to_string(static_cast<int>(entry.kind)) + " " + std::to_string(entry.level) + " " +
           std::string(entry.path) + " " + std::string(entry.name) + " " +
           std::to_string(entry.status != nullptr ? entry.status->st_ino : 0);
}

WalkAction prune(const WalkEntry& entry) {
    return entry.level > 0 && (entry.name == "node_modules" || entry.name == "target")
               ? WalkAction::skip
               : WalkAction::descend;
}

// The entries both walks show, sorted, with the count each gives, or what differs.
std::string walkMismatches(const std::string& root) {
    std::vector<std::string> expected;
    model::FileSizer::walk(root, [&expected](const WalkEntry& entry) {
        expected.push_back(line(entry));
        return prune(entry);
    });
    std::sort(expected.begin(), expected.end());
    std::string found;
    for (const std::size_t threads : {1, 3, 8}) {
        model::ThreadedWalk walk(root, 1'000'000, threads, 0);
        std::vector<std::vector<std::string>> lines(walk.threads());
        const auto outcome = walk.run([&lines](std::size_t thread, const WalkEntry& entry) {
            lines[thread].push_back(line(entry));
            return prune(entry);
        });
        std::vector<std::string> shown;
        for (const auto& part : lines) {
            shown.insert(shown.end(), part.begin(), part.end());
        }
        std::sort(shown.begin(), shown.end());
        if (shown != expected || outcome.entries != static_cast<std::int64_t>(expected.size()) ||
            !outcome.isWhole()) {
            found += std::to_string(threads) + " threads: " + std::to_string(shown.size()) +
                     " entries shown, " + std::to_string(outcome.entries) + " counted, " +
                     std::to_string(expected.size()) + " on one thread";
            std::vector<std::string> differing;
            std::set_symmetric_difference(shown.begin(), shown.end(), expected.begin(),
                                          expected.end(), std::back_inserter(differing));
            for (std::size_t index = 0; index < std::min<std::size_t>(differing.size(), 4);
                 ++index) {
                found += " [" + differing[index] + "]";
            }
            found += "; ";
        }
    }
    return found;
}

class ParallelNewestChange : public ::testing::Test {
protected:
    void SetUp() override { buildTree(m_tree); }
    void TearDown() override { removeLongChain(m_tree.path("wc/long")); }

    std::vector<std::string> paths() const {
        std::vector<std::string> paths;
        for (const char* relative :
             {"", "wc", "wc/", "wc/wide", "wc/closed", "wc/closed/inside", "wc/pruned",
              "wc/listable", "wc/searchable", "wc/deep", "wc/long", "folders", "empty",
              "empty-file", "wc/wide/t0/to-first", "wc/wide/t0/pipe", "missing"}) {
            paths.push_back(m_tree.path(relative));
        }
        return paths;
    }

    FixtureTree m_tree;
};

TEST_F(ParallelNewestChange, ShowsTheEntriesOfTheWalkOnOneThreadCountedAlike) {
    EXPECT_EQ(walkMismatches(m_tree.path("wc")), "");
    const std::string root = m_tree.path("wc");
    TARVIK_RUN_UNPRIVILEGED(unprivileged, walkMismatches(root));
    EXPECT_EQ(unprivileged, "");
}

TEST_F(ParallelNewestChange, AnswersAsTheWalksOnOneThreadDo) {
    const std::vector<std::int64_t> limits{1, 2, 5, 1'000'000};
    EXPECT_EQ(mismatches(paths(), limits), "");
    const auto all = paths();
    TARVIK_RUN_UNPRIVILEGED(unprivileged, mismatches(all, limits));
    EXPECT_EQ(unprivileged, "");

    // The fixture holds what the answers are about.
    const auto whole = ProjectActivity::newestChange(m_tree.path("wc/wide"), 1'000'000);
    EXPECT_TRUE(whole.complete && whole.holdsRepository && whole.holdsClone) << describe(whole);
    EXPECT_EQ(describe(model::TemporaryFolders::newestChange(m_tree.path("folders"), {}, kNow)),
              "1600000500");
    EXPECT_NE(describe(model::TemporaryFolders::newestChange(m_tree.path("wc/long"), {}, kNow)),
              "now");
    EXPECT_TRUE(ProjectActivity::newestChange(m_tree.path("wc/long"), 1'000'000).holdsClone);
}

TEST_F(ParallelNewestChange, AgreeJustUnderAtAndJustOverTheLimit) {
    // Readable whatever the user: the cut alone decides.
    const std::string wide = m_tree.path("wc/wide");
    const std::int64_t count = entryCount(wide);
    ASSERT_GT(count, platform::ParallelWalk::kHelpAfter);
    EXPECT_EQ(mismatches({wide}, {count - 1, count, count + 1}), "");
    EXPECT_EQ(describe(model::TemporaryFolders::newestChange(wide, {}, kNow, count - 1)), "now");
    EXPECT_NE(describe(model::TemporaryFolders::newestChange(wide, {}, kNow, count)), "now");

    const auto limits = limitsAroundProjectCount(wide);
    EXPECT_EQ(mismatches({wide}, limits), "");
    EXPECT_TRUE(ProjectActivity::newestChange(wide, limits[1]).complete);
    EXPECT_FALSE(ProjectActivity::newestChange(wide, limits[0]).complete);

    // Where an unreadable folder is shown twice on one thread, every limit around it.
    std::vector<std::int64_t> small;
    for (std::int64_t limit = 1; limit <= 30; ++limit) {
        small.push_back(limit);
    }
    const std::vector<std::string> unreadable{m_tree.path("wc/closed"), m_tree.path("wc/pruned")};
    EXPECT_EQ(mismatches(unreadable, small), "");
    TARVIK_RUN_UNPRIVILEGED(unprivileged, mismatches(unreadable, small));
    EXPECT_EQ(unprivileged, "");
}

TEST_F(ParallelNewestChange, AStopGivesAnAnswerOfSomeMomentOfTheWalk) {
    const std::string root = m_tree.path("wc/wide");
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(describe(model::TemporaryFolders::newestChange(root, stopped.get_token(), kNow)),
              "now");
    EXPECT_EQ(
        describe(ProjectActivity::newestChange(root, 1'000'000, stopped.get_token())),
        describe(ProjectActivity::newestChangeOnOneThread(root, 1'000'000, stopped.get_token())));

    const auto whole = describe(ProjectActivity::newestChange(root, 1'000'000));
    const auto wholeTemporary = describe(model::TemporaryFolders::newestChange(root, {}, kNow));
    for (int round = 0; round < 4; ++round) {
        std::stop_source source;
        std::jthread stopper([&source] { source.request_stop(); });
        const auto temporary =
            describe(model::TemporaryFolders::newestChange(root, source.get_token(), kNow));
        const auto project = ProjectActivity::newestChange(root, 1'000'000, source.get_token());
        stopper.join();
        EXPECT_TRUE(temporary == "now" || temporary == wholeTemporary) << temporary;
        EXPECT_TRUE(!project.complete || describe(project) == whole) << describe(project);
    }
}

} // namespace
} // namespace tarvik::scanners
