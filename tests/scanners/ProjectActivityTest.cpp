/*
 * Tests ProjectActivity's date sources against fixture trees whose times are set by hand: gitDates
 * reading a repository's index, HEAD and .git entry, lastActivity's shallow walk, newestChange's
 * budgeted walk with its repository and clone flags, lastOpened asking a FileFacts, and fold
 * keeping the newest date. Each test builds its own FixtureTree, ages entries with age or
 * setModified, and compares answers as whole seconds. Tests that need a folder the user can't read
 * run the call through TARVIK_RUN_UNPRIVILEGED and compare the string it yields.
 */
#include "scanners/developer/ProjectActivity.h"

#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace tarvik::scanners {
namespace {

using ProjectActivity::TimePoint;
using testing::FixtureTree;

// Whole seconds since 1970, far enough apart to tell the sources of a date apart.
constexpr std::int64_t kOld = 1'500'000'000;
constexpr std::int64_t kDay = 86'400;

TimePoint at(std::int64_t seconds) {
    return TimePoint(std::chrono::seconds(seconds));
}

// Answers -1 for no date, so a missing date never equals any fixture time, all of which are
// positive.
std::int64_t secondsOf(const std::optional<TimePoint>& date) {
    return date ? std::chrono::duration_cast<std::chrono::seconds>(date->time_since_epoch()).count()
                : -1;
}

// lstat reports a link's own status-change time; if it fails, the failure is recorded and the
// zeroed field answers 0.
std::int64_t statusChangeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_ctim.tv_sec;
}

// Sets every listed entry (deepest first) to its own old time.
void age(FixtureTree& tree, const std::vector<std::pair<std::string, std::int64_t>>& times) {
    // Times are applied in the listed order, one setModified per entry.
    for (const auto& [relative, seconds] : times) {
        tree.setModified(relative, seconds);
    }
}

TEST(GitDates, ReadsIndexHeadAndTheGitEntryInThisOrder) {
    FixtureTree tree;
    tree.file("repo/.git/index");
    tree.file("repo/.git/HEAD");
    age(tree,
        {{"repo/.git/index", kOld + 1}, {"repo/.git/HEAD", kOld + 2}, {"repo/.git", kOld + 3}});
    // Three distinct times, kOld+1 to kOld+3, so any reordering of index, HEAD and the .git entry
    // fails the comparison.
    EXPECT_EQ(ProjectActivity::gitDates(tree.path("repo")),
              (std::vector<TimePoint>{at(kOld + 1), at(kOld + 2), at(kOld + 3)}));

    tree.folder("plain");
    // A folder without a .git entry gives an empty list, not an error.
    EXPECT_TRUE(ProjectActivity::gitDates(tree.path("plain")).empty());
}

TEST(GitDates, FollowsARelativeGitdirOfALinkedWorktree) {
    FixtureTree tree;
    tree.file("repo/.git/worktrees/wt/index");
    tree.file("repo/.git/worktrees/wt/HEAD");
    // The trailing spaces and newline must be trimmed and the path resolved from wt for the
    // worktree's index and HEAD to be reached.
    tree.fileWithContent("wt/.git", "gitdir: ../repo/.git/worktrees/wt  \n");
    age(tree, {{"repo/.git/worktrees/wt/index", kOld + 10},
               {"repo/.git/worktrees/wt/HEAD", kOld + 20},
               {"wt/.git", kOld + 30}});
    EXPECT_EQ(ProjectActivity::gitDates(tree.path("wt")),
              (std::vector<TimePoint>{at(kOld + 10), at(kOld + 20), at(kOld + 30)}));
}

TEST(GitDates, AFifoNamedGitGivesOnlyItsOwnDateWithoutWaiting) {
    FixtureTree tree;
    // Opening a FIFO for reading would block, so a single date, the FIFO's own, shows it was only
    // looked at.
    tree.fifo("repo/.git");
    tree.setModified("repo/.git", kOld);
    EXPECT_EQ(ProjectActivity::gitDates(tree.path("repo")), (std::vector<TimePoint>{at(kOld)}));
}

