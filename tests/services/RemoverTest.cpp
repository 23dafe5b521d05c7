/*
 * Exercises the removal engine's checks and moves against a fixture home. Each test builds files
 * under that home and takes a FileTarget as a scan would. It then changes the disk, the fixture's
 * clock or running apps, or installs hooks that run inside moveToTrash, and expects either
 * MovedToTrash or a Failed outcome whose reason text matches exactly. Refusals are also checked
 * for what they leave behind: the item stays in place and the home's Trash, files and restore
 * information alike, stays empty. Hooks let a test change the disk between the engine's own checks
 * and its rename.
 */
#include "services/Remover.h"

#include "RemoverTestKit.h"

#include "model/FileTarget.h"
#include "support/BindMount.h"
#include "support/FixtureTree.h"
#include "support/StatxFault.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::services {
namespace {

using model::FileTarget;
using testing::contentOf;

// Each reason is compared with EXPECT_EQ against the engine's text, so a change of wording there
// has to be made here too.
const std::string kChanged = "It changed since the scan. Scan again.";
const std::string kOutside = "It is outside your home folder.";
const std::string kGone = "It no longer exists.";
const std::string kLink = "It is a symbolic link.";
const std::string kThroughLink = "Its path goes through a symbolic link.";
const std::string kGitLock = "Locked in git (git worktree lock).";
const std::string kRecent = "Changed in the last day; a session may be running.";
const std::string kRunning = "Running. Quit it to remove it.";

// lstat doesn't follow links, so a link counts as existing even when what it points at is gone.
bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// If watching fails, the test is marked failed and a default FileTarget comes back, so the test
// goes on instead of dereferencing an empty optional.
FileTarget watched(const std::string& path) {
    auto target = FileTarget::watching(path);
    EXPECT_TRUE(target) << path;
    return target.value_or(FileTarget{});
}

// Each test gets a fresh RemoverHome, so its Trash starts empty, no application runs and the clock
// stands two days ahead.
class RemoverChecks : public ::testing::Test {
protected:
    // A project folder with a file and a subfolder, and a loose file, as the scan saw them.
    void SetUp() override {
        m_home.tree.file("home/work/project/a.txt", 100);
        m_home.tree.file("home/work/project/sub/b.txt", 200);
        m_home.tree.fileWithContent("home/work/notes.txt", "twelve bytes");
        // The two targets most tests use: a folder holding files at two depths, and a twelve-byte
        // file beside it.
        m_folder = m_home.path("work/project");
        m_file = m_home.path("work/notes.txt");
    }

