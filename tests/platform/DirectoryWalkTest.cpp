#include "platform/DirectoryWalk.h"

#include "platform/FolderReader.h"
#include "platform/ParallelWalk.h"
#include "platform/SafeFile.h"
#include "platform/UniqueFd.h"
#include "support/DescriptorPressure.h"
#include "support/FixtureTree.h"
#include "support/ScopedRaceHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>

namespace tarvik::platform {
namespace {

using testing::FixtureTree;

struct Seen {
    DirectoryWalk::Kind kind;
    std::string name;
};

std::vector<Seen> walkAll(const std::string& root) {
    std::vector<Seen> seen;
    DirectoryWalk walk(root);
    while (const DirectoryWalk::Entry* entry = walk.next()) {
        seen.push_back({entry->kind, std::string(entry->name)});
    }
    return seen;
}

bool sawName(const std::vector<Seen>& seen, const std::string& name) {
    return std::any_of(seen.begin(), seen.end(),
                       [&](const Seen& entry) { return entry.name == name; });
}

// Between the look at name and its open, another folder takes its place.
RaceHooks::Hook swapOnce(const std::string& name, const std::string& aside,
                         const std::string& replacement) {
    return [name, aside, replacement, done = false](int folderFd, const char* looked) mutable {
        if (done || name != looked) {
            return;
        }
        done = true;
        ASSERT_EQ(::renameat(folderFd, looked, AT_FDCWD, aside.c_str()), 0);
        ASSERT_EQ(::renameat(AT_FDCWD, replacement.c_str(), folderFd, looked), 0);
    };
}

TEST(DirectoryWalk, AFolderSwappedBetweenLookAndOpenIsAnUnreadableListing) {
    FixtureTree tree;
    tree.file("root/sub/own");
    tree.file("other/secret");
    const testing::ScopedRaceHook hook(swapOnce("sub", tree.path("aside"), tree.path("other")));

    const auto seen = walkAll(tree.path("root"));

    ASSERT_TRUE(sawName(seen, "sub"));
    const auto sub = std::find_if(seen.begin(), seen.end(),
                                  [](const Seen& entry) { return entry.name == "sub"; });
    EXPECT_EQ(sub->kind, DirectoryWalk::Kind::unreadableFolder);
    EXPECT_FALSE(sawName(seen, "secret"));
    EXPECT_FALSE(sawName(seen, "own"));
}

TEST(DirectoryWalk, ARootSwappedBetweenLookAndOpenIsAnUnreadableListing) {
    FixtureTree tree;
    tree.file("root/own");
    tree.file("other/secret");
    const std::string root = tree.path("root");
    const testing::ScopedRaceHook hook(swapOnce(root, tree.path("aside"), tree.path("other")));

    const auto seen = walkAll(root);

    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].kind, DirectoryWalk::Kind::unreadableFolder);
}

// What a walk saw of a tree: entries by kind, and the folders it couldn't show whole.
struct Tally {
    std::int64_t entries = 0;
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::int64_t brokenListings = 0;
    std::int64_t leftOut = 0;
    friend bool operator==(const Tally&, const Tally&) = default;
};

std::ostream& operator<<(std::ostream& out, const Tally& tally) {
    return out << tally.entries << " entries, " << tally.files << " files, " << tally.folders
               << " folders, " << tally.brokenListings << " broken listings, " << tally.leftOut
               << " left out";
}

void count(Tally& tally, DirectoryWalk::Kind kind) {
    ++tally.entries;
    tally.files += kind == DirectoryWalk::Kind::regularFile ? 1 : 0;
    tally.folders += kind == DirectoryWalk::Kind::folder ? 1 : 0;
}

Tally walkOnOneThread(const std::string& root) {
    Tally tally;
    DirectoryWalk walk(root);
    while (const DirectoryWalk::Entry* entry = walk.next()) {
        count(tally, entry->kind);
    }
    tally.brokenListings = walk.brokenListings();
    tally.leftOut = walk.foldersLeftOut();
    return tally;
}

Tally walkInParallel(const std::string& root) {
    ParallelWalk walk(root);
    std::mutex mutex;
    Tally tally;
    walk.run([&](std::size_t, const ParallelWalk::Entry& entry) {
        const std::lock_guard lock(mutex);
        count(tally, entry.kind);
        return ParallelWalk::Action::descend;
    });
    tally.brokenListings = walk.brokenListings();
    tally.leftOut = walk.foldersLeftOut();
    return tally;
}

