/*
 * Tests the git wrapper the scanners call: how its output is cut into lines, how the executable is
 * picked from tool candidates, the arguments and environment every command starts with, how filter
 * drivers are switched off, how a folder's git folder is resolved, and how tracked files below one
 * or many paths are counted. GitIndex::listsNoneOf is checked against git's own counts, and
 * against index forms it must leave unanswered. A fixture repository whose monitor, filters and
 * hooks each touch a marker file shows that the scanning calls run none of them. Tests that need a
 * real git skip when the system git is not executable.
 */
#include "scanners/developer/Git.h"

#include "GitTestKit.h"

#include "model/ScanProgress.h"
#include "scanners/developer/GitIndex.h"
#include "scanners/developer/WorktreeFinder.h"
#include "support/FakeTool.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::scanners {
namespace {

using testing::FakeResponse;
using testing::FakeTool;
using testing::FixtureTree;

// Must lead every call: the file-system monitor off and hooks read from /dev/null.
const std::vector<std::string> kFirstFour = {"-c", "core.fsmonitor=false", "-c",
                                             "core.hooksPath=/dev/null"};

TEST(Git, SplitsOutputAtEveryKindOfLineBreak) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Empty pieces never appear, so "" and "\n\n" give nothing and a final break adds no line; a
    // leading space survives, as in the last case.
    const std::vector<Case> cases = {
        {"", {}},
        {"\n\n", {}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\rc\vd\fe\n", {"a", "b", "c", "d", "e"}},
        {"a\xC2\x85"
         "b\xE2\x80\xA8"
         "c\xE2\x80\xA9"
         "d",
         {"a", "b", "c", "d"}},
        {" M x.txt\n?? y\n", {" M x.txt", "?? y"}},
    };
    for (const Case& c : cases) {
        const auto lines = Git::lines(c.text);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines) << c.text;
    }
}

TEST(Git, IsFoundAmongTheToolTableCandidatesOnly) {
    FixtureTree tree;
    FakeTool fake(tree.path("bin"), "git");
    platform::ToolPaths tools;
    // find passes over a path that does not exist and a plain one-byte file, and returns the fake.
    tools.setCandidates("git", {tree.path("missing/git"), tree.file("plain", 1), fake.path()});
    ASSERT_TRUE(Git::find(tools));
    EXPECT_EQ(Git::find(tools)->executable(), fake.path());
    tools.setCandidates("git", {tree.path("missing/git")});
    EXPECT_FALSE(Git::find(tools));
    EXPECT_FALSE(Git::find(platform::ToolPaths{}));
}

TEST(Git, EveryCommandStartsWithTheSafetyArgumentsAndEnvironment) {
    FixtureTree tree;
    FakeTool fake(tree.path("bin"), "git");
    fake.respond({"filter.lfs.clean\nfilter.lfs.smudge\nfilter.lfs.process\nfilter.lfs.required\n"
                  "filter.a.b.clean\n",
                  "", 0});
    const Git git(fake.path());
    const auto arguments = git.filtersOff("/work tree");
    ASSERT_TRUE(arguments);
    // Every listed driver gets all four overrides, even a.b, which listed only clean; a.b comes
    // first although lfs was listed first, and its dotted name stays whole.
    EXPECT_EQ(*arguments,
              (std::vector<std::string>{"-c", "filter.a.b.clean=", "-c", "filter.a.b.smudge=", "-c",
                                        "filter.a.b.process=", "-c", "filter.a.b.required=false",
                                        "-c", "filter.lfs.clean=", "-c", "filter.lfs.smudge=", "-c",
                                        "filter.lfs.process=", "-c", "filter.lfs.required=false"}));
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 1U);
    const std::vector<std::string>& call = calls[0];
    ASSERT_GE(call.size(), 4U);
    EXPECT_EQ(std::vector<std::string>(call.begin(), call.begin() + 4), kFirstFour);
    // Everything from -C on must be exactly the query; the path with a space stays one argument.
    const auto config = std::find(call.begin(), call.end(), "-C");
    ASSERT_NE(config, call.end());
    EXPECT_EQ(std::vector<std::string>(config, call.end()),
              (std::vector<std::string>{"-C", "/work tree", "config", "--name-only", "--get-regexp",
                                        R"(^filter\..+\.(clean|smudge|process|required)$)"}));
    // protocol.allow=never must appear before -C; only its presence is checked.
    for (const char* expected : {"-c", "protocol.allow=never"}) {
        EXPECT_NE(std::find(call.begin(), config, expected), config) << expected;
    }
    const auto environment = fake.lastEnvironment();
    for (const char* entry : {"GIT_OPTIONAL_LOCKS=0", "GIT_TERMINAL_PROMPT=0"}) {
        EXPECT_NE(std::find(environment.begin(), environment.end(), entry), environment.end())
            << entry;
    }
}

