/*
 * Tests WorktreeFinder's discovery of git linked worktrees and the cleanup rows it builds from
 * them. The Bookkeeping fixture writes git's worktree metadata by hand, so that worktrees() and
 * candidates() can be checked on which pairs of folders they accept and in what order they return
 * them. The Worktrees fixture builds a real repository with the system git, with one worktree for
 * each kind of row, and runs items() with the context's clock moved forward or left alone to
 * control the "changed in the last day" rule. Fake, missing and failing git tools check how rows
 * and notes look when git can't answer.
 */
#include "scanners/developer/WorktreeFinder.h"

#include "GitTestKit.h"
#include "ScanTestKit.h"

#include "model/ScanProgress.h"
#include "support/FakeTool.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::scanners {
namespace {

using model::CleanupItem;
using model::Safety;
using WorktreeFinder::Worktree;
using namespace std::chrono_literals;

// The exact texts the finder must produce; the tests compare whole strings, so any change of
// wording in the finder has to be made here too.
const std::string kGitLockText = "Locked in git (git worktree lock).";
const std::string kRecentText = "Changed in the last day; a session may be running.";
const std::string kNoGitNote =
    "Git isn't installed, so Tarvik can't see changes not committed in these worktrees. Install "
    "git with your system's package manager to see them.";

// A minimal context rooted at home, using the real current time; tests add hours to now to make
// the fixtures look older than they are.
model::ScanContext contextFor(const std::string& home) {
    model::ScanContext context;
    context.home = home;
    context.roots = {home};
    context.progress = std::make_shared<model::ScanProgress>();
    context.now = std::chrono::system_clock::now();
    return context;
}

// Later rows with the same title overwrite earlier ones, so the row counts checked after this call
// rely on worktree folder names being distinct.
std::map<std::string, CleanupItem> byTitle(const model::ScanOutput& output) {
    std::map<std::string, CleanupItem> rows;
    for (const CleanupItem& item : output.items) {
        rows[item.title] = item;
    }
    return rows;
}

// Hand-made bookkeeping of git's worktree layout, for the discovery rules.
class Bookkeeping : public ::testing::Test {
protected:
    // The worktrees folder must exist before link() writes entries under it; every fixture path
    // sits under m_home.
    void SetUp() override {
        m_home = testing::homeFolder("");
        m_repository = testing::homeFolder("code/repo");
        std::filesystem::create_directories(m_repository + "/.git/worktrees");
    }

    // Metadata folder name of the repository for the working folder, both pointing at each
    // other; returns the metadata folder.
    std::string link(const std::string& name, const std::string& working,
                     const std::string& head = "ref: refs/heads/main\n") {
        // Writes both halves that git keeps: metadata/gitdir names the working folder's .git, and
        // that .git file names the metadata folder back. Tests then overwrite one half to break
        // the pairing. The default HEAD makes the branch "main".
        const std::string metadata = m_repository + "/.git/worktrees/" + name;
        testing::writeText(metadata + "/gitdir", working + "/.git\n");
        testing::writeText(metadata + "/HEAD", head);
        testing::writeText(working + "/.git", "gitdir: " + metadata + "\n");
        return metadata;
    }

    // Keeps the order worktrees() returned, so comparing these vectors checks the order as well as
    // the set.
    std::vector<std::string> paths(const std::vector<Worktree>& worktrees) const {
        std::vector<std::string> result;
        for (const Worktree& worktree : worktrees) {
            result.push_back(worktree.path);
        }
        return result;
    }

