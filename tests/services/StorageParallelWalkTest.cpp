// The storage walk on several threads against the walk on one: the same partial, line for line,
// on a home folder with everything a walk meets, for every kind of root; and a stop. Also run
// under ThreadSanitizer.

#include "services/StorageWalker.h"
#include "support/DescriptorPressure.h"
#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tarvik::services::StorageAnalyzer {
namespace {

using testing::FixtureTree;

std::string kindText(std::optional<StorageBucket> kind) {
    return kind ? std::string(rawValue(*kind)) : "-";
}

// Every figure of a partial as lines; maps in a fixed order, lists in their own.
std::vector<std::string> linesOf(const Partial& partial, std::int64_t entries) {
    std::vector<std::string> lines{"entries " + std::to_string(entries)};
    const std::map<StorageBucket, std::int64_t> totals(partial.totals.begin(),
                                                       partial.totals.end());
    for (const auto& [bucket, bytes] : totals) {
        lines.push_back("total " + std::string(rawValue(bucket)) + " " + std::to_string(bytes));
    }
    for (const StorageBucket bucket : allStorageBuckets()) {
        const auto found = partial.folders.find(bucket);
        if (found == partial.folders.end()) {
            continue;
        }
        const std::map<std::string, StorageReport::FolderUsage> groups(found->second.begin(),
                                                                       found->second.end());
        for (const auto& [group, usage] : groups) {
            std::ostringstream line;
            line << "group " << rawValue(bucket) << " " << group << " path=" << usage.path
                 << " bytes=" << usage.bytes << " files=" << usage.fileCount << " listed:";
            for (const auto& file : usage.files) {
                line << " " << file.path << "=" << file.bytes;
            }
            line << " subfolders:";
            const std::map<std::string, StorageReport::SubfolderUsage> subfolders(
                usage.subfolders.begin(), usage.subfolders.end());
            for (const auto& [path, sub] : subfolders) {
                line << " " << path << "=" << sub.bytes << "/" << sub.fileCount;
            }
            lines.push_back(line.str());
        }
    }
    std::vector<std::string> links;
    for (const auto& [key, linked] : partial.links) {
        links.push_back("link " + std::to_string(key.device) + ":" + std::to_string(key.inode) +
                        " " + std::string(rawValue(linked.bucket)) + " " +
                        std::to_string(linked.bytes));
    }
    std::sort(links.begin(), links.end());
    lines.insert(lines.end(), links.begin(), links.end());
    for (const auto& large : partial.largeFolders) {
        lines.push_back("large " + large.path + " " + std::to_string(large.bytes) + " " +
                        std::to_string(large.fileCount) + " " + std::to_string(large.smallBytes) +
                        " " + kindText(large.kind));
    }
    return lines;
}

std::vector<std::string> oneThreadLines(const std::string& home, const std::string& root,
                                        std::optional<StorageBucket> forced) {
    model::ScanProgress progress;
    const Partial partial = Walker(home, progress).walkOnOneThread(root, forced);
    return linesOf(partial, progress.read().entries);
}

std::vector<std::string> parallelLines(const std::string& home, const std::string& root,
                                       std::optional<StorageBucket> forced, std::size_t threads) {
    model::ScanProgress progress;
    const Partial partial = Walker(home, progress, threads).walk(root, forced);
    return linesOf(partial, progress.read().entries);
}

// The first line where two walks differ, or "" when they agree.
std::string difference(const std::vector<std::string>& parallel,
                       const std::vector<std::string>& single) {
    for (std::size_t index = 0; index < std::max(parallel.size(), single.size()); ++index) {
        const std::string a = index < parallel.size() ? parallel[index] : "(nothing)";
        const std::string b = index < single.size() ? single[index] : "(nothing)";
        if (a != b) {
            // Lines can be long: their start is enough to find the fault.
            return "line " + std::to_string(index) + ": " + a.substr(0, 400) +
                   "\n  but on one thread: " + b.substr(0, 400);
        }
    }
    return "";
}

struct Root {
    std::string relative; // inside the fixture's home, or beside it from "../"
    std::optional<StorageBucket> forced;
};

std::string chain(int levels) {
    std::string path = "Documents/deep";
    for (int level = 0; level < levels; ++level) {
        path += "/d";
    }
    return path;
}

// A file of about 100,000 bytes: small, and 1,000 of them reach a large folder's 100,000,000.
constexpr std::int64_t kSmallFile = 100'000;

// A home folder (the fixture's "home") and an applications folder beside it, with what makes a
// walk's result depend on its order: files linked from folders of other buckets and depths,
// more equal-sized large files in one group than a group lists, large folders nested and side
// by side. Also links, FIFOs, folders that can't be read, a chain of 121 levels and enough
// entries for helper threads.
class StorageParallelWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_tree = new FixtureTree();
        FixtureTree& tree = *s_tree;
        for (int file = 0; file < 24; ++file) {
            const std::string name = "home/Documents/shared/s" + std::to_string(file);
            tree.file(name + ".pdf", 1'000 + file * 4'096);
            tree.hardLink(name + ".pdf",
                          "home/Documents/node_modules/pkg/s" + std::to_string(file) + ".pdf");
            tree.hardLink(name + ".pdf", "home/Pictures/Trip/linked/s" + std::to_string(file));
            tree.hardLink(name + ".pdf", "home/Documents/wide/t" + std::to_string(file % 12) +
                                             "/l" + std::to_string(file) + ".txt");
        }
        tree.file("home/Documents/big.pdf", 2'000'000);
        tree.hardLink("home/Documents/big.pdf", "home/.Trash/big copy.pdf");
        for (int top = 0; top < 12; ++top) {
            for (int inner = 0; inner < 6; ++inner) {
                const std::string folder =
                    "home/Documents/wide/t" + std::to_string(top) + "/s" + std::to_string(inner);
                for (int file = 0; file < 40; ++file) {
                    tree.file(folder + "/f" + std::to_string(file) + (file % 3 == 0 ? ".md" : ""),
                              (top * 7 + inner * 3 + file) * 113);
                }
            }
            tree.symlink("../t0", "home/Documents/wide/t" + std::to_string(top) + "/to-first");
            tree.fifo("home/Documents/wide/t" + std::to_string(top) + "/pipe");
        }
        tree.symlink("missing", "home/Documents/dangling");
        // Equal sizes in one group, seen by different threads: which 30 are listed, and in what
        // order, follows the listing order.
        for (int day = 0; day < 10; ++day) {
            for (int shot = 0; shot < 7; ++shot) {
                tree.file("home/Pictures/Trip/All/day" + std::to_string(day) + "/img" +
                              std::to_string(shot) + ".JPG",
                          shot == 3 ? 2'000'000 : 1'000'000);
            }
        }
        tree.file("home/Movies/Cut.fcpbundle/media/clip.mov", 1'500'000);
        tree.file("home/Library/Caches/app/blob", 5'000);
        tree.file("home/Library/Application Support/MobileSync/Backup/x", 3'000);
        tree.file("home/.cache/pip/wheel.whl", 7'000);
        // Three large folders: two side by side inside a third that is large on its own files.
        for (const char* folder :
             {"home/Projects/cache/a", "home/Projects/cache/b", "home/Projects/cache"}) {
            for (int file = 0; file < 1000; ++file) {
                tree.file(std::string(folder) + "/c" + std::to_string(file), kSmallFile);
            }
        }
        tree.file("home/Documents/closed/inside/a.pdf", 9'000);
        tree.hardLink("home/Documents/shared/s0.pdf", "home/Documents/closed/inside/hidden.pdf");
        tree.makeUnreadable("home/Documents/closed/inside");
        tree.file("home/Documents/listable/a.txt", 1'000);
        tree.setMode("home/Documents/listable", 0444); // names readable, entries not
        tree.file("home/Documents/searchable/a.txt", 3'000);
        tree.setMode("home/Documents/searchable", 0111); // can be entered but not listed
        tree.file(chain(121) + "/bottom.pdf", 4'000);
        tree.file(chain(60) + "/middle.mp3", 5'000);
        tree.file("Applications/Tool.app/Contents/MacOS/tool", 40'000);
        tree.file("Applications/Tool.app/Contents/PlugIns/Inner.app/x", 8'000);
        tree.file("Applications/Utilities/Terminal.app/Contents/t", 6'000);
        tree.symlink("Tool.app", "Applications/Alias.app");
    }

    static void TearDownTestSuite() {
        delete s_tree;
        s_tree = nullptr;
    }

    static std::string home() { return s_tree->path("home"); }

    // Every root against the walk on one thread, on 1, 3 and 8 threads; "" when all agree.
    static std::string mismatches() {
        const std::vector<Root> roots = {
            {"", std::nullopt},
            {"Documents", std::nullopt},
            {"Pictures", std::nullopt},
            {"Library/Caches", std::nullopt},
            {"Library/Application Support", std::nullopt},
            {".Trash", std::nullopt},
            {"Documents/big.pdf", std::nullopt},
            {"Documents/dangling", std::nullopt},
            {"Documents/closed/inside", std::nullopt},
            {"missing", std::nullopt},
            {"../Applications", StorageBucket::apps},
        };
        std::string found;
        for (const Root& root : roots) {
            const std::string path = root.relative.empty() ? home()
                                     : root.relative.starts_with("../")
                                         ? s_tree->path(root.relative.substr(3))
                                         : home() + "/" + root.relative;
            const auto single = oneThreadLines(home(), path, root.forced);
            for (const std::size_t threads : {1, 3, 8}) {
                const std::string differs =
                    difference(parallelLines(home(), path, root.forced, threads), single);
                if (!differs.empty()) {
                    found +=
                        path + " on " + std::to_string(threads) + " threads, " + differs + "\n";
                }
            }
        }
        return found;
    }

    static FixtureTree* s_tree;
};

FixtureTree* StorageParallelWalk::s_tree = nullptr;

TEST_F(StorageParallelWalk, TheFixtureHoldsWhatDependsOnTheOrder) {
    model::ScanProgress progress;
    const Partial partial = Walker(home(), progress).walkOnOneThread(home(), std::nullopt);
    EXPECT_EQ(partial.largeFolders.size(), 3U);
    EXPECT_EQ(partial.links.size(), 25U);
    const auto& photos = partial.folders.at(StorageBucket::photos);
    EXPECT_EQ(photos.at(home() + "/Pictures/Trip/All").files.size(), 30U);
    EXPECT_GT(progress.read().entries, 2 * 2048);
}

TEST_F(StorageParallelWalk, GivesTheResultOfTheWalkOnOneThread) {
    EXPECT_EQ(mismatches(), "");
}

TEST_F(StorageParallelWalk, GivesTheResultOfTheWalkOnOneThreadWhereFoldersCantBeRead) {
    TARVIK_RUN_UNPRIVILEGED(found, mismatches());
    EXPECT_EQ(found, "");
}

// Totals by bucket, and the same added up from the group usages: equal in any consistent result.
std::pair<std::map<StorageBucket, std::int64_t>, std::map<StorageBucket, std::int64_t>>
totalsBothWays(const Partial& partial) {
    std::map<StorageBucket, std::int64_t> totals(partial.totals.begin(), partial.totals.end());
    std::map<StorageBucket, std::int64_t> fromGroups;
    for (const auto& [bucket, groups] : partial.folders) {
        for (const auto& [group, usage] : groups) {
            fromGroups[bucket] += usage.bytes;
        }
    }
    return {totals, fromGroups};
}

// Many storage walks at once of branching trees, with few descriptors to spare: each counts the
// whole tree.
TEST(StorageParallelWalkPressure, WalksAtOnceWithFewDescriptorsLeftCountTheWholeTree) {
    FixtureTree tree;
    testing::buildComb(tree, "home/Documents/comb", 60);
    const std::string home = tree.path("home");
    const std::vector<std::string> whole = parallelLines(home, home, std::nullopt, 8);
    constexpr int kWalks = 16;
    std::vector<std::vector<std::string>> walked(kWalks);
    ASSERT_TRUE(testing::runAtOnceWithFewDescriptors(kWalks, 32, [&](int index) {
        walked[static_cast<std::size_t>(index)] = parallelLines(home, home, std::nullopt, 8);
    }));
    for (std::size_t index = 0; index < walked.size(); ++index) {
        EXPECT_EQ(difference(walked[index], whole), "") << "walk " << index;
    }
}

TEST(StorageParallelWalkStop, AStopEndsTheWalkWithACountThatAddsUp) {
    FixtureTree tree;
    for (int folder = 0; folder < 60; ++folder) {
        for (int file = 0; file < 300; ++file) {
            tree.file("f" + std::to_string(folder) + "/n" + std::to_string(file) + ".txt", 1);
        }
    }
    model::ScanProgress wholeProgress;
    const Partial whole = Walker(tree.root(), wholeProgress).walk(tree.root(), std::nullopt);
    std::stop_source stop;
    stop.request_stop();
    model::ScanProgress progress;
    const Partial stopped =
        Walker(tree.root(), progress).walk(tree.root(), std::nullopt, stop.get_token());

    EXPECT_EQ(wholeProgress.read().entries, 60 * 301 + 1);
    // Seen once 4,096 entries were counted, then after the next folder of each thread.
    EXPECT_GE(progress.read().entries, 4096);
    EXPECT_LT(progress.read().entries, wholeProgress.read().entries);
    const auto [totals, fromGroups] = totalsBothWays(stopped);
    EXPECT_EQ(totals, fromGroups);
    EXPECT_LT(stopped.totals.at(StorageBucket::documents),
              whole.totals.at(StorageBucket::documents));
    EXPECT_TRUE(stopped.largeFolders.empty());
}

} // namespace
} // namespace tarvik::services::StorageAnalyzer
