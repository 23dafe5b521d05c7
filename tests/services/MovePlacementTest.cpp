// Placing a copy under its final name: never over anything that is there.

#include "services/MovePlacement.h"

#include "services/MoveWorkFolder.h"
#include "services/UpdateFiles.h"
#include "support/DeepTree.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace tarvik::services {
namespace {

using namespace MovePlacement;
using testing::FixtureTree;

// An exclusive rename that answers EINVAL on every call; each test that uses it expects placement
// to reach the same results without a working rename, and the third test names that path a
// claiming copy.
int refuse(const std::string&, const std::string&) {
    return EINVAL;
}

// EXDEV is not the EINVAL refusal, so placement must report it as Failed, carrying the system's
// text for that error.
int crossDevice(const std::string&, const std::string&) {
    return EXDEV;
}

// Each check runs once with the real exclusive rename and once with the refusing one, so both
// paths must agree: a taken name gives NameTaken and leaves what is there untouched, and a free
// name gives Placed.
TEST(MovePlacement, PlacesOnlyWhereTheNameIsFree) {
    for (const ExclusiveRename& rename :
         {ExclusiveRename(renameWithoutReplacing), ExclusiveRename(refuse)}) {
        FixtureTree tree;
        const std::string file = tree.fileWithContent("work/file", "copy");
        const std::string folder = tree.folder("work/folder");
        tree.fileWithContent("work/folder/inside", "in");
        tree.fileWithContent("there/file", "theirs");
        tree.folder("there/folder");
        tree.fileWithContent("there/folder/theirs", "theirs");

        EXPECT_EQ(placeWithoutReplacing(file, tree.path("there/file"), rename, {}),
                  Placement(NameTaken{}));
        EXPECT_EQ(placeWithoutReplacing(folder, tree.path("there/folder"), rename, {}),
                  Placement(NameTaken{}));
        EXPECT_EQ(testing::contentOf(tree.path("there/file")), "theirs");
        EXPECT_TRUE(std::filesystem::exists(tree.path("there/folder/theirs")));
        // A folder placed over an existing folder must not merge into it: "inside" never appears
        // under there/folder.
        EXPECT_FALSE(std::filesystem::exists(tree.path("there/folder/inside")));

        const auto placedFile =
            placeWithoutReplacing(file, tree.path("there/new-file"), rename, {});
        const auto placedFolder =
            placeWithoutReplacing(folder, tree.path("there/new-folder"), rename, {});
        ASSERT_TRUE(std::holds_alternative<Placed>(placedFile));
        ASSERT_TRUE(std::holds_alternative<Placed>(placedFolder));
        EXPECT_EQ(testing::contentOf(tree.path("there/new-file")), "copy");
        EXPECT_EQ(testing::contentOf(tree.path("there/new-folder/inside")), "in");
        EXPECT_FALSE(std::filesystem::exists(folder)) << "a folder is renamed, never copied";
    }
}

TEST(MovePlacement, AnyOtherRenameErrorIsAFailureWithTheSystemText) {
    FixtureTree tree;
    const std::string file = tree.fileWithContent("work/file", "copy");
    // The expected text is strerror's wording for EXDEV, with no sentence of its own added around
    // it.
    EXPECT_EQ(placeWithoutReplacing(file, tree.path("final"), crossDevice, {}),
              Placement(Failed{"Invalid cross-device link"}));
    EXPECT_FALSE(std::filesystem::exists(tree.path("final")));
}

TEST(MovePlacement, AStoppedClaimingCopyRemovesTheClaimedName) {
    FixtureTree tree;
    const std::string file = tree.file("work/file", 1000);
    std::stop_source stop;
    // The stop is requested before the call, so the claiming copy ends at once; the claimed name
    // "final" must be gone afterwards and the 1000-byte source still in place.
    stop.request_stop();
    EXPECT_TRUE(std::holds_alternative<Failed>(
        placeWithoutReplacing(file, tree.path("final"), refuse, stop.get_token())));
    EXPECT_FALSE(std::filesystem::exists(tree.path("final")));
    EXPECT_TRUE(std::filesystem::exists(file));
}

// The work folder of a move and the folders of an update are removed by the same removal,
// which holds a few descriptors however deep the tree goes.
TEST(OwnFolders, TreesDeeperThanTheDescriptorLimitAreRemovedWhole) {
    FixtureTree tree;
    // Each chain is 600 folders deep, far past the 64 descriptors allowed below, so a removal
    // holding one descriptor per level would fail partway.
    const std::string work = testing::deepChain(tree, "Tarvik unfinished move 0123ABCD", 600);
    const std::string update = testing::deepChain(tree, "Tarvik-update-1", 600);
    platform::TreeRemoval::Result removed;
    {
        // The limit holds only inside this block, so the existence checks below run with the usual
        // limit again.
        const testing::ScopedDescriptorLimit limit(64);
        removed = MoveWorkFolder::remove(work);
        UpdateFiles::removeTree(update);
    }
    // Only MoveWorkFolder::remove returns a result; the update tree's removal is judged by whether
    // its root still exists.
    EXPECT_TRUE(removed.isComplete()) << removed.error;
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_FALSE(std::filesystem::exists(update));
}

} // namespace
} // namespace tarvik::services