    std::string m_home, m_repository;
};

TEST_F(Bookkeeping, FindsWorktreesWhoseFoldersNameEachOther) {
    // The empty "locked" file alone makes lockedInGit true, and the refs/heads/ prefix is dropped,
    // so the branch reads "feature/login".
    const std::string metadata = link("wt", m_home + "/code/wt", "ref: refs/heads/feature/login\n");
    testing::writeText(metadata + "/locked", "");
    // A relative gitdir with a trailing newline, into the repository itself.
    testing::writeText(m_repository + "/.git/worktrees/inside/gitdir",
                       "../../../.worktrees/x/.git\n");
    // A raw commit id in HEAD is a detached worktree, so found[0] has no branch; a refs/remotes/
    // HEAD (the "remote" entry) gets no branch either.
    testing::writeText(m_repository + "/.git/worktrees/inside/HEAD", "0123456789abcdef\n");
    // Relative paths resolve from the folder holding each file: from repo/.git/worktrees/inside,
    // "../../../" climbs to repo, giving repo/.worktrees/x/.git; from repo/.worktrees/x, "../../"
    // also reaches repo.
    testing::writeText(m_repository + "/.worktrees/x/.git",
                       "gitdir: ../../.git/worktrees/inside\n");
    link("remote", m_home + "/code/remote", "ref: refs/remotes/origin/main\n");
    // Hidden entries are not git's.
    link(".hidden", m_home + "/code/hidden");

    // The expected order follows the metadata entry names (inside, remote, wt) and not the working
    // paths, where code/remote sorts before code/repo/.worktrees.
    const auto found = WorktreeFinder::worktrees(m_repository);

    ASSERT_EQ(paths(found),
              (std::vector<std::string>{m_repository + "/.worktrees/x", m_home + "/code/remote",
                                        m_home + "/code/wt"}));
    EXPECT_EQ(found[0].metadata, m_repository + "/.git/worktrees/inside");
    EXPECT_FALSE(found[0].branch);
    EXPECT_FALSE(found[0].lockedInGit);
    EXPECT_FALSE(found[1].branch);
    EXPECT_EQ(found[2],
              (Worktree{m_repository, m_home + "/code/wt", metadata, "feature/login", true}));
}

TEST_F(Bookkeeping, DropsWorktreesThatDontBelongTogether) {
    // The gitdir names the working folder, not its ".git".
    link("no-dot-git", m_home + "/code/a");
    // The gitdir now names the folder itself rather than its .git, so the two halves no longer
    // match exactly.
    testing::writeText(m_repository + "/.git/worktrees/no-dot-git/gitdir", m_home + "/code/a\n");
    // The ".git" names another metadata folder, or has two spaces after the colon.
    link("other", m_home + "/code/b");
    // b's .git points at another entry's metadata, so b's own metadata is not named back.
    testing::writeText(m_home + "/code/b/.git",
                       "gitdir: " + m_repository + "/.git/worktrees/no-dot-git\n");
    const std::string spaced = link("spaced", m_home + "/code/c");
    // Only the exact "gitdir: " prefix with one space is accepted.
    testing::writeText(m_home + "/code/c/.git", "gitdir:  " + spaced + "\n");
    // The working folder is reached through a link, or its ".git" is one.
    link("through-link", m_home + "/code/real-d");
    ::symlink((m_home + "/code/real-d").c_str(), (m_home + "/code/d").c_str());
    // The gitdir reaches the worktree through a symbolic link, which the finder rejects even
    // though it leads to a real worktree.
    testing::writeText(m_repository + "/.git/worktrees/through-link/gitdir",
                       m_home + "/code/d/.git\n");
    // Here the .git file itself becomes a link to a regular file holding a correct gitdir line.
    const std::string linkedGit = link("linked-git", m_home + "/code/e");
    testing::writeText(m_home + "/code/e/git-file", "gitdir: " + linkedGit + "\n");
    std::filesystem::remove(m_home + "/code/e/.git");
    ::symlink("git-file", (m_home + "/code/e/.git").c_str());
    // The worktree is the repository itself, or holds it.
    testing::writeText(m_repository + "/.git/worktrees/itself/gitdir", m_repository + "/.git\n");
    // A worktree whose folder contains the repository would, if removed, take the repository with
    // it.
    link("parent", m_home + "/code");
    // FIFOs where git keeps small files must not hang the scan.
    link("fifo-git", m_home + "/code/f");
    std::filesystem::remove(m_home + "/code/f/.git");
    // Opening a FIFO for reading blocks until a writer appears, so the finder must check the file
    // type before reading; a failure here shows up as a hung test.
    ASSERT_EQ(::mkfifo((m_home + "/code/f/.git").c_str(), 0644), 0);
    link("fifo-gitdir", m_home + "/code/g");
    std::filesystem::remove(m_repository + "/.git/worktrees/fifo-gitdir/gitdir");
    ASSERT_EQ(::mkfifo((m_repository + "/.git/worktrees/fifo-gitdir/gitdir").c_str(), 0644), 0);
    // A metadata entry that is a link to a folder outside the repository's worktrees folder.
    const std::string outside = testing::homeFolder("outside/meta");
    // The metadata has a valid pair of files, but it is reached through a link that leaves
    // .git/worktrees.
    testing::writeText(outside + "/gitdir", m_home + "/code/h/.git\n");
    testing::writeText(m_home + "/code/h/.git", "gitdir: " + outside + "\n");
    ::symlink(outside.c_str(), (m_repository + "/.git/worktrees/escape").c_str());

    // Every entry above breaks one rule, so nothing at all may be returned.
    EXPECT_EQ(paths(WorktreeFinder::worktrees(m_repository)), std::vector<std::string>{});
}

TEST_F(Bookkeeping, NothingFromAWorktreesFolderThatIsALinkOrMissing) {
    const std::string elsewhere = testing::homeFolder("elsewhere/repo");
    // A repository whose worktrees folder is a link to a folder that holds a valid entry.
    std::filesystem::create_directories(elsewhere + "/.git");
    ::symlink((m_repository + "/.git/worktrees").c_str(), (elsewhere + "/.git/worktrees").c_str());
    link("wt", m_home + "/code/wt");
    // The entry reached through the link is ignored, and a folder with no repository gives an
    // empty list rather than an error.
    EXPECT_EQ(paths(WorktreeFinder::worktrees(elsewhere)), std::vector<std::string>{});
    EXPECT_EQ(paths(WorktreeFinder::worktrees(m_home + "/code/none")), std::vector<std::string>{});
    // The same entry is found from its own repository, so the empty results above come from the
    // link and the missing folder, not from the entry.
    EXPECT_EQ(paths(WorktreeFinder::worktrees(m_repository)),
              std::vector<std::string>{m_home + "/code/wt"});
}

TEST_F(Bookkeeping, CandidatesAreAllowedUnsyncedAndHoldNoRepository) {
    link("kept", m_home + "/code/kept");
    // A worktree inside a synced folder is expected to be left out of candidates.
    link("synced", m_home + "/Dropbox/synced");
    link("holder", m_home + "/code/holder");
    // holder contains another repository, so it is not offered either.
    std::filesystem::create_directories(m_home + "/code/holder/nested/.git");
    const std::string second = testing::homeFolder("code/second");
    std::filesystem::create_directories(second + "/.git/worktrees");
    testing::writeText(second + "/.git/worktrees/w/gitdir", m_home + "/code/w2/.git\n");
    testing::writeText(m_home + "/code/w2/.git", "gitdir: " + second + "/.git/worktrees/w\n");
    model::ScanContext context = contextFor(m_home);

    // second is listed twice and a path that is not a repository is mixed in; w2 must still appear
    // once, and kept comes before it although second was listed first.
    const auto found = WorktreeFinder::candidates(
        {second, m_repository, m_home + "/code/holder/nested", second}, context);

    EXPECT_EQ(paths(found), (std::vector<std::string>{m_home + "/code/kept", m_home + "/code/w2"}));
    // No repositories give no candidates.
    EXPECT_TRUE(WorktreeFinder::candidates({}, context).empty());

    // Outside the home folder, in no temporary folder and on no other disk.
    const std::string loose = testing::homeFolder("elsewhere/repo");
    std::filesystem::create_directories(loose + "/.git/worktrees");
    testing::writeText(loose + "/.git/worktrees/w/gitdir", m_home + "/elsewhere/w/.git\n");
    testing::writeText(m_home + "/elsewhere/w/.git", "gitdir: " + loose + "/.git/worktrees/w\n");
    // worktrees() itself finds the loose worktree; only candidates() applies the location rule.
    EXPECT_EQ(WorktreeFinder::worktrees(loose).size(), 1U);
    // With home narrowed to code, elsewhere/w lies outside home, so no candidate is left.
    context.home = m_home + "/code";
    EXPECT_TRUE(WorktreeFinder::candidates({loose}, context).empty());
}

// Real repositories made by git, one worktree for each kind of row.
class Worktrees : public ::testing::Test {
protected:
    // Skipped rather than failed on machines without git, since the repositories here are made by
    // the real tool.
    void SetUp() override {
        if (!testing::hasSystemGit()) {
            GTEST_SKIP() << "git is not installed";
        }
        m_home = testing::homeFolder("");
        m_repository = m_home + "/code/repo";
        testing::makeRepository(m_repository, {{"a.txt", "one\n"}, {"b.txt", "two\n"}});
        // Each call runs "git worktree add -q" in the main repository with the given arguments.
        auto add = [&](std::vector<std::string> arguments) {
            std::vector<std::string> all = {"worktree", "add", "-q"};
            all.insert(all.end(), arguments.begin(), arguments.end());
            testing::gitIn(m_repository, all);
        };
        // wt-branch gets one modified file and one new file, which gives "2 files not committed".
        add({"-b", "feature", "../wt-branch"});
        testing::writeText(m_home + "/code/wt-branch/a.txt", "changed\n");
        // A name with a line separator, in a repository that doesn't quote names: still one.
        testing::gitIn(m_repository, {"config", "core.quotePath", "false"});
        testing::writeText(m_home + "/code/wt-branch/new\u2028file.txt", "new\n");

        add({"--detach", "../wt-detached"});
        // Three commits made on a detached HEAD, reachable from no branch, give "3 commits on no
        // branch".
        for (int i = 1; i <= 3; ++i) {
            const std::string name = "c" + std::to_string(i) + ".txt";
            testing::writeText(m_home + "/code/wt-detached/" + name, name);
            testing::gitIn(m_home + "/code/wt-detached", {"add", name});
            testing::gitIn(m_home + "/code/wt-detached", {"commit", "-q", "-m", name});
        }
        // A modified tracked file plus an untracked file count as 2 files not committed.
        testing::writeText(m_home + "/code/wt-detached/b.txt", "changed\n");
        testing::writeText(m_home + "/code/wt-detached/untracked.txt", "new\n");

        add({"-b", "clean", "../wt-clean"});
        // The branches are named "clean" and "locked", which is why those words show up as badges
        // later.
        add({"-b", "locked", "../wt-locked"});
        testing::gitIn(m_repository,
                       {"worktree", "lock", "--reason", "on a stick", "../wt-locked"});
        testing::gitIn(m_repository, {"tag", "v1"});
        // Detached at tag v1, so its commits are reachable and it counts as everything committed.
        add({"--detach", "../wt-tagged", "v1"});
        m_context = contextFor(m_home);
        m_context.tools.set("git", testing::kSystemGit);
    }