TEST(LastActivity, LooksThreeLevelsDownOutsideHiddenAndBuildFolders) {
    FixtureTree tree;
    tree.file("p/a/b/three");
    tree.file("p/a/b/c/four");
    tree.file("p/node_modules/x");
    tree.file("p/.cache/x");
    tree.file("p/build/x");
    age(tree, {{"p/a/b/c/four", kOld + 9 * kDay},
               {"p/node_modules/x", kOld + 8 * kDay},
               {"p/.cache/x", kOld + 7 * kDay},
               {"p/build/x", kOld + 6 * kDay},
               {"p/a/b/three", kOld + 2 * kDay},
               {"p/a/b/c", kOld},
               {"p/a/b", kOld},
               {"p/a", kOld},
               {"p/node_modules", kOld},
               {"p/.cache", kOld},
               {"p/build", kOld},
               {"p", kOld + kDay}});
    // Trace: four sits four levels down and is not seen, node_modules, .cache and build are
    // skipped, so three at kOld+2 days beats p at kOld+1 day.
    EXPECT_EQ(secondsOf(ProjectActivity::lastActivity(tree.path("p"))), kOld + 2 * kDay);

    tree.folder("empty");
    tree.setModified("empty", kOld);
    // A folder with nothing in it answers its own time; a missing path answers no date.
    EXPECT_EQ(secondsOf(ProjectActivity::lastActivity(tree.path("empty"))), kOld);
    EXPECT_FALSE(ProjectActivity::lastActivity(tree.path("missing")));
}

TEST(LastActivity, FoldsInTheGitDates) {
    FixtureTree tree;
    tree.file("p/.git/HEAD");
    age(tree, {{"p/.git/HEAD", kOld + 5}, {"p/.git", kOld}, {"p", kOld}});
    // The .git folder is hidden, yet HEAD's kOld+5 still arrives through the git dates.
    EXPECT_EQ(secondsOf(ProjectActivity::lastActivity(tree.path("p"))), kOld + 5);
}

TEST(NewestChange, CountsMetadataChangesOfFilesButLastActivityDoesNot) {
    FixtureTree tree;
    tree.file("wc/src/main.c");
    age(tree, {{"wc/src/main.c", kOld}, {"wc/src", kOld}, {"wc", kOld}});
    // Setting the time was itself a change of metadata: the status-change time is now.
    const std::int64_t changed = statusChangeOf(tree.path("wc/src/main.c"));

    const auto result = ProjectActivity::newestChange(tree.path("wc"), 1'000'000);
    // newestChange takes the status-change time, which is now, while lastActivity below still sees
    // only the modification time kOld.
    EXPECT_EQ(secondsOf(result.date), changed);
    EXPECT_TRUE(result.complete);
    EXPECT_FALSE(result.holdsRepository);
    EXPECT_FALSE(result.holdsClone);
    EXPECT_EQ(secondsOf(ProjectActivity::lastActivity(tree.path("wc"))), kOld);
}

TEST(NewestChange, IsCompleteOnlyWithinItsBudget) {
    FixtureTree tree;
    tree.file("wc/a");
    tree.file("wc/b");
    // wc, a, b: three entries.
    EXPECT_TRUE(ProjectActivity::newestChange(tree.path("wc"), 3).complete);
    // A budget of two stops before the third entry; the walk is incomplete but still gives a date.
    const auto cut = ProjectActivity::newestChange(tree.path("wc"), 2);
    EXPECT_FALSE(cut.complete);
    EXPECT_TRUE(cut.date.has_value());
}

TEST(NewestChange, NeverEntersNodeModulesOrProvenBuildFolders) {
    // A clone inside a folder shows whether the walk went in.
    FixtureTree tree;
    tree.file("wc/package.json");
    // This node_modules has no package.json beside it and is skipped too, while .next and target
    // are skipped only because package.json and Cargo.toml sit in their parents.
    tree.folder("wc/node_modules/pkg/.git");
    tree.folder("wc/loose/node_modules/pkg/.git");
    tree.file("wc/web/package.json");
    tree.folder("wc/web/.next/cache/.git");
    tree.file("wc/rust/Cargo.toml");
    tree.folder("wc/rust/target/dep/.git");
    auto result = ProjectActivity::newestChange(tree.path("wc"), 1'000'000);
    EXPECT_FALSE(result.holdsRepository);
    EXPECT_TRUE(result.complete);

    // Without its marker a build-named folder is an ordinary one.
    tree.folder("wc/plain/target/dep/.git");
    result = ProjectActivity::newestChange(tree.path("wc"), 1'000'000);
    // The clone under plain/target is found because that folder has no Cargo.toml beside it.
    EXPECT_TRUE(result.holdsClone);
}