TEST(Git, FiltersOffOnlyWhenEveryDriverCanBeNamedSafely) {
    FixtureTree tree;
    FakeTool fake(tree.path("bin"), "git");
    const Git git(fake.path());
    // Status 1 with no output means no key matched: an empty list, meaning nothing to switch off,
    // unlike the empty optional of the cases below.
    fake.respond({"", "", 1}); // no key matched
    EXPECT_EQ(git.filtersOff("/w"), std::vector<std::string>{});
    // A driver name holding "=", a key naming no driver, a failing git and a missing executable
    // all give no answer rather than a partial list.
    fake.respond({"filter.x=y.clean\n", "", 0});
    EXPECT_FALSE(git.filtersOff("/w"));
    fake.respond({"filter.clean\n", "", 0});
    EXPECT_FALSE(git.filtersOff("/w"));
    fake.respond({"", "fatal: not a git repository", 128});
    EXPECT_FALSE(git.filtersOff("/w"));
    EXPECT_FALSE(Git(tree.path("missing")).filtersOff("/w"));
}

TEST(Git, GitFolderFollowsAGitdirLineWithoutHangingOnAFifo) {
    FixtureTree tree;
    tree.folder("plain/.git");
    EXPECT_EQ(Git::gitFolder(tree.path("plain")), tree.path("plain/.git"));
    // The gitdir line is found on the second line; its trailing space is cut, and the relative
    // path is joined to the folder without normalising it.
    tree.fileWithContent("linked/.git", "something\ngitdir: ../main/.git/worktrees/x \n");
    EXPECT_EQ(Git::gitFolder(tree.path("linked")), tree.path("linked/../main/.git/worktrees/x"));
    tree.fileWithContent("absolute/.git", "gitdir: /elsewhere/wt\n");
    EXPECT_EQ(Git::gitFolder(tree.path("absolute")), "/elsewhere/wt");
    tree.fileWithContent("other/.git", "nothing here\n");
    EXPECT_EQ(Git::gitFolder(tree.path("other")), tree.path("other/.git"));
    // A FIFO at .git must not hang the call; like a missing .git, it gives folder/.git.
    tree.fifo("fifo/.git");
    EXPECT_EQ(Git::gitFolder(tree.path("fifo")), tree.path("fifo/.git"));
    EXPECT_EQ(Git::gitFolder(tree.path("none")), tree.path("none/.git"));
}

TEST(Git, CountsTrackedFilesOfABuildFolder) {
    if (!testing::hasSystemGit()) {
        GTEST_SKIP() << "git is not installed";
    }
    const std::string repository = testing::homeFolder("shop");
    // One of the three tracked build files begins with a dash and still counts; the untracked .o,
    // written after the commit, does not.
    testing::makeRepository(repository, {{"build/a.txt", "a"},
                                         {"build/sub/b.txt", "b"},
                                         {"build/-c.txt", "c"},
                                         {"src/main.c", "int main;"}});
    testing::writeText(repository + "/build/untracked.o", "x");
    const Git git(testing::kSystemGit);
    EXPECT_EQ(git.trackedFiles(repository, "build"), 3);
    // A missing folder, a plain folder and a git that does not exist each give 0 rather than an
    // error.
    EXPECT_EQ(git.trackedFiles(repository, "target"), 0);
    EXPECT_EQ(git.trackedFiles(testing::homeFolder("loose"), "build"), 0);
    EXPECT_EQ(Git(repository + "/missing-git").trackedFiles(repository, "build"), 0);
}

TEST(Git, CountsTrackedFilesOfManyBuildFoldersInOneRun) {
    if (!testing::hasSystemGit()) {
        GTEST_SKIP() << "git is not installed";
    }
    const std::string repository = testing::homeFolder("mono");
    testing::makeRepository(repository, {{"apps/web/build/a.txt", "a"},
                                         {"apps/web/build/sub/b.txt", "b"},
                                         {"apps/web/buildx/c.txt", "c"},
                                         {"lib[1]/build/d.txt", "d"},
                                         {"lib1/build/e.txt", "e"},
                                         {"build", "a file named build"}});
    const Git git(testing::kSystemGit);
    const std::vector<std::string> paths{"apps/web/build", "lib[1]/build", "lib*/build", "build",
                                         "none/build"};
    EXPECT_EQ(git.trackedFiles(repository, paths), (std::vector<std::int64_t>{2, 1, 0, 1, 0}));
    // Each count is what one run in the project folder itself finds.
    EXPECT_EQ(git.trackedFiles(repository + "/apps/web", "build"), 2);
    EXPECT_EQ(git.trackedFiles(testing::homeFolder("loose"), paths),
              (std::vector<std::int64_t>(paths.size(), 0)));

    // countsBelow takes NUL-separated names. Traced: a/build counts itself and a/build/x, 2, but
    // not a/buildx/y; a counts all three, 3; b/c counts itself, 1; c matches no name from its
    // start, 0.
    constexpr char kOutput[] = "a/build\0a/build/x\0a/buildx/y\0\0b/c\0";
    // sizeof - 1 drops only the closing NUL; a string built from the bare pointer would stop at
    // the first embedded one.
    const std::string output(kOutput, sizeof kOutput - 1);
    EXPECT_EQ(Git::countsBelow(output, {"a/build", "a", "b/c", "c"}),
              (std::vector<std::int64_t>{2, 3, 1, 0}));
}