    std::string m_home, m_repository;
    model::ScanContext m_context;
};

TEST(WorktreeCommitCount, ReadsOnlyAWholeCountOfAtLeastZero) {
    // Spaces around the number and a single plus sign are accepted.
    EXPECT_EQ(WorktreeFinder::commitCount("17\n"), 17);
    EXPECT_EQ(WorktreeFinder::commitCount("  +3 "), 3);
    EXPECT_EQ(WorktreeFinder::commitCount("0"), 0);
    // A negative number, a doubled sign, empty text, trailing words, and 20 digits (larger than a
    // 64-bit count) all give no value.
    for (const char* text : {"-7", "+-7", "", "7 commits", "99999999999999999999"}) {
        EXPECT_FALSE(WorktreeFinder::commitCount(text).has_value()) << text;
    }
}

TEST_F(Worktrees, RowsTellWhatWorkExistsOnlyInTheWorktree) {
    // Everything was made just now: seen from the scan's own moment two days later, nothing
    // changed in the last day and every change is two days old.
    m_context.now += 50h;
    // The repository is passed twice and still yields five rows, one for each worktree.
    const auto output = WorktreeFinder::items({m_repository, m_repository}, m_context, {});
    EXPECT_TRUE(output.notes.empty());
    EXPECT_FALSE(output.summary);
    auto rows = byTitle(output);
    ASSERT_EQ(rows.size(), 5U);

    struct Expected {
        std::string badge, facts;
        Safety safety;
    };
    // Uncommitted files or unbranched commits make a row risky; otherwise it is askAI. The badge
    // is the branch name, or "No branch" when detached.
    const std::map<std::string, Expected> expected = {
        {"wt-branch", {"feature", "2 files not committed", Safety::risky}},
        {"wt-detached",
         {"No branch", "2 files not committed · 3 commits on no branch", Safety::risky}},
        {"wt-clean", {"clean", "everything committed", Safety::askAI}},
        {"wt-locked", {"locked", "everything committed", Safety::askAI}},
        {"wt-tagged", {"No branch", "everything committed", Safety::askAI}},
    };
    for (const auto& [title, want] : expected) {
        const CleanupItem& row = rows[title];
        const std::string path = m_home + "/code/" + title;
        const std::string metadata = m_repository + "/.git/worktrees/" + title;
        EXPECT_EQ(row.id, path);
        EXPECT_EQ(row.category, model::CategoryID::worktrees);
        EXPECT_EQ(row.badge, want.badge) << title;
        EXPECT_EQ(row.detail, "~/code/" + title + " · changed 2 days ago · " + want.facts) << title;
        EXPECT_EQ(row.safetyLevel, want.safety) << title;
        EXPECT_EQ(row.lockedReason,
                  title == "wt-locked" ? std::optional(kGitLockText) : std::nullopt);
        EXPECT_EQ(row.projectPath, m_repository);
        EXPECT_TRUE(row.date);
        EXPECT_GT(row.size, 0);
        // Two trash targets: the working folder as a tree, guarded by the project-quiet rule and
        // git's lock file, and then the metadata folder with neither guard.
        const auto& targets = std::get<model::TrashRemoval>(row.removal).targets;
        ASSERT_EQ(targets.size(), 2U);
        EXPECT_EQ(targets[0].path, path);
        EXPECT_TRUE(targets[0].tree);
        EXPECT_TRUE(targets[0].projectQuietForADay);
        EXPECT_EQ(targets[0].gitLockFile, metadata + "/locked");
        EXPECT_EQ(targets[1].path, metadata);
        EXPECT_FALSE(targets[1].projectQuietForADay);
        EXPECT_FALSE(targets[1].gitLockFile);
    }
    // Rows are expected largest first.
    for (std::size_t i = 1; i < output.items.size(); ++i) {
        EXPECT_GE(output.items[i - 1].size, output.items[i].size);
    }
}

TEST_F(Worktrees, AWorktreeChangedInTheLastDayIsLocked) {
    // With no time shift, every worktree changed just now; git's own lock text wins over the
    // recent-change text for wt-locked.
    for (const auto& [title, row] : byTitle(WorktreeFinder::items({m_repository}, m_context, {}))) {
        EXPECT_EQ(row.lockedReason, title == "wt-locked" ? kGitLockText : kRecentText) << title;
    }
    // Exactly a day after the newest change is no longer "in the last day".
    std::filesystem::remove_all(m_home + "/code/wt-detached");
    std::filesystem::remove_all(m_home + "/code/wt-branch");
    const auto early = byTitle(WorktreeFinder::items({m_repository}, m_context, {}));
    ASSERT_TRUE(early.at("wt-clean").date);
    // The boundary: at the date plus exactly 24h the row is no longer recent, and one second
    // earlier it is, so the window is under 24 hours and excludes the endpoint.
    m_context.now = *early.at("wt-clean").date + 24h;
    EXPECT_FALSE(
        byTitle(WorktreeFinder::items({m_repository}, m_context, {})).at("wt-clean").lockedReason);
    m_context.now -= 1s;
    EXPECT_EQ(
        byTitle(WorktreeFinder::items({m_repository}, m_context, {})).at("wt-clean").lockedReason,
        kRecentText);
}

TEST_F(Worktrees, WithoutGitEveryRowIsUncheckedAndRisky) {
    // The only place git is looked for doesn't exist, so git counts as not installed.
    m_context.tools.setCandidates("git", {m_home + "/no/git"});
    m_context.now += 50h;
    const auto output = WorktreeFinder::items({m_repository}, m_context, {});
    // The note appears once for the whole output, not once per row.
    EXPECT_EQ(output.notes, std::vector<std::string>{kNoGitNote});
    ASSERT_EQ(output.items.size(), 5U);
    for (const CleanupItem& row : output.items) {
        EXPECT_EQ(row.detail,
                  "~/code/" + row.title +
                      " · changed 2 days ago · not checked for changes: git isn't installed");
        EXPECT_EQ(row.safetyLevel, Safety::risky);
    }
    // No candidate: no rows and no note, even without git.
    EXPECT_EQ(WorktreeFinder::items({m_home + "/code/wt-clean"}, m_context, {}),
              model::ScanOutput{});
}

TEST_F(Worktrees, WhenGitCantTellTheRowIsUncheckedAndStatusNeverRuns) {
    testing::FakeTool fake(m_home + "/bin", "git");
    // Every call to the fake returns this one line with success, and the finder takes it as git
    // being unable to tell; the loop below expects that no status call was made.
    fake.respond({"filter.x=y.clean\n", "", 0});
    m_context.tools.set("git", fake.path());
    m_context.now += 50h;
    const auto rows = byTitle(WorktreeFinder::items({m_repository}, m_context, {}));
    EXPECT_EQ(rows.at("wt-clean").detail,
              "~/code/wt-clean · changed 2 days ago · not checked for changes");
    EXPECT_EQ(rows.at("wt-clean").safetyLevel, Safety::risky);
    for (const auto& call : fake.calls()) {
        EXPECT_EQ(std::find(call.begin(), call.end(), "status"), call.end());
    }
}

// Rows saying "not checked" for want of a descriptor would pass for git's own answer.
TEST_F(Worktrees, AGitThatCouldntStartGivesTheShortageNoteInsteadOfRows) {
    // Tool starts fail with "too many open files". The output must carry the not-scanned note
    // instead of rows that would look like git's own answer.
    const testing::FailingToolStarts failing(EMFILE);
    EXPECT_EQ(WorktreeFinder::items({m_repository}, m_context, {}),
              (model::ScanOutput{{}, {testing::kNotScannedNote}, std::nullopt}));
}

TEST_F(Worktrees, AWorktreeHoldingAnotherRepositoryIsNotAskedAboutChanges) {
    // A nested repository in wt-clean and a stray .git file in wt-tagged each make that row
    // unchecked.
    testing::makeRepository(m_home + "/code/wt-clean/vendor/lib", {{"x", "x"}});
    testing::writeText(m_home + "/code/wt-tagged/sub/.git", "gitdir: /nowhere\n");
    m_context.now += 50h;
    const auto rows = byTitle(WorktreeFinder::items({m_repository}, m_context, {}));
    EXPECT_EQ(rows.at("wt-clean").detail,
              "~/code/wt-clean · changed 2 days ago · not checked for changes");
    EXPECT_EQ(rows.at("wt-tagged").detail,
              "~/code/wt-tagged · changed 2 days ago · not checked for changes");
    // wt-locked holds nothing nested and is still checked, so only the affected worktrees lose the
    // check.
    EXPECT_EQ(rows.at("wt-locked").safetyLevel, Safety::askAI);
}

TEST_F(Worktrees, APipeInTheBookkeepingKeepsGitAwayFromThatWorktree) {
    // git would wait on the pipe until its time-out; the row is shown unchecked at once.
    const std::string head = m_repository + "/.git/worktrees/wt-clean/HEAD";
    std::filesystem::remove(head);
    // The worktree's HEAD becomes a FIFO, which git would block on while reading.
    ASSERT_EQ(::mkfifo(head.c_str(), 0644), 0);
    testing::FakeTool fake(m_home + "/bin", "git");
    fake.respond({"", "", 0});
    m_context.tools.set("git", fake.path());
    m_context.now += 50h;
    const auto rows = byTitle(WorktreeFinder::items({m_repository}, m_context, {}));
    ASSERT_TRUE(rows.contains("wt-clean"));
    EXPECT_EQ(rows.at("wt-clean").detail,
              "~/code/wt-clean · changed 2 days ago · not checked for changes");
    EXPECT_EQ(rows.at("wt-clean").safetyLevel, Safety::risky);
    bool askedOthers = false;
    for (const auto& call : fake.calls()) {
        EXPECT_EQ(std::find(call.begin(), call.end(), m_home + "/code/wt-clean"), call.end());
        askedOthers = askedOthers ||
                      std::find(call.begin(), call.end(), m_home + "/code/wt-tagged") != call.end();
    }
    // git was still run for other worktrees, so the skip applies only to the worktree whose
    // bookkeeping has the pipe.
    EXPECT_TRUE(askedOthers);
}

} // namespace
} // namespace tarvik::scanners