// A parent of 4,000 folders, so that its listing takes several reads, each holding a few files
// and two folders two levels deep: whichever of them a walk enters first, entries of the folder
// are left when it comes back.
TEST(DirectoryWalk, BothWalksSeeALargeFolderWholeWhenTheyWaitForDescriptorsInIt) {
    FixtureTree tree;
    constexpr int kFolders = 4'000;
    for (int index = 0; index < kFolders; ++index) {
        char name[16];
        std::snprintf(name, sizeof name, "d%04d", index);
        const std::string folder = std::string("top/wide/") + name;
        for (const char* file : {"/f1", "/f2", "/f3", "/f4", "/g/h/file", "/k/h/file"}) {
            tree.file(folder + file);
        }
    }
    const std::string root = tree.path("top");
    const Tally expected{2 + kFolders * 11, kFolders * 6, 2 + kFolders * 5, 0, 0};
    // Also a first walk of each kind before the limit: the undefined-behaviour checker needs a
    // descriptor the first time it meets a type.
    ASSERT_EQ(walkOnOneThread(root), expected);
    ASSERT_EQ(walkInParallel(root), expected);

    // Just before the walk opens the first of the 4,000 folders, the listing's first read still
    // in hand, every free descriptor is taken, and given back as it opens the next. It waits
    // holding nothing, the parent's listing read on into memory meanwhile, and goes into the
    // folder with the descriptors it gave back; there it gives back the folder itself to open
    // the deeper ones, and reaches it again by name on its way back.
    std::mutex mutex;
    std::vector<UniqueFd> taken;
    std::int64_t opened = 0;
    const testing::ScopedRaceHook hook([&](int, const char* name) {
        if (name[0] != 'd') {
            return;
        }
        const std::lock_guard lock(mutex);
        taken.clear();
        if (opened++ == 0) {
            testing::takeEveryFreeDescriptor(taken);
        }
    });
    Tally onOneThread;
    Tally inParallel;
    {
        const testing::LowDescriptorLimit limit(64);
        ASSERT_TRUE(limit.isSet());
        onOneThread = walkOnOneThread(root);
        taken.clear();
        opened = 0;
        inParallel = walkInParallel(root);
        taken.clear();
    }
    EXPECT_EQ(onOneThread, expected);
    EXPECT_EQ(inParallel, expected);
}

// skip leaves the folder just shown, its entries unseen; after any other entry, or once more,
// it does nothing, so the folders around it are walked whole.
TEST(DirectoryWalk, SkipLeavesOnlyTheFolderJustShown) {
    FixtureTree tree;
    tree.file("root/a/skipped/inside");
    std::vector<std::string> expected = {tree.path("root"), "a", "skipped", "b", "last"};
    for (int index = 0; index < 8; ++index) {
        tree.file("root/a/f" + std::to_string(index));
        expected.push_back("f" + std::to_string(index));
    }
    tree.file("root/b/last");
    std::vector<std::string> seen;
    DirectoryWalk walk(tree.path("root"));
    while (const DirectoryWalk::Entry* entry = walk.next()) {
        seen.emplace_back(entry->name);
        if (entry->name != "a" && entry->name != "b" && entry->level > 0) {
            walk.skip();
            walk.skip();
        }
    }
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

TEST(FolderReader, ListsEveryNameOnceAndRefusesWhatIsNoFolder) {
    FixtureTree tree;
    std::vector<std::string> expected;
    for (int index = 0; index < 2000; ++index) {
        // Long names, so that the listing takes several reads.
        expected.push_back(std::to_string(index) + std::string(60, 'n'));
        tree.file("folder/" + expected.back());
    }
    tree.file("folder/.hidden");
    expected.push_back(".hidden");
    tree.symlink(tree.path("folder"), "link");
    tree.fifo("pipe");

    FolderNames listed = readFolderNames(tree.path("folder"), FolderReader::FinalLink::refuse);
    std::sort(listed.names.begin(), listed.names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(listed.isWhole);
    EXPECT_EQ(listed.names, expected);

    EXPECT_EQ(readFolderNames(tree.path("link"), FolderReader::FinalLink::follow).names.size(),
              expected.size());
    const FolderNames refused = readFolderNames(tree.path("link"), FolderReader::FinalLink::refuse);
    EXPECT_FALSE(refused.isWhole);
    EXPECT_TRUE(refused.names.empty());
    EXPECT_NE(refused.openError, 0);
    // Returns at once: a FIFO is never opened for reading.
    EXPECT_EQ(readFolderNames(tree.path("pipe"), FolderReader::FinalLink::follow).openError,
              ENOTDIR);
    EXPECT_EQ(readFolderNames(tree.path("missing"), FolderReader::FinalLink::follow).openError,
              ENOENT);
}

// A listing or a small read that finds the process out of descriptors waits for one to be
// given back instead of taking the folder or file for unreadable: the scanners would otherwise
// leave their rows out without a word.
TEST(FolderReader, AListingAndASmallReadWaitForADescriptorWhenTheProcessHasNone) {
    FixtureTree tree;
    tree.file("folder/a");
    tree.file("folder/b");
    tree.fileWithContent("small", "content");
    const std::string folder = tree.path("folder");
    const std::string small = tree.path("small");
    struct Case {
        const char* name;
        std::function<bool()> call; // true when it read what is there
    };
    const std::vector<Case> cases = {
        {"readFolderNames",
         [&] {
             const FolderNames listed = readFolderNames(folder, FolderReader::FinalLink::follow);
             return listed.isWhole && listed.names.size() == 2;
         }},
        {"FolderReader::open",
         [&] { return FolderReader::open(folder, FolderReader::FinalLink::refuse).isOpen(); }},
        {"readSmallFile", [&] { return readSmallFile(small) == "content"; }},
    };
    for (const Case& test : cases) {
        EXPECT_TRUE(testing::succeedsOnceDescriptorsComeBack(test.call)) << test.name;
    }
}

} // namespace
} // namespace tarvik::platform