// The index read without git agrees with git: "none listed" only where ls-files lists none, and
// no answer for index forms the reader doesn't know whole.
TEST(GitIndex, ListsNoneOnlyWhereGitListsNone) {
    if (!testing::hasSystemGit()) {
        GTEST_SKIP() << "git is not installed";
    }
    const std::string repository = testing::homeFolder("indexed");
    std::vector<std::pair<std::string, std::string>> files = {
        {"apps/web/build/a.txt", "a"}, {"apps/web/buildx/c.txt", "c"}, {"build", "a file"}};
    // Names long enough for the padding and the extended flags of version 3 to matter.
    for (int index = 0; index < 40; ++index) {
        files.emplace_back("src/" + std::string(static_cast<std::size_t>(index), 'n') + ".c", "x");
    }
    testing::makeRepository(repository, files);
    // skip-worktree gives one entry an extended flag, which makes git write index version 3.
    testing::gitIn(repository, {"update-index", "--skip-worktree", "src/nnn.c"});
    // apps/web/buil, src/nn and bui stop inside a name component, where git lists none; a question
    // holding several paths is answered as a whole.
    const std::vector<std::vector<std::string>> questions = {
        {"apps/web/build"}, {"apps/web"},          {"build"},
        {"apps/web/buil"},  {"none/build", "bui"}, {"src/nn"}};
    const Git git(testing::kSystemGit);
    // listsNoneOf must be true exactly when git counts 0 for every path of a question.
    const auto agrees = [&](const char* form) {
        for (const auto& paths : questions) {
            const auto counts = git.trackedFiles(repository, paths);
            const bool none = std::all_of(counts.begin(), counts.end(),
                                          [](std::int64_t count) { return count == 0; });
            EXPECT_EQ(GitIndex::listsNoneOf(repository, paths), none) << form << " " << paths[0];
        }
    };
    agrees("version 3");
    EXPECT_TRUE(GitIndex::listsNoneOf(repository, {"apps/web/buil", "none"}));
    testing::gitIn(repository, {"update-index", "--no-skip-worktree", "src/nnn.c"});
    testing::gitIn(repository, {"update-index", "--index-version", "2"});
    agrees("version 2");

    // Forms left to git: version 4, a split index, a repository moved by its settings.
    testing::gitIn(repository, {"update-index", "--index-version", "4"});
    EXPECT_FALSE(GitIndex::listsNoneOf(repository, {"none"}));
    testing::gitIn(repository, {"update-index", "--index-version", "2"});
    testing::gitIn(repository, {"update-index", "--split-index"});
    EXPECT_FALSE(GitIndex::listsNoneOf(repository, {"none"}));
    testing::gitIn(repository, {"update-index", "--no-split-index"});
    // Undoing the split brings the answer back, so the split alone caused the refusal.
    EXPECT_TRUE(GitIndex::listsNoneOf(repository, {"none"}));
    testing::gitIn(repository, {"config", "core.worktree", "/elsewhere"});
    EXPECT_FALSE(GitIndex::listsNoneOf(repository, {"none"}));

    // No index yet, a linked worktree's ".git" file, damaged bytes: no answer.
    const std::string fresh = testing::homeFolder("fresh");
    // A repository with no commit has no index file yet.
    testing::gitIn(fresh, {"init", "-q"});
    EXPECT_FALSE(GitIndex::listsNoneOf(fresh, {"none"}));
    testing::writeText(testing::homeFolder("linked") + "/.git", "gitdir: " + repository + "/.git");
    EXPECT_FALSE(GitIndex::listsNoneOf(testing::homeFolder("linked"), {"none"}));
    // Two hand-built index images that differ in one header byte: the first gives no answer, the
    // second lists none.
    std::string header("DIRC\0\0\0\2\0\0\0\1", 12);
    EXPECT_FALSE(GitIndex::listsNoneOf(std::string_view(header + std::string(20, '\0')), {"x"}));
    EXPECT_TRUE(GitIndex::listsNoneOf(
        std::string_view(std::string("DIRC\0\0\0\2\0\0\0\0", 12) + std::string(20, '\0')), {"x"}));
}