    RemoverHome m_home;
    std::string m_folder;
    std::string m_file;
};

// The fault suite: each is refused with its reason and nothing reaches the Trash.
TEST_F(RemoverChecks, AFileRewrittenWithTheSameSizeAndTimesButANewInodeIsRefused) {
    const FileTarget target = watched(m_file);
    struct stat before {};
    ASSERT_EQ(::lstat(m_file.c_str(), &before), 0);
    // Same length but different bytes. The old access and modification times are then copied onto
    // the copy, so only the inode tells the replacement apart.
    const std::string copy = m_home.tree.fileWithContent("home/work/notes.new", "TWELVE BYTES");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    // rename replaces the entry in one step, leaving the path on the copy's new inode.
    ASSERT_EQ(::rename(copy.c_str(), m_file.c_str()), 0);

    Remover remover = m_home.remover();
    // problem() and moveToTrash() give the same reason, and the file stays where it was.
    EXPECT_EQ(remover.problem(target), kChanged);
    EXPECT_EQ(reasonOf(remover.moveToTrash({target})), kChanged);
    EXPECT_TRUE(exists(m_file));
    EXPECT_TRUE(m_home.trashed().empty());
}

TEST_F(RemoverChecks, AFolderWithAFileAddedSinceTheScanIsRefused) {
    const FileTarget target = watched(m_folder);
    // The new file sits one level down, so the folder's fingerprint has to cover its whole tree,
    // not only its top level.
    m_home.tree.file("home/work/project/sub/new.txt", 1);
    Remover remover = m_home.remover();
    EXPECT_EQ(reasonOf(remover.moveToTrash({target})), kChanged);
    EXPECT_TRUE(exists(m_folder));
    EXPECT_TRUE(m_home.trashed().empty());
}

TEST_F(RemoverChecks, AFolderWithASubfolderMadeUnreadableIsRefused) {
    const FileTarget target = watched(m_folder);
    m_home.tree.makeUnreadable("home/work/project/sub");
    Remover remover = m_home.remover();
    // The macro declares reason from the result of its second argument, and the lines below read
    // it.
    TARVIK_RUN_UNPRIVILEGED(reason, reasonOf(remover.moveToTrash({target})));
    EXPECT_EQ(reason, kChanged);
    EXPECT_TRUE(exists(m_folder));
    EXPECT_TRUE(m_home.trashed().empty());
}

TEST_F(RemoverChecks, AParentFolderReplacedByALinkIsRefusedAndNeverFollowed) {
    const std::string inner = m_home.tree.file("home/work/project/sub/c.txt", 5);
    const FileTarget target = watched(inner);
    const std::string sub = m_home.path("work/project/sub");
    const std::string moved = m_home.path("work/project/real");
    // Moves sub aside to real and puts a relative link named sub in its place, so paths through
    // sub still reach the same file.
    const auto swap = [&](const FileTarget&) {
        ASSERT_EQ(::rename(sub.c_str(), moved.c_str()), 0);
        ASSERT_EQ(::symlink("real", sub.c_str()), 0);
    };
    // Puts sub back as a real folder, so each pass below starts from the scanned layout.
    const auto undo = [&] {
        ASSERT_EQ(::unlink(sub.c_str()), 0);
        ASSERT_EQ(::rename(moved.c_str(), sub.c_str()), 0);
    };

    // Swapped after the scan: the path check sees the link.
    swap(target);
    // Without hooks, the path check alone sees the link.
    EXPECT_EQ(m_home.remover().problem(target), kThroughLink);
    undo();

    // Swapped after the last path check, before the folder is opened, and after it is opened:
    // the move is refused both times.
    for (const bool afterOpening : {false, true}) {
        Remover remover = m_home.remover();
        Remover::Hooks hooks;
        (afterOpening ? hooks.folderOpened : hooks.beforeMove) = swap;
        remover.setHooks(hooks);
        EXPECT_EQ(reasonOf(remover.moveToTrash({target})), kThroughLink)
            << (afterOpening ? "after opening" : "before opening");
        // The file is still under real, so nothing was moved through the link.
        EXPECT_TRUE(exists(moved + "/c.txt"));
        EXPECT_TRUE(m_home.trashed().empty());
        EXPECT_TRUE(m_home.trashed("info").empty()) << "the restore information stays behind";
        undo();
    }
}

TEST_F(RemoverChecks, AWorktreeLockedInGitIsRefusedUntilTheLockGoes) {
    FileTarget target = watched(m_folder);
    // The lock file is created empty; its existence alone marks the worktree as locked.
    target.gitLockFile = m_home.tree.file("home/work/.git/worktrees/project/locked", 0);
    Remover remover = m_home.remover();
    EXPECT_EQ(reasonOf(remover.moveToTrash({target})), kGitLock);
    EXPECT_TRUE(exists(m_folder));

    // The same remover reports no problem once the file is gone, so the lock is looked up on every
    // check.
    ASSERT_EQ(::unlink(target.gitLockFile->c_str()), 0);
    EXPECT_EQ(remover.problem(target), std::nullopt);
}

TEST_F(RemoverChecks, SomethingChangedWithinTheLastDayIsRefused) {
    FileTarget quiet = watched(m_folder);
    quiet.quietForADay = true;
    FileTarget project = watched(m_folder);
    project.projectQuietForADay = true;

    // The fixture clock is 48 hours past the files' times, so both flags pass.
    EXPECT_EQ(m_home.remover().problem(quiet), std::nullopt) << "two days on";
    EXPECT_EQ(m_home.remover().problem(project), std::nullopt) << "two days on";

    // Setting now to the real time makes the files minutes old, inside the day, and both are
    // refused.
    m_home.now = std::chrono::system_clock::now();
    Remover remover = m_home.remover();
    EXPECT_EQ(reasonOf(remover.moveToTrash({quiet})), kRecent);
    EXPECT_EQ(reasonOf(remover.moveToTrash({project})), kRecent);
    EXPECT_TRUE(exists(m_folder));
    EXPECT_TRUE(m_home.trashed().empty());
}

TEST_F(RemoverChecks, AProjectHoldingAClonedRepositoryIsRefused) {
    // A nested .git with HEAD and objects counts as a cloned repository. Although the clock is two
    // days ahead, the project is refused with the recent-change reason.
    m_home.tree.file("home/work/project/vendor/lib/.git/HEAD", 10);
    m_home.tree.folder("home/work/project/vendor/lib/.git/objects");
    FileTarget project = watched(m_folder);
    project.projectQuietForADay = true;
    EXPECT_EQ(m_home.remover().problem(project), kRecent);
}

TEST_F(RemoverChecks, ABundleRunningFromTheItemIsRefusedEvenThroughAnotherPath) {
    const std::string bundle = m_home.tree.folder("home/Apps/Tool.app");
    m_home.tree.file("home/Apps/Tool.app/Contents/MacOS/tool", 10);
    // AppsLink points at Apps, so the running app's bundlePath names the same bundle by another
    // path. The refusal shows the engine compares the resolved locations.
    m_home.tree.symlink(m_home.path("Apps"), "home/AppsLink");
    platform::RunningApp app;
    app.bundlePath = m_home.path("AppsLink/Tool.app");
    app.bundleIdentifier = "com.example.tool";
    app.name = "Tool";
    m_home.running = {app};
    Remover remover = m_home.remover();
    const FileTarget target = watched(bundle);
    EXPECT_EQ(reasonOf(remover.moveToTrash({target})), kRunning);
    EXPECT_TRUE(exists(bundle));

    // A data folder that the scan tied to the application, by identifier or lower-cased name.
    for (const char* owner : {"com.example.tool", "tool"}) {
        FileTarget data = watched(m_folder);
        data.usedWhileRunning = {std::string(owner)};
        EXPECT_EQ(reasonOf(remover.moveToTrash({data})), kRunning) << owner;
    }
    FileTarget capitals = watched(m_folder);
    // With a capital letter this name matches nothing, and usedByRunningApp returns nullopt when
    // no running app matches.
    capitals.usedWhileRunning = {"Tool"};
    EXPECT_EQ(remover.usedByRunningApp(capitals), std::nullopt) << "names match lower-cased only";
    EXPECT_TRUE(m_home.trashed().empty());
}

TEST_F(RemoverChecks, AnItemOutsideTheAllowedPlacesIsRefusedBeforeAnythingIsRead) {
    Remover remover = m_home.remover();
    // The home itself, a path climbing out of it through two "..", the home reached through "..",
    // and a system file.
    for (const std::string& path : {m_home.home, m_home.path("work/../../outside"),
                                    m_home.path("work/.."), std::string("/usr/bin/env")}) {
        FileTarget target;
        // Only the path is set and no fingerprint was taken, so the refusal has to come from the
        // path alone.
        target.path = path;
        EXPECT_EQ(reasonOf(remover.moveToTrash({target})), kOutside) << path;
    }
    EXPECT_TRUE(exists("/usr/bin/env"));
}

TEST_F(RemoverChecks, AMissingItemOrALinkIsRefused) {
    Remover remover = m_home.remover();
    FileTarget gone;
    gone.path = m_home.path("work/gone");
    EXPECT_EQ(remover.problem(gone), kGone);
    // An empty list gives the same gone reason as a missing item.
    EXPECT_EQ(reasonOf(remover.moveToTrash({})), kGone);

    const FileTarget link =
        watched(m_home.tree.symlink(m_home.path("work/notes.txt"), "home/work/link"));
    EXPECT_EQ(remover.problem(link), kLink);
}

TEST_F(RemoverChecks, AnyUnchangedNeedsOneCopyStillAsTheScanSawIt) {
    Remover remover = m_home.remover();
    const FileTarget first = watched(m_file);
    const FileTarget second = watched(m_home.tree.fileWithContent("home/copy.txt", "twelve bytes"));
    // anyUnchanged is true when at least one target still matches its fingerprint; an empty list
    // gives false.
    EXPECT_FALSE(remover.anyUnchanged({}));
    EXPECT_TRUE(remover.anyUnchanged({first, second}));
    ASSERT_EQ(::unlink(second.path.c_str()), 0);
    // Order doesn't matter: second is gone, but first is still as scanned.
    EXPECT_TRUE(remover.anyUnchanged({second, first}));
    // Appending changes first, and second is already gone, so no target is left as the scan saw
    // it.
    std::ofstream(m_file, std::ios::app) << "more";
    EXPECT_FALSE(remover.anyUnchanged({first, second}));
}

// The good paths.
TEST_F(RemoverChecks, AFolderAndAFileGoToTheTrashWithTheirRestoreInformation) {
    Remover remover = m_home.remover();
    const Remover::Outcome outcome = remover.moveToTrash({watched(m_folder), watched(m_file)});
    // On a mismatch the failure reason is printed.
    EXPECT_EQ(outcome, Remover::Outcome(Remover::MovedToTrash{})) << reasonOf(outcome);
    EXPECT_FALSE(exists(m_folder));
    EXPECT_FALSE(exists(m_file));
    // The folder keeps its name and inner layout in the Trash's files folder; 200 is the size
    // b.txt was made with.
    EXPECT_EQ(contentOf(m_home.home + "/.local/share/Trash/files/project/sub/b.txt").size(), 200u);
    const std::string info =
        contentOf(m_home.home + "/.local/share/Trash/info/notes.txt.trashinfo");
    // The .trashinfo records the original absolute path on its own Path= line.
    EXPECT_NE(info.find("Path=" + m_file + "\n"), std::string::npos) << info;
}

TEST_F(RemoverChecks, EverythingIsCheckedBeforeTheFirstMove) {
    const FileTarget folder = watched(m_folder);
    const FileTarget file = watched(m_file);
    // Only the second target changes, yet the folder listed first is still there afterwards: every
    // target is checked before anything moves.
    std::ofstream(m_file, std::ios::app) << "more";
    Remover remover = m_home.remover();
    EXPECT_EQ(reasonOf(remover.moveToTrash({folder, file})), kChanged);
    EXPECT_TRUE(exists(m_folder));
}

// A mount renamed into the Trash would lie there where no emptying can take it, and a mount
// point can't be renamed at all: an item that holds a mount or is one is refused before
// anything moves, and what is mounted stays where it is. The mount table tells, for a folder the
// scan fingerprinted and for one it only identified; where the table can't be read, a walk does:
// the fingerprint's, else one of its own.
TEST_F(RemoverChecks, AnItemThatHoldsAMountOrIsOneIsRefusedBeforeAnythingMoves) {
    const std::string inside =
        "Another folder or file is mounted inside it, so it can't be moved to the Trash. Nothing "
        "was changed.";
    const std::string otherDisk =
        "Another disk is mounted inside it, so it can't be moved to the Trash. Nothing was "
        "changed.";
    const std::string mountPoint =
        "It is a mount point, so it can't be moved to the Trash. Nothing was changed.";
    // mkdtemp replaces the X characters in place, hence the writable buffer. A folder under
    // /dev/shm serves as the case that expects the other-disk reason.
    std::string shm = "/dev/shm/tarvik-remover-test.XXXXXX";
    ASSERT_NE(::mkdtemp(shm.data()), nullptr);
    const std::string precious = m_home.tree.fileWithContent("outside/precious.txt", "precious");
    struct Case {
        std::string item;      // in home/work
        std::string mountedAt; // in home/work
        std::string source;    // what is bound there
        bool isFile;
        std::string expected;
    };
    // withItself binds the item's own folder inside itself. isFolder and isFile mount straight
    // onto the item, which gives the mount-point reason.
    const std::vector<Case> cases = {
        {"withFolder", "withFolder/sub/mnt", m_home.tree.path("outside"), false, inside},
        {"withFile", "withFile/sub/mnt", precious, true, inside},
        {"withDisk", "withDisk/sub/mnt", shm, false, otherDisk},
        {"withItself", "withItself/sub/mnt", m_home.path("work/withItself"), false, inside},
        {"isFolder", "isFolder", m_home.tree.path("outside"), false, mountPoint},
        {"isFile", "isFile", precious, true, mountPoint},
    };
    for (const Case& test : cases) {
        m_home.tree.file("home/work/" + test.item + "/own.txt", 10);
        const std::string at = m_home.path("work/" + test.mountedAt);
        if (test.isFile) {
            // A file can only be bind-mounted over a file, so an empty file takes the mount
            // point's place.
            std::filesystem::remove_all(at);
            m_home.tree.file("home/work/" + test.mountedAt);
        } else {
            std::filesystem::create_directories(at);
        }
        const testing::ScopedBindMount mount(test.source, at);
        // A non-empty skipReason means the mount couldn't be made. The shm folder is removed
        // first, because GTEST_SKIP returns before the cleanup at the end.
        if (!mount.skipReason().empty()) {
            std::filesystem::remove_all(shm);
            GTEST_SKIP() << mount.skipReason();
        }
        const std::string item = m_home.path("work/" + test.item);
        // A second target listed after the item. It must survive, which shows the refusal came
        // before any move.
        const std::string beside = m_home.tree.file("home/work/" + test.item + ".txt", 10);
        for (const bool isFingerprinted : {true, false}) {
            for (const bool hidesTable : {false, true}) {
                SCOPED_TRACE(test.item + (isFingerprinted ? ", fingerprinted" : ", identified") +
                             (hidesTable ? ", no mount table" : ""));
                const FileTarget target =
                    isFingerprinted ? watched(item) : FileTarget::identity(item).value();
                // An empty folder over /proc hides the mount table from this namespace.
                std::optional<testing::ScopedBindMount> noTable;
                if (hidesTable) {
                    noTable.emplace(m_home.tree.folder("empty"), "/proc");
                    ASSERT_EQ(noTable->skipReason(), "");
                }
                Remover remover = m_home.remover();

                EXPECT_EQ(reasonOf(remover.moveToTrash({target, watched(beside)})), test.expected);

                // The /proc mount goes before the checks below, so the next pass sees the mount
                // table again unless it hides it itself.
                noTable.reset();
                EXPECT_TRUE(exists(item));
                EXPECT_TRUE(exists(beside)) << "moved before every item was checked";
                EXPECT_TRUE(m_home.trashed().empty());
                EXPECT_EQ(contentOf(precious), "precious");
            }
        }
    }
    std::filesystem::remove_all(shm);
}

// Where neither statx, the mount ids nor the mount table tell where mounts are (a sandbox), a
// folder may hold one that the Trash would take along: it is refused, saying why. A file holds
// none, and one mounted over can't be renamed: it goes.
TEST_F(RemoverChecks, AFolderWhoseMountsCantBeToldIsRefusedAndAFileGoes) {
    const std::string cantTell = "Tarvik couldn't tell whether another disk is mounted inside it, "
                                 "so it can't be moved to the Trash. Nothing was changed.";
    const std::string precious = m_home.tree.fileWithContent("outside/precious.txt", "precious");
    const std::string mounted = m_home.tree.folder("home/work/project/sub/mnt");
    const testing::ScopedBindMount mount(m_home.tree.path("outside"), mounted);
    if (!mount.skipReason().empty()) {
        GTEST_SKIP() << mount.skipReason();
    }
    // Hidden for the whole test, unlike the scoped one in the previous test.
    testing::ScopedBindMount noTable(m_home.tree.folder("empty"), "/proc");
    ASSERT_EQ(noTable.skipReason(), "");
    Remover remover = m_home.remover();
    std::vector<Remover::Outcome> outcomes;
    // Runs the lambda with statx unavailable and file handles refused too. A non-empty result
    // means that couldn't be set up, and the test skips.
    const std::string why = testing::withoutStatx(testing::AlsoRefused::fileHandles, [&] {
        // As a scan in the same sandbox saw them: the mount's files counted as the folder's.
        const FileTarget fingerprinted = watched(m_folder);
        const FileTarget identified = FileTarget::identity(m_folder).value();
        // Three separate moves: the folder fingerprinted, the folder only identified, and the
        // plain file.
        for (const FileTarget& target : {fingerprinted, identified, watched(m_file)}) {
            outcomes.push_back(remover.moveToTrash({target}));
        }
    });
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }

    // The outcomes were collected inside the lambda and are checked here, after the faults are
    // lifted.
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(reasonOf(outcomes[0]), cantTell);
    EXPECT_EQ(reasonOf(outcomes[1]), cantTell);
    EXPECT_EQ(outcomes[2], Remover::Outcome(Remover::MovedToTrash{})) << reasonOf(outcomes[2]);
    // precious.txt is still visible through the mount, so the mount stayed in place under the
    // folder.
    EXPECT_TRUE(exists(m_folder + "/sub/mnt/precious.txt"));
    EXPECT_EQ(m_home.trashed(), std::vector<std::string>{"notes.txt"});
}

TEST_F(RemoverChecks, TargetsMovedBeforeAreSkippedAndAllMovedIsGone) {
    const FileTarget folder = watched(m_folder);
    const FileTarget file = watched(m_file);
    Remover remover = m_home.remover();
    // The first call moves the folder. The second lists it again: the folder is skipped and the
    // file moves. A third finds both gone.
    ASSERT_EQ(remover.moveToTrash({folder}), Remover::Outcome(Remover::MovedToTrash{}));
    EXPECT_EQ(remover.moveToTrash({folder, file}), Remover::Outcome(Remover::MovedToTrash{}));
    EXPECT_FALSE(exists(m_file));
    EXPECT_EQ(reasonOf(remover.moveToTrash({folder, file})), kGone);
}

