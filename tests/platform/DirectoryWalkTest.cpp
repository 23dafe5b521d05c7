#include "platform/DirectoryWalk.h"

#include "platform/FolderReader.h"
#include "support/FixtureTree.h"
#include "support/ScopedRaceHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

} // namespace
} // namespace tarvik::platform
