// The walk of the scan folders on several threads against the walk on one: the same findings in
// the same order, however the subtrees were shared out.
#include "WalkFixtures.h"

#include "platform/ThreadBudget.h"
#include "scanners/developer/ProjectScanner.h"
#include "scanners/developer/Walk.h"
#include "support/DescriptorPressure.h"
#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include <unistd.h>

namespace tarvik::scanners {
namespace {

using testing::FixtureTree;
using testing::partlyWritten;
using testing::scanContext;

const platform::FileFacts& facts() {
    static const platform::FileFacts kFacts;
    return kFacts;
}

struct Outcome {
    std::string findings; // every list in its order, one line per entry
    std::int64_t handedOut = 0;
    std::int64_t leftOut = 0; // folders the walk had no descriptor for, kept out of findings
};

// Walks the distinct scan folders of context as the project scanner does and writes down what
// the walk found.
Outcome walked(const model::ScanContext& context, Walk::Threads threads) {
    const model::ScanContext fresh = [&] {
        model::ScanContext copy = context;
        copy.progress = std::make_shared<model::ScanProgress>();
        return copy;
    }();
    Walk walk(fresh, facts(), {}, threads);
    for (const std::string& root : ProjectScanner::distinctRoots(fresh.roots, fresh.home)) {
        walk.run(root);
    }
    std::string text;
    for (const Artifact& artifact : walk.artifacts()) {
        text += "artifact " + artifact.path + " " + artifact.name + " " + artifact.project + "\n";
    }
    for (const LargeFile& file : walk.largeFiles()) {
        text += "large " + file.path + " " + std::to_string(file.size) + "\n";
    }
    for (const auto& file : walk.duplicateCandidates()) {
        text += "candidate " + file.path + " " + std::to_string(file.size) + " " +
                std::to_string(file.allocated) + " " + std::to_string(file.inode) + "\n";
    }
    for (const std::string& repository : walk.mainRepositories()) {
        text += "repository " + repository + "\n";
    }
    text += "unreadable " + std::to_string(walk.unreadable()) + "\n";
    text += "entries " + std::to_string(fresh.progress->read().entries) + "\n";
    return {text, walk.handedOut(), walk.foldersLeftOut()};
}

std::string unreadableLine(const Outcome& outcome) {
    const std::size_t start = outcome.findings.find("unreadable ");
    return outcome.findings.substr(start, outcome.findings.find('\n', start) - start);
}

// A file of length bytes that stores almost nothing, in a folder made for it.
void sparse(FixtureTree& tree, const std::string& relative, std::int64_t length) {
    tree.folder(relative.substr(0, relative.rfind('/')));
    partlyWritten(tree.path(relative), length, 16);
}

// A home with something of every kind the walk looks for, spread over enough folders that the
// threads share it out.
void buildHome(FixtureTree& tree) {
    constexpr std::int64_t kMegabyte = 1'000'000;
    for (int project = 0; project < 24; ++project) {
        const std::string base = "home/code/p" + std::to_string(project);
        tree.file(base + "/package.json");
        tree.file(base + "/node_modules/dep/index.js");
        for (int folder = 0; folder < 6; ++folder) {
            for (int file = 0; file < 12; ++file) {
                tree.file(base + "/src/d" + std::to_string(folder) + "/f" + std::to_string(file));
            }
        }
        sparse(tree, base + "/src/d0/asset.bin", 2 * kMegabyte + project);
        if (project % 3 == 0) {
            tree.folder(base + "/.git/objects");
        }
        if (project % 4 == 1) {
            tree.file(base + "/Cargo.toml");
            tree.file(base + "/target/debug/app");
        }
        if (project % 5 == 2) {
            tree.file(base + "/build/plain-folder-without-a-marker");
            sparse(tree, base + "/build/video.mov", 300 * kMegabyte);
        }
    }
    // A linked worktree (".git" is a file) inside a repository, and a nested clone.
    tree.file("home/code/p0/wt/.git");
    tree.folder("home/code/p0/vendor/lib/.git");
    sparse(tree, "home/code/p0/vendor/lib/blob.bin", 3 * kMegabyte);
    sparse(tree, "home/Movies/film.mkv", 250 * kMegabyte);
    sparse(tree, "home/Downloads/setup.dmg", 250 * kMegabyte);
    sparse(tree, "home/Documents/.hidden/secret.bin", 250 * kMegabyte);
    sparse(tree, "home/.cache/skipped.bin", 250 * kMegabyte);
    sparse(tree, "home/go/pkg/mod/cached.bin", 2 * kMegabyte);
    sparse(tree, "home/keep/kept.bin", 2 * kMegabyte);
    tree.file("home/Photos.photoslibrary/inside.jpg");
    tree.symlink("../code", "home/Documents/code-link");
    tree.fifo("home/Documents/pipe");
    // A second name of a candidate, in another subtree: both names are candidates.
    EXPECT_EQ(::link(tree.path("home/code/p5/src/d0/asset.bin").c_str(),
                     tree.path("home/Documents/asset-again.bin").c_str()),
              0);
    std::string chain = "home/deep";
    for (int level = 0; level < 121; ++level) {
        chain += "/l";
    }
    sparse(tree, chain + "/bottom.bin", 5 * kMegabyte);
    tree.file(chain + "/Cargo.toml");
    tree.file(chain + "/target/out");
    tree.file("home/locked/p/inside");
    tree.file("home/code/p7/src/locked/inside");
}

TEST(WalkThreads, FindTheSameAsOneThreadInTheSameOrder) {
    FixtureTree tree;
    buildHome(tree);
    model::ScanContext context = scanContext(tree.path("home"));
    context.safeFolders = {tree.path("home/keep")};
    // A second scan folder inside a repository and one the first already covers.
    context.roots = {tree.path("home"), tree.path("home/code/p3/src"), tree.path("home/code")};

    const Outcome alone = walked(context, {.count = 1});
    EXPECT_EQ(alone.handedOut, 0);
    EXPECT_NE(alone.findings.find("artifact " + tree.path("home/code/p1/target")),
              std::string::npos);
    EXPECT_NE(alone.findings.find("candidate " + tree.path("home/deep")), std::string::npos);
    EXPECT_NE(alone.findings.find("candidate " + tree.path("home/Documents/asset-again.bin")),
              std::string::npos);
    for (const std::size_t threads : {2, 4, 8}) {
        for (int round = 0; round < 3; ++round) {
            const Outcome shared = walked(context, {.count = threads, .helpAfter = 0});
            EXPECT_GT(shared.handedOut, 0) << threads;
            EXPECT_EQ(shared.findings, alone.findings) << threads << " threads, round " << round;
        }
    }
    // Other scan folders, each walked on its own: a project folder inside a repository.
    context.roots = {tree.path("home/code/p3/src"), tree.path("home/deep")};
    EXPECT_EQ(walked(context, {.count = 4, .helpAfter = 0}).findings,
              walked(context, {.count = 1}).findings);
}

TEST(WalkThreads, CountFoldersThatCantBeReadAsOneThreadDoes) {
    FixtureTree tree;
    buildHome(tree);
    tree.makeUnreadable("home/locked");
    tree.makeUnreadable("home/code/p7/src/locked");
    const model::ScanContext context = scanContext(tree.path("home"));
    TARVIK_RUN_UNPRIVILEGED(compared, [&] {
        const Outcome alone = walked(context, {.count = 1});
        for (int round = 0; round < 3; ++round) {
            const Outcome shared = walked(context, {.count = 4, .helpAfter = 0});
            if (shared.findings != alone.findings || shared.handedOut == 0) {
                return "differs:\n" + alone.findings + "---\n" + shared.findings;
            }
        }
        return alone.findings.substr(alone.findings.find("unreadable"));
    }());
    EXPECT_EQ(compared.substr(0, compared.find('\n')), "unreadable 2");
}

// Many walks at once of branching trees, with few descriptors to spare: each finds all there is.
TEST(WalkThreads, WalksAtOnceWithFewDescriptorsLeftFindEverything) {
    FixtureTree tree;
    testing::buildComb(tree, "home/code/comb", 60);
    buildHome(tree);
    const model::ScanContext context = scanContext(tree.path("home"));
    const Outcome whole = walked(context, {.count = 4, .helpAfter = 0});
    constexpr int kWalks = 16;
    std::vector<Outcome> outcomes(kWalks);
    ASSERT_TRUE(testing::runAtOnceWithFewDescriptors(kWalks, 32, [&](int index) {
        outcomes[static_cast<std::size_t>(index)] = walked(context, {.count = 4, .helpAfter = 0});
    }));
    for (std::size_t index = 0; index < outcomes.size(); ++index) {
        EXPECT_EQ(outcomes[index].findings, whole.findings) << "walk " << index;
    }
}

// Walks on one thread each, more at once than there are descriptors for: they wait for each
// other's descriptors instead of passing folders by as unreadable. A walk deep in the long chain
// that runs short climbs back from its root, and with eight walks after three descriptors its
// patience may run out on a busy machine: then it must say that it left folders out, never call
// them unreadable or lose them without a word.
TEST(WalkThreads, WalksAtOnceWithAlmostNoDescriptorsLeftFindEverythingOrSaySo) {
    FixtureTree tree;
    buildHome(tree);
    const model::ScanContext context = scanContext(tree.path("home"));
    const Outcome whole = walked(context, {.count = 1});
    constexpr int kWalks = 8;
    std::vector<Outcome> outcomes(kWalks);
    ASSERT_TRUE(testing::runAtOnceWithFewDescriptors(kWalks, 3, [&](int index) {
        outcomes[static_cast<std::size_t>(index)] = walked(context, {.count = 1});
    }));
    ASSERT_EQ(whole.leftOut, 0);
    for (std::size_t index = 0; index < outcomes.size(); ++index) {
        if (outcomes[index].leftOut == 0) {
            EXPECT_EQ(outcomes[index].findings, whole.findings) << "walk " << index;
        } else {
            // What it did see is no more unreadable than in the whole walk.
            EXPECT_EQ(unreadableLine(outcomes[index]), unreadableLine(whole)) << "walk " << index;
        }
    }
}

// When no helper thread can be started the walk goes on on the calling thread alone.
TEST(WalkThreads, WithoutHelperThreadsTheCallingThreadFindsEverything) {
    FixtureTree tree;
    buildHome(tree);
    const model::ScanContext context = scanContext(tree.path("home"));
    const Outcome alone = walked(context, {.count = 1});
    platform::ThreadBudget::refuseThreadStarts(true);
    const Outcome refused = walked(context, {.count = 4, .helpAfter = 0});
    platform::ThreadBudget::refuseThreadStarts(false);
    EXPECT_EQ(refused.findings, alone.findings);
}

TEST(WalkThreads, AStopEndsEveryThreadsWalk) {
    FixtureTree tree;
    buildHome(tree);
    const model::ScanContext context = scanContext(tree.path("home"));
    std::stop_source stop;
    stop.request_stop();
    Walk walk(context, facts(), stop.get_token(), {.count = 4, .helpAfter = 0});
    walk.run(tree.path("home"));
    // Subtrees handed out before the first stop check see the stop as they start.
    EXPECT_LT(context.progress->read().entries, 4096);
}

} // namespace
} // namespace tarvik::scanners