TEST_F(RemoverChecks, TheGoModuleCacheIsMadeWritableThenMovedAndOtherwiseLeftAsItWas) {
    m_home.tree.file("home/go/pkg/mod/example.com/lib@v1/lib.go", 50);
    m_home.tree.file("home/go/pkg/mod/cache/download/x.zip", 70);
    const std::string cache = m_home.path("go/pkg/mod");
    const std::string library = m_home.path("go/pkg/mod/example.com/lib@v1");
    // 0555 leaves folders listable but not writable, and 0444 leaves files read-only. Without
    // write permission on a folder, its entries can't be renamed or removed.
    const auto readOnly = [&] {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(cache)) {
            ::chmod(entry.path().c_str(), entry.is_directory() ? 0555 : 0444);
        }
        ::chmod(cache.c_str(), 0555);
    };
    // 07777 keeps the permission and special bits and drops the file type.
    const auto modeOf = [](const std::string& path) {
        struct stat status {};
        ::lstat(path.c_str(), &status);
        return status.st_mode & 07777;
    };
    readOnly();
    const FileTarget target = watched(cache);

    // Refused after the modes were opened up: they are put back.
    Remover refusing = m_home.remover();
    Remover::Hooks hooks;
    // Replaces go/pkg with a link after the modes were opened, so the refusal has to put them
    // back.
    hooks.beforeMove = [&](const FileTarget&) {
        ASSERT_EQ(::rename(m_home.path("go/pkg").c_str(), m_home.path("go/real").c_str()), 0);
        ASSERT_EQ(::symlink("real", m_home.path("go/pkg").c_str()), 0);
    };
    refusing.setHooks(hooks);
    EXPECT_EQ(reasonOf(refusing.moveToTrash({target})), kThroughLink);
    ASSERT_EQ(::unlink(m_home.path("go/pkg").c_str()), 0);
    ASSERT_EQ(::rename(m_home.path("go/real").c_str(), m_home.path("go/pkg").c_str()), 0);
    // Both the root and a file two levels down are read-only again.
    EXPECT_EQ(modeOf(cache), 0555u);
    EXPECT_EQ(modeOf(library + "/lib.go"), 0444u);

    Remover remover = m_home.remover();
    const Remover::Outcome outcome = remover.moveToTrash({target});
    EXPECT_EQ(outcome, Remover::Outcome(Remover::MovedToTrash{})) << reasonOf(outcome);
    EXPECT_FALSE(exists(cache));
    const std::string trashed = m_home.home + "/.local/share/Trash/files/mod";
    // The owner-write bit stays set on the moved copy; "mod" is the cache folder's own name.
    EXPECT_EQ(modeOf(trashed + "/example.com/lib@v1/lib.go") & 0200u, 0200u);
}

} // namespace
} // namespace tarvik::services
