// The walk on several threads against the walk on one: the same entries and the same sizes on
// trees with everything a walk meets. Also run under ThreadSanitizer.

#include "MeasurementText.h"

#include "model/FileSizer.h"
#include "model/FolderFingerprint.h"
#include "model/ScanProgress.h"
#include "platform/DirectoryWalk.h"
#include "platform/ParallelWalk.h"
#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tarvik::model {
namespace {

using testing::FixtureTree;
// The measurement's line, beside the fingerprint's below.
using model::describe;

// Builds a path of nested d folders under deep, e.g. chain(3) is "deep/d/d/d".
std::string chain(int levels) {
    std::string path = "deep";
    for (int level = 0; level < levels; ++level) {
        path += "/d";
    }
    return path;
}

// Wide enough to give every thread folders (over ParallelWalk::kHelpAfter entries), with hard links
// between far-apart folders, links, FIFOs, folders that can't be read or searched, and a chain of
// 121 levels.
void buildMixedTree(FixtureTree& tree) {
    // A 70'000-byte file that each of the 72 subfolders, and the closed folder, hard-link to, so a
    // measure must count its blocks once even when threads meet it apart.
    tree.file("first", 70'000);
    for (int top = 0; top < 12; ++top) {
        const std::string folder = "wide/t" + std::to_string(top);
        for (int inner = 0; inner < 6; ++inner) {
            const std::string sub = folder + "/s" + std::to_string(inner);
            for (int file = 0; file < 40; ++file) {
                // 12 × 6 × 40 = 2'880 files with varied sizes, e.g. top 1, inner 2, file 3 gives
                // (7 + 6 + 3) × 113 = 1'808 bytes.
                tree.file(sub + "/f" + std::to_string(file), (top * 7 + inner * 3 + file) * 113);
            }
            tree.hardLink("first", sub + "/first-link");
        }
        // A link to a sibling folder, which must not be walked into, beside a dangling link and a
        // FIFO.
        tree.symlink("../t0", folder + "/to-first");
        tree.symlink("missing", folder + "/dangling");
        tree.fifo(folder + "/pipe");
    }
    tree.file("closed/inside/a", 9'000);
    tree.hardLink("first", "closed/inside/hidden-link");
    // The hard link inside closed/inside cannot be reached once the folder is unreadable.
    tree.makeUnreadable("closed/inside");
    tree.file("listable/a", 1'000);
    tree.file("listable/b", 2'000);
    tree.setMode("listable", 0444); // names readable, entries not: each is unreadable
    tree.file("searchable/a", 3'000);
    tree.setMode("searchable", 0111); // can be entered but not listed
    // chain(60) is a prefix of chain(121), so middle sits halfway down the same 121-level chain.
    tree.file(chain(121) + "/bottom", 4'000);
    tree.file(chain(60) + "/middle", 5'000);
    tree.setModified("first", 2'000'000'000);
}

// A line for the fingerprint overloads the measurement's describe, and the using declaration above
// keeps both overloads visible here.
std::string describe(const FolderFingerprint::Fingerprint& f) {
    std::ostringstream out;
    out << "files=" << f.files << " bytes=" << f.bytes << " unreadable=" << f.unreadable
        << " latestChange=" << f.latestChange << " layout=" << f.layout << " stamps=" << f.stamps
        << " statusStamps=" << f.statusStamps;
    return out.str();
}

// Both fingerprints of each path, or what differs.
std::string fingerprintMismatches(const std::vector<std::string>& paths) {
    // Stays empty when every path gives the same text on both walks.
    std::string found;
    for (const std::string& path : paths) {
        const auto parallel = describe(FolderFingerprint::fingerprint(path));
        const auto single = describe(FolderFingerprint::fingerprintOnOneThread(path));
        if (parallel != single) {
            found += path + ": " + parallel + " but on one thread " + single + "; ";
        }
    }
    return found;
}

// Every entry as "kind level name inode", sorted: the same lines for the same walk.
std::vector<std::string> sequentialEntries(const std::string& root) {
    std::vector<std::string> lines;
    platform::DirectoryWalk walk(root);
    // next returns entries until it gives a null pointer.
    while (const auto* entry = walk.next()) {
        lines.push_back(std::to_string(static_cast<int>(entry->kind)) + " " +
                        std::to_string(entry->level) + " " + std::string(entry->name) + " " +
                        std::to_string(entry->status ? entry->status->st_ino : 0));
    }
    // Sorting removes the order of the walk, so only the set of entries is compared.
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> parallelEntries(const std::string& root, std::size_t threads) {
    platform::ParallelWalk walk(root, threads, 0);
    // One list per walk thread, sized by walk.threads() rather than the requested count; each
    // callback writes only to its own thread's list, so no lock is needed.
    std::vector<std::vector<std::string>> perThread(walk.threads());
    std::int64_t counted = 0;
    std::mutex countMutex;
    walk.run(
        [&](std::size_t thread, const platform::ParallelWalk::Entry& entry) {
            perThread[thread].push_back(std::to_string(static_cast<int>(entry.kind)) + " " +
                                        std::to_string(entry.level) + " " +
                                        std::string(entry.name) + " " +
                                        std::to_string(entry.status ? entry.status->st_ino : 0));
            // Every folder is entered, matching the walk on one thread.
            return platform::ParallelWalk::Action::descend;
        },
        [&](std::size_t, std::int64_t shown) {
            // Progress reports may come from several threads at once, so the total is kept under a
            // mutex.
            std::lock_guard lock(countMutex);
            counted += shown;
            return false;
        });
    std::vector<std::string> lines;
    for (auto& part : perThread) {
        lines.insert(lines.end(), part.begin(), part.end());
    }
    std::sort(lines.begin(), lines.end());
    // The counts reported as progress must add up to exactly the number of entries shown.
    EXPECT_EQ(counted, static_cast<std::int64_t>(lines.size()));
    return lines;
}

TEST(ParallelWalk, ShowsEveryEntryOnceWithTheKindTheWalkOnOneThreadGives) {
    FixtureTree tree;
    buildMixedTree(tree);
    const std::string root = tree.root();
    TARVIK_RUN_UNPRIVILEGED(mismatch, ([&] {
                                const auto expected = sequentialEntries(root);
                                std::string found;
                                // One, three and eight threads must each give the same sorted
                                // lines as the walk on one thread.
                                for (const std::size_t threads : {1, 3, 8}) {
                                    if (parallelEntries(root, threads) != expected) {
                                        found +=
                                            "differs on " + std::to_string(threads) + " threads; ";
                                    }
                                }
                                return found;
                            }()));
    EXPECT_EQ(mismatch, "");
}

TEST(ParallelWalk, RootsThatAreNoFolderAreShownAlone) {
    FixtureTree tree;
    tree.file("file", 100);
    tree.symlink("file", "link");
    tree.fifo("pipe");
    for (const char* name : {"file", "link", "pipe", "missing"}) {
        EXPECT_EQ(parallelEntries(tree.path(name), 4), sequentialEntries(tree.path(name))) << name;
    }
}

TEST(ParallelMeasure, GivesTheMeasurementOfTheWalkOnOneThread) {
    FixtureTree tree;
    buildMixedTree(tree);
    const std::string root = tree.root();
    TARVIK_RUN_UNPRIVILEGED(both, ([&] {
                                ScanProgress progress;
                                const auto parallel = FileSizer::measure(root, &progress);
                                const auto single = FileSizer::measureOnOneThread(root);
                                return describe(parallel) + " | " + describe(single) + " | " +
                                       std::to_string(progress.read().entries);
                            }()));
    // both is "parallel | single | entries"; cutting after the first separator leaves "single |
    // entries".
    const std::string single = both.substr(both.find(" | ") + 3);
    // Compares the parallel measurement with the single-thread one, without the entry count.
    EXPECT_EQ(both.substr(0, both.find(" | ")), single.substr(0, single.find(" | ")));
    // The closed, listable and searchable folders must together give four unreadable entries; the
    // trailing space keeps a larger number such as 40 from matching.
    EXPECT_NE(both.find("unreadable=4 "), std::string::npos) << both;
    for (const char* path : {"", "wide", "wide/t3", "closed", "deep"}) {
        EXPECT_EQ(describe(FileSizer::measure(tree.path(path))),
                  describe(FileSizer::measureOnOneThread(tree.path(path))))
            << path;
    }
}

TEST(ParallelFingerprint, GivesTheFingerprintOfTheWalkOnOneThread) {
    FixtureTree tree;
    buildMixedTree(tree);
    // Finder files at two depths must be skipped by both walks in the same way.
    tree.file("wide/t1/.DS_Store", 10);
    tree.file("wide/t2/s1/._f1", 10);
    // Covers the root with and without a trailing slash, a folder, a file, a link, a missing path
    // and an unreadable folder.
    std::vector<std::string> paths{tree.root(),
                                   tree.root() + "/",
                                   tree.path("wide"),
                                   tree.path("first"),
                                   tree.path("wide/t0/to-first"),
                                   tree.path("missing"),
                                   tree.path("closed")};
    EXPECT_EQ(fingerprintMismatches(paths), "");
    // The same comparison again through TARVIK_RUN_UNPRIVILEGED, where the unreadable folders also
    // refuse access.
    TARVIK_RUN_UNPRIVILEGED(unprivileged, fingerprintMismatches(paths));
    EXPECT_EQ(unprivileged, "");
}

TEST(ParallelMeasure, MeasurementsSideBySideShareTheThreadsAndAgree) {
    FixtureTree tree;
    buildMixedTree(tree);
    const std::string expected = describe(FileSizer::measureOnOneThread(tree.root()));
    std::vector<std::string> results(6);
    {
        // Six measurements of the same tree run at once; the jthreads join when the block ends,
        // before results are read.
        std::vector<std::jthread> threads;
        for (std::size_t index = 0; index < results.size(); ++index) {
            threads.emplace_back(
                [&, index] { results[index] = describe(FileSizer::measure(tree.root())); });
        }
    }
    for (const std::string& result : results) {
        EXPECT_EQ(result, expected);
    }
}

TEST(ParallelMeasure, AStopDuringTheWalkEndsItAsUnreadable) {
    FixtureTree tree;
    for (int folder = 0; folder < 40; ++folder) {
        for (int file = 0; file < 200; ++file) {
            // 40 folders with 200 files each, 8'000 files in all.
            tree.file("f" + std::to_string(folder) + "/" + std::to_string(file));
        }
    }
    std::stop_source source;
    ScanProgress progress;
    // The stop is requested from another thread while the walk runs, so the walk may either finish
    // or be cut short.
    std::jthread stopper([&] { source.request_stop(); });
    const auto result = FileSizer::measure(tree.root(), &progress, source.get_token());
    stopper.join();
    const auto whole = FileSizer::measureOnOneThread(tree.root());
    // A walk that came back readable must equal the full single-thread measurement.
    if (result.readable) {
        EXPECT_EQ(describe(result), describe(whole)); // finished before the stop came
    } else {
        // A stopped walk reports one unreadable entry and no more files than the whole tree holds.
        EXPECT_EQ(result.unreadable, 1);
        EXPECT_LE(result.files, whole.files);
    }
    // 8'041 is the 8'000 files, the 40 folders and the root, so progress never counts an entry
    // twice.
    EXPECT_LE(progress.read().entries, 8'041);
}

} // namespace
} // namespace tarvik::model
