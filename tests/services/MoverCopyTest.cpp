// A move to another disk from the first copy to the Trash: copies proven by names, sizes and
// contents, nothing replaced, every failure leaving the originals and no work folder.

#include "MoverTestSupport.h"

#include "model/ByteCountFormatter.h"
#include "model/FileSizer.h"
#include "model/FolderFingerprint.h"
#include "platform/UniqueFd.h"
#include "services/MoveProgress.h"
#include "services/MoveWorkFolder.h"
#include "services/Mover.h"
#include "support/BindMount.h"
#include "support/CallFault.h"
#include "support/FixtureTree.h"
#include "support/ScopedRaceHook.h"
#include "support/StatxFault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvik::services {
namespace {

using testing::FakeRemovalEngine;
using testing::FixtureTree;
using testing::itemOf;
using testing::OtherDisk;
namespace FolderFingerprint = model::FolderFingerprint;

class ProgressLog {
public:
    Mover::Progress callback() {
        return [this](std::int64_t copied, std::int64_t total) {
            std::lock_guard lock(m_mutex);
            m_reports.emplace_back(copied, total);
        };
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> reports() const {
        std::lock_guard lock(m_mutex);
        return m_reports;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_reports;
};

std::string reasonOf(const Mover::Outcome& outcome) {
    const auto* failed = std::get_if<Mover::Failed>(&outcome);
    return failed != nullptr ? failed->reason
                             : "moved to " + std::get<Mover::Moved>(outcome).destination;
}

bool sameTrees(const std::string& a, const std::string& b) {
    const std::string command = "diff -r --no-dereference -- '" + a + "' '" + b + "' >&2";
    return std::system(command.c_str()) == 0;
}

// 119 files of varied sizes in nested folders and one link: 120 files for the fingerprint.
std::string projectOf120Files(FixtureTree& tree) {
    for (int index = 0; index < 119; ++index) {
        const std::string folder = index % 3 == 0 ? "src" : index % 3 == 1 ? "src/deep" : "assets";
        char name[32];
        std::snprintf(name, sizeof name, "/f%03d", index);
        tree.fileWithContent("project/" + folder + name,
                             std::string(static_cast<std::size_t>(index * 97 + 1),
                                         static_cast<char>('a' + index % 26)));
    }
    tree.symlink("src/f000", "project/link");
    for (const char* path : {"project/src/f003", "project/src/f006"}) {
        tree.setModified(path, 1'600'000'000);
    }
    return tree.path("project");
}

class MoverCopy : public ::testing::Test {
protected:
    Mover::Settings settings() const {
        Mover::Settings settings;
        settings.progressInterval = std::chrono::milliseconds(5);
        return settings;
    }
    Mover::Outcome move(const std::vector<std::string>& paths, Mover::Settings moverSettings,
                        std::stop_token stop = {}) {
        const Mover mover(remover, tools, std::move(moverSettings));
        return mover.move(itemOf(paths), disk.path(), progress.callback(), stop);
    }
    // With the copier replaced by a fake.
    Mover::Outcome moveWithCopier(const std::vector<std::string>& paths, const std::string& script,
                                  std::stop_token stop = {}) {
        const std::string path = tree.fileWithContent("tools/cp", "#!/bin/sh\n" + script + "\n");
        tree.setMode("tools/cp", 0755);
        tools.set("cp", path);
        return move(paths, settings(), stop);
    }

    FixtureTree tree;
    OtherDisk disk;
    FakeRemovalEngine remover;
    platform::ToolPaths tools = platform::ToolPaths::standard();
    ProgressLog progress;
};

TEST_F(MoverCopy, MovesA120FileFolderToAnotherDiskAndTheOriginalToTheTrash) {
    const std::string project = projectOf120Files(tree);
    const auto first = FolderFingerprint::fingerprint(project);
    ASSERT_EQ(first.files, 120);

    EXPECT_EQ(reasonOf(move({project}, settings())), "moved to " + disk.path() + "/project");

    EXPECT_EQ(disk.names(), std::vector<std::string>{"project"}) << "a work folder was left";
    EXPECT_FALSE(std::filesystem::exists(project));
    EXPECT_TRUE(sameTrees(FakeRemovalEngine::trashed("project"), disk.path() + "/project"));
    const auto reports = progress.reports();
    ASSERT_FALSE(reports.empty());
    for (const auto& [copied, total] : reports) {
        EXPECT_GE(copied, 0);
        EXPECT_LE(copied, total);
        EXPECT_EQ(total, first.bytes);
    }
    EXPECT_EQ(reports.back(), std::make_pair(first.bytes, first.bytes));
}

struct CopierCase {
    std::string name;
    std::string script;
    std::string expected;
};

void PrintTo(const CopierCase& c, std::ostream* out) {
    *out << c.name;
}

class MoverCopier : public MoverCopy, public ::testing::WithParamInterface<CopierCase> {};

// The copier is called with -a -T --reflink=auto -- SOURCE COPY: $5 is the original, $6 the copy.
TEST_P(MoverCopier, AFaultyCopyOrAChangedOriginalLeavesEverythingAsItWas) {
    const std::string project = projectOf120Files(tree);
    const auto before = FolderFingerprint::fingerprint(project);

    const std::string reason = reasonOf(moveWithCopier({project}, GetParam().script));

    EXPECT_EQ(reason, GetParam().expected);
    EXPECT_TRUE(disk.names().empty()) << "left at the destination";
    EXPECT_TRUE(std::filesystem::exists(project + "/src/f003"));
    if (GetParam().name != "originalRewritten") {
        EXPECT_EQ(FolderFingerprint::fingerprint(project), before);
    }
    for (const auto& call : remover.calls()) {
        EXPECT_NE(call, "trash");
    }
}

const char* const kCopy = "cp -a -T -- \"$5\" \"$6\" || exit 1; ";

// A copier's shell script; it gets the copier's arguments as "$@".
std::string copier(std::string script, int status = 0, std::string errorOutput = {}) {
    while (!script.empty() && (script.back() == ' ' || script.back() == ';')) {
        script.pop_back();
    }
    if (!errorOutput.empty()) {
        script += "; printf '%s' '" + errorOutput + "' >&2";
    }
    return script + "; exit " + std::to_string(status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoverCopier,
    ::testing::Values(
        CopierCase{"missingOneFile", copier(std::string(kCopy) + "rm -- \"$6/src/f006\""),
                   "The copy didn't match the original (119 of 120 files). The original wasn't "
                   "changed."},
        // Same names, sizes and times: only the contents tell.
        CopierCase{"spoiledSameSize",
                   copier(std::string(kCopy) +
                          "printf Z | dd of=\"$6/src/f006\" bs=1 count=1 conv=notrunc "
                          "status=none; touch -r \"$5/src/f006\" \"$6/src/f006\""),
                   "The copy didn't match the original (119 of 120 files). The original wasn't "
                   "changed."},
        CopierCase{
            "originalRewritten",
            copier("printf Z | dd of=\"$5/src/f003\" bs=1 count=1 conv=notrunc status=none; " +
                   std::string(kCopy)),
            "The original changed while it was copied. Nothing was changed; try again."},
        // More files in the copy than in the original: no more of them can have matched.
        CopierCase{"oneFileMore", copier(std::string(kCopy) + "echo x > \"$6/src/extra\""),
                   "The copy didn't match the original (120 of 120 files). The original wasn't "
                   "changed."},
        // The tool's name for itself goes, at the start of each line, and the sentence ends once.
        CopierCase{"copierFails", copier(std::string(kCopy), 1, "cp: No space left on device."),
                   "Copy failed: No space left on device."},
        CopierCase{"copierFailsNamingItsPath",
                   copier("echo \"$0: cannot open 'a' for reading: Permission denied\" >&2; "
                          "echo \"$0: cannot open 'b' for reading: Permission denied\" >&2",
                          1),
                   "Copy failed: cannot open 'a' for reading: Permission denied\ncannot open "
                   "'b' for reading: Permission denied."}),
    [](const auto& testInfo) { return testInfo.param.name; });

TEST_F(MoverCopy, AStopWhileCopyingEndsTheCopierAndLeavesNothing) {
    const std::string project = projectOf120Files(tree);
    const std::string copying = tree.path("copying");
    // The stop comes once the copier runs (or the move returned without it: the checks below
    // then fail), however long a busy machine takes to get there.
    std::atomic<bool> returned = false;
    std::stop_source stop;
    std::atomic<std::chrono::steady_clock::time_point> stoppedAt{
        std::chrono::steady_clock::time_point::max()};
    std::jthread stopper([&] {
        while (!std::filesystem::exists(copying) && !returned) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stoppedAt = std::chrono::steady_clock::now();
        stop.request_stop();
    });

    EXPECT_EQ(reasonOf(moveWithCopier({project}, copier("touch '" + copying + "'; sleep 300"),
                                      stop.get_token())),
              "Stopped. The original wasn't changed.");
    returned = true;

    // A copier left running would hold the move for 300 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - stoppedAt.load(), std::chrono::seconds(120));
    EXPECT_TRUE(std::filesystem::exists(copying)) << "the copier never ran";
    EXPECT_TRUE(disk.names().empty());
    EXPECT_TRUE(std::filesystem::exists(project + "/src/f000"));
}

// What is mounted inside an item (another disk, or a folder or a file of this disk bound there)
// is no part of it a copy could prove, and what it covers can't be read; an item that is itself
// a mount point would be copied whole and then couldn't go to the Trash. The move refuses before
// anything is written, and what is mounted and what it covers stay.
TEST_F(MoverCopy, AnItemThatHoldsAMountOrIsOneIsRefusedBeforeAnythingIsWritten) {
    const std::string inside =
        "Another folder or file is mounted inside it, so it can't be moved. Nothing was changed.";
    const std::string mountPoint =
        "It is a mount point, so it can't be moved. Nothing was changed.";
    tree.file("outside/big", 5'000);
    tree.file("outside.bin", 5'000);
    const OtherDisk otherDisk;
    std::filesystem::create_directories(otherDisk.path() + "/theirs");
    struct Case {
        std::string name;
        std::string mountedAt; // relative to the fixture
        std::string source;
        bool isFile;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"withFolder", "withFolder/deeper/mounted", tree.path("outside"), false, inside},
        {"withFile", "withFile/deeper/mounted", tree.path("outside.bin"), true, inside},
        {"withDisk", "withDisk/deeper/mounted", otherDisk.path() + "/theirs", false,
         "Another disk is mounted inside it, so it can't be moved. Nothing was changed."},
        {"withItself", "withItself/deeper/mounted", tree.path("withItself"), false, inside},
        {"isFolder", "isFolder", tree.path("outside"), false, mountPoint},
        {"isFile", "isFile", tree.path("outside.bin"), true, mountPoint},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // What the mount covers: the item's own file, or its own folder with a file in it.
        if (test.isFile) {
            tree.file(test.mountedAt, test.mountedAt == test.name ? 1'000 : 0);
        } else {
            tree.folder(test.mountedAt);
        }
        if (test.mountedAt != test.name || !test.isFile) {
            tree.file(test.name + "/own", 1'000);
        }
        const testing::ScopedBindMount mount(test.source, tree.path(test.mountedAt));
        if (!mount.skipReason().empty()) {
            GTEST_SKIP() << mount.skipReason();
        }
        // Without the mount table (an empty folder over /proc), the fingerprint's walk tells.
        for (const bool hidesTable : {false, true}) {
            SCOPED_TRACE(hidesTable ? "no mount table" : "mount table");
            std::optional<testing::ScopedBindMount> noTable;
            if (hidesTable) {
                noTable.emplace(tree.folder("empty"), "/proc");
                ASSERT_EQ(noTable->skipReason(), "");
            }

            EXPECT_EQ(reasonOf(move({tree.path(test.name)}, settings())), test.expected);

            noTable.reset();
            EXPECT_TRUE(disk.names().empty()) << "written at the destination";
            EXPECT_TRUE(std::filesystem::exists(tree.path(test.name)));
            EXPECT_EQ(std::filesystem::file_size(tree.path("outside.bin")), 5'000u);
            EXPECT_EQ(std::filesystem::file_size(tree.path("outside/big")), 5'000u);
            for (const auto& call : remover.calls()) {
                EXPECT_NE(call, "trash");
            }
        }
    }
}

// Where nothing tells where mounts are (no statx mark, no mount ids, no mount table: a sandbox),
// the copy could take in what is mounted and the Trash the mount itself: the move refuses before
// anything is written.
TEST_F(MoverCopy, AFolderWhoseMountsCantBeToldIsNotMoved) {
    tree.file("outside/big", 5'000);
    tree.file("project/own", 1'000);
    const testing::ScopedBindMount mount(tree.path("outside"), tree.folder("project/inner"));
    if (!mount.skipReason().empty()) {
        GTEST_SKIP() << mount.skipReason();
    }
    testing::ScopedBindMount noTable(tree.folder("empty"), "/proc");
    ASSERT_EQ(noTable.skipReason(), "");
    Mover::Outcome outcome = Mover::Failed{};
    const std::string why = testing::withoutStatx(testing::AlsoRefused::fileHandles, [&] {
        outcome = move({tree.path("project")}, settings());
    });
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }

    EXPECT_EQ(reasonOf(outcome), "Tarvik couldn't tell whether another disk is mounted inside it, "
                                 "so it can't be moved. Nothing was changed.");
    // The trial folder of the destination's check may stay: in such a sandbox its removal refuses.
    EXPECT_FALSE(std::filesystem::exists(disk.path() + "/project"));
    EXPECT_EQ(std::filesystem::file_size(tree.path("project/inner/big")), 5'000u);
    for (const auto& call : remover.calls()) {
        EXPECT_NE(call, "trash");
    }
}

// Something mounted inside the item while it is copied: the copy holds what the mount shows,
// and the reason says so, not that the copy didn't match.
TEST_F(MoverCopy, AMountThatAppearsDuringTheCopyIsNamedAsTheReason) {
    const std::string project = projectOf120Files(tree);
    tree.file("outside/big", 5'000);
    tree.folder("project/inner");
    // The test's mounts stay in this thread's own mount namespace; the copier, which may be
    // started elsewhere, enters it to mount and to copy.
    const testing::ScopedBindMount spare(tree.path("outside"), tree.folder("spare"));
    if (!spare.skipReason().empty()) {
        GTEST_SKIP() << spare.skipReason();
    }
    if (!std::filesystem::exists("/usr/bin/nsenter")) {
        GTEST_SKIP() << "no nsenter to run the copier in the test's mount namespace";
    }
    const std::string space =
        "/proc/" + std::to_string(::getpid()) + "/task/" + std::to_string(::gettid()) + "/ns/mnt";
    const std::string answer =
        copier("/usr/bin/nsenter --mount='" + space +
               "' sh -c 'mount --bind \"$0\" \"$1/inner\" && cp -a -T -- \"$1\" \"$2\"' '" +
               tree.path("outside") + "' \"$5\" \"$6\" || exit 1");

    const std::string reason = reasonOf(moveWithCopier({project}, answer));
    ::umount2(tree.path("project/inner").c_str(), MNT_DETACH);

    EXPECT_EQ(reason,
              "Another folder or file is mounted inside it, so it can't be moved. Nothing was "
              "changed.");
    EXPECT_TRUE(disk.names().empty()) << "left at the destination";
    EXPECT_TRUE(std::filesystem::exists(project + "/src/f000"));
    EXPECT_EQ(std::filesystem::file_size(tree.path("outside/big")), 5'000u);
}

TEST_F(MoverCopy, ANameTakenAfterTheChecksRollsBackWhatWasPlaced) {
    const std::string first = tree.file("a/data", 100);
    const std::string second = tree.file("b/data", 200);
    // While the second part is copied, someone creates its name at the destination.
    const std::string answer =
        copier(std::string(kCopy) + "case \"$6\" in */b) mkdir '" + disk.path() + "/b'; touch '" +
               disk.path() + "/b/theirs';; esac");

    EXPECT_EQ(reasonOf(moveWithCopier({tree.path("a"), tree.path("b")}, answer)),
              "\u201C"
              "b\u201D already exists in that folder.");

    EXPECT_EQ(disk.names(), std::vector<std::string>{"b"});
    EXPECT_TRUE(std::filesystem::exists(disk.path() + "/b/theirs"));
    EXPECT_FALSE(std::filesystem::exists(disk.path() + "/b/data"));
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));
}

// Between the roll back's last look at a placed copy and its rename someone saves a file under
// that name: the file is put back, never removed with the work folder, and the reason says
// what stays.
TEST_F(MoverCopy, AFileSavedUnderAPlacedNameDuringTheRollBackStays) {
    tree.file("a/data", 100);
    tree.file("b/data", 200);
    const std::string answer =
        copier(std::string(kCopy) + "case \"$6\" in */b) mkdir '" + disk.path() + "/b';; esac");
    bool saved = false;
    const testing::ScopedRaceHook hook([&](int, const char* name) {
        if (!saved && std::string(name) == "a") {
            saved = true;
            ASSERT_EQ(std::rename((disk.path() + "/a").c_str(), (disk.path() + "/ours").c_str()),
                      0);
            std::ofstream(disk.path() + "/a") << "saved meanwhile";
        }
    });

    const std::string reason = reasonOf(moveWithCopier({tree.path("a"), tree.path("b")}, answer));

    EXPECT_TRUE(saved);
    EXPECT_NE(reason.find("\u201Cb\u201D already exists in that folder."), std::string::npos)
        << reason;
    EXPECT_NE(reason.find("\u201Ca\u201D stays in that folder."), std::string::npos) << reason;
    EXPECT_EQ(testing::contentOf(disk.path() + "/a"), "saved meanwhile");
    for (const std::string& name : disk.names()) {
        EXPECT_FALSE(name.starts_with("Tarvik unfinished move")) << name;
    }
}

// A leftover that can't be removed (here a file in it is immutable) stays, and the next move
// says so, with the space it still takes, whether it moves or fails.
TEST_F(MoverCopy, ALeftoverThatCantBeRemovedIsToldOf) {
    const std::string left = disk.path() + "/Tarvik unfinished move 5555BBBB";
    std::filesystem::create_directories(left + "/copies");
    const std::string pinned = left + "/copies/pinned.bin";
    std::ofstream(pinned) << std::string(100'000, 'x');
    struct Immutable {
        platform::UniqueFd fd;
        bool set(bool on) {
            int flags = 0;
            if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) {
                return false;
            }
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
        }
        ~Immutable() { set(false); }
    } immutable{platform::UniqueFd(::open(pinned.c_str(), O_RDONLY | O_CLOEXEC))};
    if (!immutable.set(true)) {
        GTEST_SKIP() << "can't make a file immutable here: " << std::strerror(errno);
    }
    const Mover::Outcome outcome = move({tree.fileWithContent("one.txt", "1")}, settings());
    const auto* moved = std::get_if<Mover::Moved>(&outcome);
    ASSERT_NE(moved, nullptr) << reasonOf(outcome);
    ASSERT_EQ(moved->leftoversLeft.size(), 1u);
    EXPECT_EQ(moved->leftoversLeft[0].path, left);
    EXPECT_GE(moved->leftoversLeft[0].bytes, 100'000);
    EXPECT_TRUE(std::filesystem::exists(pinned));

    auto failing = settings();
    failing.syncFileSystem = [](const std::string&) { return EIO; };
    const std::string reason = reasonOf(move({tree.fileWithContent("two.txt", "2")}, failing));
    EXPECT_NE(reason.find("An earlier move that didn't finish left \u201C" + left +
                          "\u201D, which couldn't be removed; it still takes up "),
              std::string::npos)
        << reason;
}

// A move killed midway leaves its work folder, whatever its mode (a kill before the lock, or a
// FAT or exFAT disk, whose modes can't be set). The next move to that folder removes such
// folders of this user that no move holds locked (links inside not followed) and says how much
// space came back; folders that only look alike stay, and one killed during its roll back,
// which may hold someone's saved work, is kept under a name no clean-up takes.
TEST_F(MoverCopy, TheWorkFoldersOfMovesThatNeverFinishedAreRemovedAndCounted) {
    const std::string outside = tree.fileWithContent("outside/keep.txt", "keep");
    const std::string left = disk.path() + "/Tarvik unfinished move 0123ABCD";
    std::filesystem::create_directories(left + "/project/src");
    std::ofstream(left + "/project/src/big") << std::string(200'000, 'x');
    std::filesystem::create_directory_symlink(tree.path("outside"), left + "/project/out");
    ::chmod(left.c_str(), 0700);
    std::vector<std::string> alsoLeft;
    for (const auto& [digits, mode] :
         {std::pair{"11111111", 0755}, std::pair{"22222222", 0500}, std::pair{"33333333", 0777}}) {
        alsoLeft.push_back(disk.path() + "/Tarvik unfinished move " + digits);
        std::filesystem::create_directory(alsoLeft.back());
        ::chmod(alsoLeft.back().c_str(), mode);
    }
    const std::string alike = disk.path() + "/Tarvik unfinished move 0123abcd";
    std::filesystem::create_directory(alike);
    ::chmod(alike.c_str(), 0700);
    const std::string rolledBack = disk.path() + "/Tarvik unfinished move 4444AAAA";
    std::filesystem::create_directories(rolledBack + "/back 0");
    std::ofstream(rolledBack + "/back 0/notes.txt") << "saved meanwhile";
    const std::string notes = tree.fileWithContent("notes.txt", "hello");

    const Mover::Outcome outcome = move({notes}, settings());

    const auto* moved = std::get_if<Mover::Moved>(&outcome);
    ASSERT_NE(moved, nullptr) << reasonOf(outcome);
    EXPECT_GE(moved->leftoversFreed, 200'000);
    EXPECT_FALSE(std::filesystem::exists(left));
    for (const std::string& folder : alsoLeft) {
        EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    }
    EXPECT_TRUE(std::filesystem::exists(alike));
    EXPECT_EQ(testing::contentOf(outside), "keep");
    EXPECT_FALSE(std::filesystem::exists(rolledBack));
    const std::string kept = disk.path() + "/Tarvik kept from a move 4444AAAA";
    EXPECT_EQ(testing::contentOf(kept + "/back 0/notes.txt"), "saved meanwhile");
    EXPECT_EQ(moved->leftoversKept, std::vector<std::string>{kept});

    // Told once: the kept folder is no leftover for the next move, which fails here.
    auto failing = settings();
    failing.syncFileSystem = [](const std::string&) { return EIO; };
    const std::string reason = reasonOf(move({tree.fileWithContent("two.txt", "2")}, failing));
    EXPECT_EQ(reason.find("kept"), std::string::npos) << reason;
    EXPECT_EQ(testing::contentOf(kept + "/back 0/notes.txt"), "saved meanwhile");
}

// A move killed during its roll back leaves what it took back beside its own copies. The copies
// go, as the roll back's own keep removes them, and count as space given back; only what was
// taken back is kept. Should a copy not go, the folder is kept all the same, with what stays.
TEST_F(MoverCopy, AKilledRollBacksLeftoverIsKeptWithoutItsCopies) {
    constexpr std::int64_t kBig = 3'000'000;
    for (const bool copyStays : {false, true}) {
        SCOPED_TRACE(copyStays ? "a copy stays" : "the copies go");
        const OtherDisk here;
        const std::string left = here.path() + "/Tarvik unfinished move 0000C0DE";
        std::filesystem::create_directories(left + "/back 0");
        std::ofstream(left + "/back 0/doc.txt") << "saved meanwhile";
        std::filesystem::create_directories(left + "/copies/part2");
        std::ofstream(left + "/copies/part2/big.bin") << std::string(kBig, 'x');
        // The copier keeps a copied folder's mode: a read-only one must go too.
        ::chmod((left + "/copies/part2").c_str(), 0500);
        // Swapped for another folder between the look and the open, part2 can't be removed.
        const testing::ScopedRaceHook hook([&](int, const char* name) {
            if (copyStays && std::string_view(name) == "part2") {
                std::filesystem::rename(left + "/copies/part2", left + "/copies/part1");
                std::filesystem::create_directory(left + "/copies/part2");
            }
        });

        const auto leftovers = MoveWorkFolder::removeLeftovers(here.path());

        const std::string kept = here.path() + "/Tarvik kept from a move 0000C0DE";
        EXPECT_EQ(here.names(), std::vector<std::string>{"Tarvik kept from a move 0000C0DE"});
        EXPECT_EQ(leftovers.kept, std::vector<std::string>{kept});
        EXPECT_EQ(testing::contentOf(kept + "/back 0/doc.txt"), "saved meanwhile");
        if (copyStays) {
            EXPECT_EQ(leftovers.freed, 0);
            EXPECT_TRUE(std::filesystem::exists(kept + "/copies/part1/big.bin"));
        } else {
            EXPECT_GE(leftovers.freed, kBig);
            EXPECT_FALSE(std::filesystem::exists(kept + "/copies"));
        }
    }
}

// A clean-up of another move that takes this move's work folder between its creation and its
// lock only makes this move pick another name.
TEST_F(MoverCopy, AWorkFolderTakenBeforeItIsLockedIsMadeAgain) {
    const std::string notes = tree.fileWithContent("notes.txt", "hello");
    std::string taken;
    const testing::ScopedRaceHook hook([&](int, const char* name) {
        const std::string path(name);
        if (taken.empty() && path.find("/Tarvik unfinished move ") != std::string::npos) {
            taken = path;
            static_cast<void>(MoveWorkFolder::removeLeftovers(disk.path()));
        }
    });

    EXPECT_EQ(reasonOf(move({notes}, settings())), "moved to " + disk.path() + "/notes.txt");

    ASSERT_FALSE(taken.empty());
    EXPECT_FALSE(std::filesystem::exists(taken));
    EXPECT_EQ(disk.names(), std::vector<std::string>{"notes.txt"});
}

// Two moves into one folder at once: a move holds a lock on its work folder while it runs, and
// the clean-up of leftovers removes only work folders it can lock, so neither spoils the other.
TEST_F(MoverCopy, AWorkFolderLockedByARunningMoveIsNoLeftover) {
    const std::string running = disk.path() + "/Tarvik unfinished move 89ABCDEF";
    std::filesystem::create_directories(running + "/project");
    std::ofstream(running + "/project/half") << "being copied";
    ::chmod(running.c_str(), 0700);
    const platform::UniqueFd lock(::open(running.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_EQ(::flock(lock.get(), LOCK_EX | LOCK_NB), 0);
    tree.fileWithContent("notes.txt", "hello");
    // While it copies, the copier itself finds the work folder locked.
    const std::string answer =
        copier("if flock -n \"$(dirname \"$(dirname \"$6\")\")\" true; then echo 'work folder not "
               "locked' >&2; exit 1; "
               "fi; " +
               std::string(kCopy));

    EXPECT_EQ(reasonOf(moveWithCopier({tree.path("notes.txt")}, answer)),
              "moved to " + disk.path() + "/notes.txt");

    EXPECT_EQ(testing::contentOf(running + "/project/half"), "being copied");
}

// The copy is on the disk before the original goes to the Trash; when that can't be made sure
// of, the move fails as a copy does: the original stays and the placed copy is taken back.
TEST_F(MoverCopy, TheCopyIsOnTheDiskBeforeTheOriginalGoesToTheTrash) {
    const auto trashings = [this] {
        const auto calls = remover.calls();
        return std::count(calls.begin(), calls.end(), "trash");
    };
    for (const auto& [name, error] :
         {std::pair<std::string, int>{"synced", 0}, std::pair<std::string, int>{"failing", EIO}}) {
        SCOPED_TRACE(name);
        const std::string project = tree.fileWithContent(name + "/notes.txt", "hello");
        const auto trashedBefore = trashings();
        std::vector<std::string> seen;
        auto syncing = settings();
        syncing.syncFileSystem = [&](const std::string& path) {
            seen.push_back(path);
            EXPECT_EQ(trashings(), trashedBefore) << "the original went before its copy was safe";
            return error;
        };

        const std::string reason = reasonOf(move({tree.path(name)}, syncing));

        EXPECT_EQ(seen, std::vector<std::string>{disk.path()});
        if (error == 0) {
            EXPECT_EQ(reason, "moved to " + disk.path() + "/" + name);
            EXPECT_EQ(trashings(), trashedBefore + 1);
            continue;
        }
        EXPECT_EQ(reason, "The copy couldn't be written to the disk: Input/output error. The "
                          "original wasn't changed.");
        EXPECT_EQ(testing::contentOf(project), "hello");
        EXPECT_FALSE(std::filesystem::exists(disk.path() + "/" + name))
            << "left at the destination";
        EXPECT_EQ(trashings(), trashedBefore);
    }
}

// A file saved into a placed folder after the roll back's look at it, before that folder is
// taken into the work folder, is no longer what was placed: the folder goes back to the
// destination with the file, and the reason says it stays.
TEST_F(MoverCopy, AFileSavedIntoAPlacedFolderDuringTheRollBackStays) {
    tree.file("a/data", 100);
    tree.file("b/data", 200);
    const std::string answer =
        copier(std::string(kCopy) + "case \"$6\" in */b) mkdir '" + disk.path() + "/b';; esac");
    bool saved = false;
    const testing::ScopedRaceHook hook([&](int, const char* name) {
        if (!saved && std::string(name) == "a") {
            saved = true;
            std::ofstream(disk.path() + "/a/saved.txt") << "saved meanwhile";
        }
    });

    const std::string reason = reasonOf(moveWithCopier({tree.path("a"), tree.path("b")}, answer));

    EXPECT_TRUE(saved);
    EXPECT_NE(reason.find("\u201Ca\u201D stays in that folder."), std::string::npos) << reason;
    EXPECT_EQ(testing::contentOf(disk.path() + "/a/saved.txt"), "saved meanwhile");
    EXPECT_TRUE(std::filesystem::exists(disk.path() + "/a/data"));
    for (const std::string& name : disk.names()) {
        EXPECT_FALSE(name.starts_with("Tarvik unfinished move")) << name;
    }
}

// The copy can't be written to the disk, and during the roll back someone edits the placed
// folder and makes its name anew, so the edited folder can't go back: it is kept for them in a
// folder that the next move into that destination leaves alone, and the reason names it.
TEST_F(MoverCopy, WhatARollBackKeepsForTheUserOutlastsTheNextMove) {
    tree.fileWithContent("proj/notes.txt", "first");
    auto failing = settings();
    failing.syncFileSystem = [](const std::string&) { return EIO; };
    const std::string placed = disk.path() + "/proj";
    std::atomic<bool> edited = false;
    std::atomic<bool> madeAgain = false;
    const testing::ScopedRaceHook hook([&](int, const char* name) {
        const std::string seen(name);
        if (seen == "proj" && !edited.exchange(true)) {
            std::ofstream(placed + "/notes.txt") << "edited";
        } else if (edited && seen.ends_with("/back 0") && !madeAgain.exchange(true)) {
            ASSERT_EQ(::mkdir(placed.c_str(), 0755), 0);
        }
    });

    const std::string reason = reasonOf(move({tree.path("proj")}, failing));

    ASSERT_TRUE(madeAgain);
    EXPECT_TRUE(reason.starts_with("The copy couldn't be written to the disk: Input/output "
                                   "error. The original wasn't changed. \u201Cproj\u201D stays "
                                   "in that folder."))
        << reason;
    const std::string opening = "Something saved there meanwhile is in \u201C";
    const auto at = reason.find(opening);
    ASSERT_NE(at, std::string::npos) << reason;
    const std::string kept =
        reason.substr(at + opening.size(), reason.rfind("\u201D.") - at - opening.size());
    EXPECT_TRUE(kept.starts_with(disk.path() + "/Tarvik kept from a move ")) << kept;
    EXPECT_EQ(testing::contentOf(kept + "/back 0/notes.txt"), "edited");
    EXPECT_EQ(testing::contentOf(tree.path("proj/notes.txt")), "first");

    const std::string other = tree.fileWithContent("other.txt", "other");
    EXPECT_EQ(reasonOf(move({other}, settings())), "moved to " + disk.path() + "/other.txt");
    EXPECT_EQ(testing::contentOf(kept + "/back 0/notes.txt"), "edited");
}

TEST_F(MoverCopy, WhereExclusiveRenameIsRefusedNamesAreClaimedFirst) {
    tree.fileWithContent("album/one.jpg", std::string(5000, 'x'));
    tree.fileWithContent("album/two.jpg", std::string(7000, 'y'));
    const std::string notes = tree.fileWithContent("notes.txt", "hello");
    tree.setMode("notes.txt", 0640);
    tree.setModified("notes.txt", 1'500'000'000, 123);
    auto refusing = settings();
    refusing.renameExclusive = [](const std::string&, const std::string&) { return EINVAL; };

    EXPECT_EQ(reasonOf(move({tree.path("album"), notes}, refusing)),
              "moved to " + disk.path() + "/album");

    EXPECT_EQ(disk.names(), (std::vector<std::string>{"album", "notes.txt"}));
    EXPECT_TRUE(sameTrees(FakeRemovalEngine::trashed("album"), disk.path() + "/album"));
    EXPECT_EQ(testing::contentOf(disk.path() + "/notes.txt"), "hello");
    struct stat placed {};
    ASSERT_EQ(::lstat((disk.path() + "/notes.txt").c_str(), &placed), 0);
    EXPECT_EQ(placed.st_mode & 07777, 0640u);
    EXPECT_EQ(placed.st_mtim.tv_sec, 1'500'000'000);
    EXPECT_EQ(placed.st_mtim.tv_nsec, 123);
}

// A copy that can't be removed from the work folder once the move is done (or has failed) stays
// there, and the result says where and how much, moved or not.
TEST_F(MoverCopy, AWorkFolderThatCantBeRemovedIsNamedWithWhatItStillTakes) {
    struct Case {
        const char* name;
        bool isMoved;
    };
    for (const Case test : {Case{"moved", true}, Case{"copy differs", false}}) {
        SCOPED_TRACE(test.name);
        const std::string notes =
            tree.fileWithContent(std::string(test.name) + "/notes.bin", std::string(50'000, 'n'));
        auto moverSettings = settings();
        std::string original = notes;
        if (test.isMoved) {
            // The file is written again under its name: its copy stays in the work folder.
            moverSettings.renameExclusive = [](const std::string&, const std::string&) {
                return EINVAL;
            };
        } else {
            original = tree.path(test.name);
            const std::string script =
                "#!/bin/sh\ncp -a -T -- \"$5\" \"$6\" && echo x > \"$6/extra\"\n";
            tools.set("cp", tree.fileWithContent(std::string(test.name) + "-cp", script));
            tree.setMode(std::string(test.name) + "-cp", 0755);
        }
        Mover::Outcome outcome = Mover::Failed{};
        // No file can be removed; folders still can.
        const std::string why = testing::withCallFailing(
            __NR_unlinkat, EPERM, [&] { outcome = move({original}, moverSettings); }, 0U);
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        std::string work;
        for (const std::string& name : disk.names()) {
            if (name.starts_with("Tarvik unfinished move ")) {
                work = disk.path() + "/" + name;
            }
        }
        ASSERT_FALSE(work.empty()) << "no work folder left";
        const std::int64_t left = model::FileSizer::measure(work).allocated;
        EXPECT_GE(left, 50'000);
        const std::string said = "The move's work folder \u201C" + work +
                                 "\u201D couldn't be removed; it still takes up " +
                                 model::formatBytes(left) + ".";
        if (test.isMoved) {
            const auto* moved = std::get_if<Mover::Moved>(&outcome);
            ASSERT_NE(moved, nullptr) << reasonOf(outcome);
            EXPECT_EQ(moved->destination, disk.path() + "/notes.bin");
            EXPECT_EQ(moved->workLeft, work);
            EXPECT_EQ(moved->workLeftBytes, left);
            EXPECT_EQ(testing::contentOf(work + "/copies/notes.bin"), std::string(50'000, 'n'));
        } else {
            EXPECT_EQ(reasonOf(outcome), "The copy didn't match the original (1 of 1 file). The "
                                         "original wasn't changed. " +
                                             said);
        }
        for (const std::string& name : disk.names()) {
            std::filesystem::remove_all(disk.path() + "/" + name);
        }
    }
}

TEST_F(MoverCopy, WhenTheOriginalCantGoToTheTrashBothStayAndProgressEndsComplete) {
    const std::string notes = tree.fileWithContent("notes.txt", "hello");
    remover.trashFailure = "Permission denied";

    EXPECT_EQ(reasonOf(move({notes}, settings())),
              "Copied and verified, but the original couldn't go to the Trash: Permission denied");

    EXPECT_EQ(disk.names(), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(testing::contentOf(notes), "hello");
    ASSERT_FALSE(progress.reports().empty());
    EXPECT_EQ(progress.reports().back(), std::make_pair(std::int64_t{5}, std::int64_t{5}));
}

TEST(MoveProgress, ReportsStayBetweenZeroAndTheTotalAndEndWithStop) {
    std::mutex mutex;
    std::vector<std::int64_t> copied;
    std::atomic<int> readings{0};
    // Held by the reporting thread for as long as it can still report.
    const auto reporter = std::make_shared<int>(0);
    // Free space that first grows (something else freed space), then shrinks past the total.
    const std::vector<std::int64_t> free{1'200, 1'000, 900, 400, 100, 0};
    MoveProgress progress(
        "/dev/shm", 1'000, 500,
        [&](const std::string&) -> std::optional<std::int64_t> {
            const int index = readings.fetch_add(1);
            if (index == 2) {
                return std::nullopt;
            }
            return free[std::min<std::size_t>(static_cast<std::size_t>(index), free.size() - 1)];
        },
        [&, reporter](std::int64_t value, std::int64_t total) {
            std::lock_guard lock(mutex);
            EXPECT_EQ(total, 500);
            copied.push_back(value);
        },
        std::chrono::milliseconds(1));
    while (readings.load() < 8) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    progress.stop();
    std::lock_guard lock(mutex);
    const std::size_t seen = copied.size();
    ASSERT_GE(seen, 6u);
    EXPECT_EQ(std::vector<std::int64_t>(copied.begin(), copied.begin() + 5),
              (std::vector<std::int64_t>{0, 0, 500, 500, 500}));
    EXPECT_EQ(reporter.use_count(), 1)
        << "the reporting thread outlived stop(): it can report again";
}

} // namespace
} // namespace tarvik::services