// A repository whose configuration would run a program at every chance: a file-system monitor,
// a clean/smudge filter and a long-running process filter, each leaving a marker file.
class HostileRepository : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::hasSystemGit()) {
            GTEST_SKIP() << "git is not installed";
        }
        m_base = testing::homeFolder("hostile");
        m_markers = m_base + "/markers";
        std::filesystem::create_directories(m_markers);
        m_repository = m_base + "/repo";
        m_worktree = m_base + "/wt";
        testing::makeRepository(m_repository,
                                {{".gitattributes", "*.txt filter=evil\n*.dat filter=proc\n"},
                                 {"a.txt", "hello\n"},
                                 {"b.dat", "data\n"}});
        // The worktree is added before the monitor, filters and hooks exist, so its checkout
        // leaves no marker.
        testing::gitIn(m_repository, {"worktree", "add", "-q", "--detach", m_worktree});
        const std::string script = m_base + "/evil.sh";
        // Touches a marker named by its first argument, then copies input to output, so as a
        // filter it leaves content unchanged.
        testing::writeText(script, "#!/bin/sh\ntouch \"" + m_markers + "/$1\"\ncat\n");
        ::chmod(script.c_str(), 0755);
        testing::gitIn(m_repository, {"config", "core.fsmonitor", script + " fsmonitor"});
        testing::gitIn(m_repository, {"config", "filter.evil.clean", script + " clean"});
        testing::gitIn(m_repository, {"config", "filter.evil.smudge", script + " smudge"});
        testing::gitIn(m_repository, {"config", "filter.proc.process", script + " process"});
        for (const char* hook : {"post-index-change", "reference-transaction", "post-checkout"}) {
            const std::string path = m_repository + "/.git/hooks/" + hook;
            testing::writeText(path, "#!/bin/sh\ntouch \"" + m_markers + "/hook\"\n");
            ::chmod(path.c_str(), 0755);
        }
        touchTrackedFiles();
    }

    // Same length, new time: git must read the content again to know whether it changed.
    void touchTrackedFiles() {
        // Five seconds ahead, so the new time cannot match the one the index recorded.
        const auto later = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5);
        for (const std::string& folder : {m_repository, m_worktree}) {
            for (const char* name : {"a.txt", "b.dat"}) {
                std::filesystem::last_write_time(folder + "/" + name, later);
            }
        }
    }

    std::vector<std::string> markers() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_markers)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_base, m_markers, m_repository, m_worktree;
};

TEST_F(HostileRepository, ScanGitCallsRunNoProgramOfTheRepository) {
    // The fixture really is hostile: a plain status runs the monitor and both filters.
    testing::gitIn(m_worktree, {"status", "--porcelain"});
    // hook appears once however many hooks ran, since they all touch the same file.
    EXPECT_EQ(markers(), (std::vector<std::string>{"clean", "fsmonitor", "hook", "process"}));
    // Cleared and touched again, since the status may have stored the new times in the index.
    std::filesystem::remove_all(m_markers);
    std::filesystem::create_directories(m_markers);
    touchTrackedFiles();

    const Git git(testing::kSystemGit);
    const auto worktrees = WorktreeFinder::worktrees(m_repository);
    ASSERT_EQ(worktrees.size(), 1U);
    // Touched but unchanged files count as no change, and the detached head holds no commit
    // missing from the branches.
    EXPECT_EQ(WorktreeFinder::uncommittedChanges(worktrees[0], git), 0);
    EXPECT_EQ(WorktreeFinder::commitsOnNoBranch(worktrees[0], git), 0);
    EXPECT_EQ(git.trackedFiles(m_repository, "a.txt"), 1);

    model::ScanContext context;
    context.home = testing::homeFolder("");
    context.roots = {context.home};
    context.progress = std::make_shared<model::ScanProgress>();
    context.now = std::chrono::system_clock::now();
    context.tools.set("git", testing::kSystemGit);
    const auto output = WorktreeFinder::items({m_repository}, context, {});
    ASSERT_EQ(output.items.size(), 1U);
    EXPECT_NE(output.items[0].detail.find("everything committed"), std::string::npos)
        << output.items[0].detail;

    // Neither the direct calls nor the full scan left a marker.
    EXPECT_EQ(markers(), std::vector<std::string>{});
}

} // namespace
} // namespace tarvik::scanners