TEST(NewestChange, FindsNestedRepositories) {
    struct Case {
        const char* name;
        std::function<void(FixtureTree&)> make;
        bool holdsRepository;
        bool holdsClone;
    };
    // A submodule pointer file counts as a repository but not as a clone; a .git mirror needs
    // objects; the walked folder's own .git, folder or pointer, counts as neither.
    const std::vector<Case> cases = {
        {"nested clone", [](FixtureTree& t) { t.folder("wc/lib/vendor/.git"); }, true, true},
        {"submodule pointer",
         [](FixtureTree& t) {
             t.fileWithContent("wc/lib/sub/.git", "gitdir: ../../.git/modules/sub\n");
         },
         true, false},
        {"bare mirror",
         [](FixtureTree& t) {
             t.file("wc/mirror.git/HEAD");
             t.folder("wc/mirror.git/objects");
         },
         true, true},
        {"mirror without objects", [](FixtureTree& t) { t.file("wc/mirror.git/HEAD"); }, false,
         false},
        {"own .git only", [](FixtureTree& t) { t.folder("wc/.git/objects"); }, false, false},
        {"linked worktree pointer",
         [](FixtureTree& t) { t.fileWithContent("wc/.git", "gitdir: /elsewhere\n"); }, false,
         false},
    };
    for (const Case& c : cases) {
        FixtureTree tree;
        tree.folder("wc");
        c.make(tree);
        const auto result = ProjectActivity::newestChange(tree.path("wc"), 1'000'000);
        EXPECT_EQ(result.holdsRepository, c.holdsRepository) << c.name;
        EXPECT_EQ(result.holdsClone, c.holdsClone) << c.name;
        EXPECT_TRUE(result.complete) << c.name;
    }
}

TEST(NewestChange, MissingOrStoppedWalksAreIncomplete) {
    FixtureTree tree;
    // A missing root answers no date and all three flags false.
    EXPECT_EQ(ProjectActivity::newestChange(tree.path("missing"), 1'000'000),
              (ProjectActivity::WorkingCopyChange{std::nullopt, false, false, false}));

    tree.file("wc/a");
    tree.setModified("wc", kOld);
    std::stop_source stop;
    stop.request_stop();
    // The token is stopped before the call, so the walk can't finish and is reported incomplete.
    const auto stopped =
        ProjectActivity::newestChange(tree.path("wc"), 1'000'000, stop.get_token());
    EXPECT_FALSE(stopped.complete);
    EXPECT_TRUE(stopped.date.has_value()) << "the quick estimate still answers";
}

TEST(NewestChange, AnUnreadableFolderMakesItIncomplete) {
    FixtureTree tree;
    tree.file("wc/locked/x");
    tree.file("wc/ok");
    tree.makeUnreadable("wc/locked");
    const std::string path = tree.path("wc");
    // Run without privileges, since a privileged user could read the locked folder and the walk
    // would be complete.
    TARVIK_RUN_UNPRIVILEGED(complete, ProjectActivity::newestChange(path, 1'000'000).complete
                                          ? std::string("complete")
                                          : std::string("incomplete"));
    EXPECT_EQ(complete, "incomplete");
}

TEST(LastOpened, AsksTheFileFacts) {
    struct Facts : platform::FileFacts {
        // Only /opened has a last-used date; every other path answers none.
        std::optional<TimePoint> lastUsed(const std::string& path) const override {
            return path == "/opened" ? std::optional(at(kOld)) : std::nullopt;
        }
    } facts;
    EXPECT_EQ(secondsOf(ProjectActivity::lastOpened("/opened", facts)), kOld);
    // The base FileFacts, with no override, gives no date here.
    EXPECT_FALSE(ProjectActivity::lastOpened("/other", platform::FileFacts{}));
}

TEST(Fold, AnyDateReplacesNoneAndLaterOrEqualDatesReplaceEarlier) {
    std::optional<TimePoint> newest;
    ProjectActivity::fold(newest, at(5));
    // A later fold of an earlier date leaves the newest at 5.
    ProjectActivity::fold(newest, at(3));
    EXPECT_EQ(secondsOf(newest), 5);
    ProjectActivity::fold(newest, at(7));
    EXPECT_EQ(secondsOf(newest), 7);
}

} // namespace
} // namespace tarvik::scanners
