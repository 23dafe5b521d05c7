#include "platform/TreeRemoval.h"

#include "platform/DirectoryWalk.h"
#include "platform/Trash.h"
#include "platform/UniqueFd.h"
#include "support/BindMount.h"
#include "support/DeepTree.h"
#include "support/DescriptorPressure.h"
#include "support/FixtureTree.h"
#include "support/StatxFault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stop_token>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform {
namespace {

using testing::contentOf;
using testing::FixtureTree;
using testing::ScopedBindMount;

constexpr int kDepth = 600;
constexpr rlim_t kDescriptors = 64;

// An emptying that left one item, as a mount inside it was not entered.
Trash::EmptyingFailure mountedIn(const std::string& item, Trash::Left reason,
                                 const std::string& mountPoint) {
    const int error = reason == Trash::Left::mountUnknown ? ENOTSUP : EXDEV;
    return {.kind = Trash::EmptyingFailure::Kind::left,
            .error = error,
            .count = 1,
            .item = item,
            .reason = reason,
            .mountPoint = mountPoint};
}

// A chain far deeper than the descriptors the process may hold goes whole, read-only folders
// included; a link in it goes as the link, and what it points at stays.
TEST(TreeRemoval, ATreeDeeperThanTheDescriptorLimitGoesWhole) {
    FixtureTree tree;
    const std::string outside = tree.fileWithContent("outside/keep.txt", "keep");
    const std::string root = testing::deepChain(tree, "work", kDepth);
    tree.symlink(tree.path("outside"), "work/d/d/link");
    TreeRemoval::Result result;
    {
        const testing::ScopedDescriptorLimit limit(kDescriptors);
        result = TreeRemoval::remove(root);
    }
    EXPECT_TRUE(result.isComplete()) << result.error;
    EXPECT_EQ(result.removed, 2 * kDepth + 2);
    EXPECT_EQ(result.left, 0);
    EXPECT_GT(result.bytesFreed, 0);
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_EQ(contentOf(outside), "keep");
}

TEST(TreeRemoval, AFileALinkAndSomethingMissingAreEachHandledAsThemselves) {
    FixtureTree tree;
    const std::string outside = tree.fileWithContent("outside/keep.txt", "keep");
    const std::string file = tree.fileWithContent("a/file", "x");
    const std::string link = tree.symlink(tree.path("outside"), "a/link");
    EXPECT_TRUE(TreeRemoval::remove(file).isComplete());
    EXPECT_TRUE(TreeRemoval::remove(link).isComplete());
    EXPECT_EQ(TreeRemoval::remove(tree.path("a/missing")).removed, 0);
    EXPECT_TRUE(TreeRemoval::remove(tree.path("a/missing")).isComplete());
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(contentOf(outside), "keep");
}

// Emptying the Trash goes through the same removal: no depth is too deep for it.
TEST(TreeRemoval, EmptyingTheTrashRemovesATreeDeeperThanTheDescriptorLimit) {
    FixtureTree tree;
    tree.folder("home");
    testing::deepChain(tree, "data/Trash/files/deep", kDepth);
    tree.fileWithContent("data/Trash/info/deep.trashinfo", "[Trash Info]\n");
    const Trash trash(tree.path("home"), tree.path("data"), {});
    std::optional<Trash::EmptyingFailure> problem;
    {
        const testing::ScopedDescriptorLimit limit(kDescriptors);
        problem = trash.emptyFolders();
    }
    EXPECT_EQ(problem, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(tree.path("data/Trash/files/deep")));
    EXPECT_FALSE(std::filesystem::exists(tree.path("data/Trash/info/deep.trashinfo")));
}

// Out of descriptors, a removal waits for one to open the next folder; a stop ends that wait at
// once, and what wasn't reached stays.
TEST(TreeRemoval, AStopEndsTheWaitForADescriptor) {
    FixtureTree tree;
    tree.file("warm/inner/file");
    tree.file("work/inner/file");
    const UniqueFd parent(::open(tree.root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(parent);
    TreeRemoval::Result result;
    // The first call, without the pressure, removes a tree of its own.
    const char* name = "warm";
    EXPECT_TRUE(testing::endsWhenStoppedWaitingForDescriptors([&](std::stop_token stop) {
        result = TreeRemoval::removeAt(parent.get(), name, std::move(stop));
        name = "work";
    })) << tree.root();
    EXPECT_TRUE(result.stopped);
    EXPECT_FALSE(result.problem) << result.error;
    EXPECT_TRUE(std::filesystem::exists(tree.path("work/inner/file")));
    EXPECT_FALSE(std::filesystem::exists(tree.path("warm")));
}

// A bind mount of a folder or a file on this same file system is another mount all the same: it
// is never entered nor removed, so what it shows stays, and it is reported as a folder or file
// mounted there, not as another disk. Deep in the tree the rest still goes; at the top nothing
// goes.
TEST(TreeRemoval, WhatIsBindMountedInsideIsLeftWithWhatItHolds) {
    struct Case {
        std::string outside;   // bound at mountedAt
        std::string mountedAt; // relative to the fixture
        std::string removedAt; // the tree removed
        std::int64_t removed;
    };
    const std::vector<Case> cases = {
        {"outside", "work/sub/mnt", "work", 1},
        {"outside", "work", "work", 0},
        {"outside/precious.txt", "work/sub/file", "work", 1},
        {"outside/precious.txt", "work/sub/file", "work/sub/file", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.mountedAt + " removing " + test.removedAt);
        FixtureTree tree;
        const std::string precious = tree.fileWithContent("outside/precious.txt", "precious");
        tree.fileWithContent("work/sub/own.txt", "ours");
        const bool isFile = test.outside == "outside/precious.txt";
        if (isFile) {
            tree.file(test.mountedAt);
        } else {
            tree.folder(test.mountedAt);
        }
        const ScopedBindMount mount(tree.path(test.outside), tree.path(test.mountedAt));
        if (!mount.skipReason().empty()) {
            GTEST_SKIP() << mount.skipReason();
        }

        const TreeRemoval::Result result = TreeRemoval::remove(tree.path(test.removedAt));

        EXPECT_EQ(contentOf(precious), "precious");
        EXPECT_EQ(contentOf(tree.path(test.mountedAt + (isFile ? "" : "/precious.txt"))),
                  "precious");
        EXPECT_EQ(result.problem, TreeRemoval::Problem::mounted);
        EXPECT_EQ(result.mountPoint, std::filesystem::path(test.mountedAt).filename().string());
        EXPECT_EQ(result.error, EXDEV);
        EXPECT_EQ(result.removed, test.removed);
        if (test.removed > 0) {
            EXPECT_FALSE(std::filesystem::exists(tree.path("work/sub/own.txt")));
        }
    }
}

// Another file system mounted inside keeps its own device: it is left as another disk, with what
// it holds, and the rest of the tree goes.
TEST(TreeRemoval, AnotherFileSystemMountedInsideIsLeftAsAnotherDisk) {
    FixtureTree tree;
    tree.fileWithContent("work/sub/own.txt", "ours");
    const std::string disk = tree.folder("work/sub/disk");
    const ScopedBindMount mount(ScopedBindMount::NewFileSystem{}, disk);
    if (!mount.skipReason().empty()) {
        GTEST_SKIP() << mount.skipReason();
    }
    ASSERT_TRUE(std::ofstream(disk + "/precious.txt") << "precious");

    const TreeRemoval::Result result = TreeRemoval::remove(tree.path("work"));

    EXPECT_EQ(result.problem, TreeRemoval::Problem::otherDisk);
    EXPECT_EQ(result.mountPoint, "disk");
    EXPECT_EQ(result.error, EXDEV);
    EXPECT_EQ(contentOf(disk + "/precious.txt"), "precious");
    EXPECT_FALSE(std::filesystem::exists(tree.path("work/sub/own.txt")));
}

// Where statx isn't there to mark a mount (an older kernel, a sandbox), a bind mount of this
// disk is still learnt, from the mount ids or else from the mount table: removing or emptying
// leaves what it shows. Where neither can be asked, nothing is removed.
TEST(TreeRemoval, WithoutStatxABindMountOfThisDiskIsStillLeftWithWhatItHolds) {
    using testing::AlsoRefused;
    struct Case {
        const char* label;
        AlsoRefused also;
        bool isFile;
        bool hidesTable;
    };
    const std::vector<Case> cases = {
        {"mount ids, folder", AlsoRefused::nothing, false, false},
        {"mount ids, file", AlsoRefused::nothing, true, false},
        {"mount table, folder", AlsoRefused::fileHandles, false, false},
        {"mount table, file", AlsoRefused::fileHandles, true, false},
        {"neither", AlsoRefused::fileHandles, false, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        FixtureTree tree;
        const std::string precious = tree.fileWithContent("outside/precious.txt", "precious");
        tree.fileWithContent("work/sub/own.txt", "ours");
        tree.folder("home");
        tree.fileWithContent("data/Trash/files/item/own.txt", "ours");
        tree.fileWithContent("data/Trash/info/item.trashinfo", "[Trash Info]\n");
        for (const char* at : {"work/sub/mnt", "data/Trash/files/item/mnt"}) {
            if (test.isFile) {
                tree.file(at);
            } else {
                tree.folder(at);
            }
        }
        const std::string source = test.isFile ? precious : tree.path("outside");
        const ScopedBindMount inWork(source, tree.path("work/sub/mnt"));
        const ScopedBindMount inTrash(source, tree.path("data/Trash/files/item/mnt"));
        if (!inWork.skipReason().empty() || !inTrash.skipReason().empty()) {
            GTEST_SKIP() << inWork.skipReason() << inTrash.skipReason();
        }
        // An empty folder over /proc hides the mount table from this thread's namespace.
        std::optional<ScopedBindMount> noTable;
        if (test.hidesTable) {
            noTable.emplace(tree.folder("empty"), "/proc");
            if (!noTable->skipReason().empty()) {
                GTEST_SKIP() << noTable->skipReason();
            }
        }
        TreeRemoval::Result result;
        std::optional<Trash::EmptyingFailure> emptying;
        const std::string why = testing::withoutStatx(test.also, [&] {
            result = TreeRemoval::remove(tree.path("work"));
            emptying = Trash(tree.path("home"), tree.path("data"), {}).emptyFolders();
        });
        noTable.reset();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }

        EXPECT_EQ(contentOf(precious), "precious");
        EXPECT_EQ(contentOf(tree.path("work/sub/mnt") + (test.isFile ? "" : "/precious.txt")),
                  "precious");
        if (test.hidesTable) {
            EXPECT_EQ(result.problem, TreeRemoval::Problem::mountUnknown);
            EXPECT_EQ(result.mountPoint, "work");
            EXPECT_EQ(result.error, ENOTSUP);
            EXPECT_EQ(result.removed, 0);
            EXPECT_EQ(contentOf(tree.path("work/sub/own.txt")), "ours");
            EXPECT_EQ(contentOf(tree.path("data/Trash/files/item/own.txt")), "ours");
            EXPECT_EQ(emptying, mountedIn("item", Trash::Left::mountUnknown, "item"));
            continue;
        }
        EXPECT_EQ(result.problem, TreeRemoval::Problem::mounted);
        EXPECT_EQ(result.mountPoint, "mnt");
        EXPECT_EQ(result.error, EXDEV);
        EXPECT_EQ(result.removed, 1);
        EXPECT_FALSE(std::filesystem::exists(tree.path("work/sub/own.txt")));
        EXPECT_EQ(emptying, mountedIn("item", Trash::Left::mounted, "mnt"));
        EXPECT_FALSE(std::filesystem::exists(tree.path("data/Trash/files/item/own.txt")));
    }
}

// A folder that opens but then can't be looked at might be a mount: the removal doesn't go into
// it, as the walks show it unreadable.
TEST(TreeRemoval, AFolderThatCantBeLookedAtOnceOpenIsNotEntered) {
    FixtureTree tree;
    const std::string kept = tree.fileWithContent("work/sub/kept.txt", "kept");
    TreeRemoval::Result result;
    std::vector<DirectoryWalk::Kind> walked;
    const std::string why = testing::withStatxOfDescriptorsFailing(EIO, [&] {
        result = TreeRemoval::remove(tree.path("work"));
        DirectoryWalk walk(tree.path("work"));
        while (const DirectoryWalk::Entry* entry = walk.next()) {
            walked.push_back(entry->kind);
        }
    });
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_EQ(contentOf(kept), "kept") << tree.root();
    EXPECT_EQ(result.problem, TreeRemoval::Problem::systemError);
    EXPECT_EQ(result.error, EIO);
    EXPECT_EQ(result.removed, 0);
    EXPECT_EQ(walked, std::vector<DirectoryWalk::Kind>{DirectoryWalk::Kind::unreadableFolder});
}

// Emptying the Trash with a bind mount of an outside folder or file in it: what is mounted stays,
// the rest of the Trash goes, and the message names the mount point.
TEST(TreeRemoval, EmptyingTheTrashLeavesWhatIsBindMountedInIt) {
    for (const bool isFile : {false, true}) {
        SCOPED_TRACE(isFile ? "file" : "folder");
        FixtureTree tree;
        tree.folder("home");
        const std::string precious = tree.fileWithContent("outside/precious.txt", "precious");
        tree.fileWithContent("data/Trash/files/item/own.txt", "ours");
        if (isFile) {
            tree.file("data/Trash/files/item/mnt");
        } else {
            tree.folder("data/Trash/files/item/mnt");
        }
        tree.fileWithContent("data/Trash/info/item.trashinfo", "[Trash Info]\n");
        tree.fileWithContent("data/Trash/files/other", "x");
        tree.fileWithContent("data/Trash/info/other.trashinfo", "[Trash Info]\n");
        const ScopedBindMount mount(isFile ? precious : tree.path("outside"),
                                    tree.path("data/Trash/files/item/mnt"));
        if (!mount.skipReason().empty()) {
            GTEST_SKIP() << mount.skipReason();
        }
        const Trash trash(tree.path("home"), tree.path("data"), {});

        EXPECT_EQ(trash.emptyFolders(), mountedIn("item", Trash::Left::mounted, "mnt"));

        EXPECT_EQ(contentOf(precious), "precious");
        EXPECT_EQ(
            contentOf(tree.path("data/Trash/files/item/mnt") + (isFile ? "" : "/precious.txt")),
            "precious");
        EXPECT_FALSE(std::filesystem::exists(tree.path("data/Trash/files/item/own.txt")));
        EXPECT_TRUE(std::filesystem::exists(tree.path("data/Trash/info/item.trashinfo")));
        EXPECT_FALSE(std::filesystem::exists(tree.path("data/Trash/files/other")));
        EXPECT_FALSE(std::filesystem::exists(tree.path("data/Trash/info/other.trashinfo")));
    }
}

} // namespace
} // namespace tarvik::platform
