#include "platform/TreeRemoval.h"

#include "platform/Trash.h"
#include "support/DeepTree.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform {
namespace {

using testing::contentOf;
using testing::FixtureTree;

constexpr int kDepth = 600;
constexpr rlim_t kDescriptors = 64;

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
    EXPECT_TRUE(result.isComplete()) << result.problem.value_or("");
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
    std::optional<std::string> problem;
    {
        const testing::ScopedDescriptorLimit limit(kDescriptors);
        problem = trash.empty();
    }
    EXPECT_EQ(problem, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(tree.path("data/Trash/files/deep")));
    EXPECT_FALSE(std::filesystem::exists(tree.path("data/Trash/info/deep.trashinfo")));
}

} // namespace
} // namespace tarvik::platform
