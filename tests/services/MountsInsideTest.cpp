#include "services/MountsInside.h"

#include "model/FolderFingerprint.h"
#include "support/BindMount.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace tarvik::services {
namespace {

using MountsInside::Mount;
using testing::FixtureTree;

std::string resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    std::string result = real != nullptr ? real : "";
    std::free(real);
    return result;
}

platform::DeviceID deviceOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return platform::DeviceID::of(status);
}

// A mount point counts when it lies below the folder: not the folder itself, nor a folder whose
// name only begins with the folder's. One that can't be looked at is taken for another disk.
TEST(MountsInside, TheTableNamesOnlyMountPointsBelowTheFolder) {
    FixtureTree tree;
    tree.folder("work/inner");
    tree.folder("workshop/inner");
    const std::string work = resolved(tree.path("work"));
    struct Case {
        const char* label;
        std::vector<std::string> points;
        Mount expected;
    };
    const std::vector<Case> cases = {
        {"the folder itself", {"/", work}, Mount::none},
        {"a neighbour's name", {"/", work + "shop/inner"}, Mount::none},
        {"a folder of this disk below", {"/", work + "/inner"}, Mount::ofThisDisk},
        {"a point that can't be looked at", {"/", work + "/gone/deeper"}, Mount::otherDisk},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(MountsInside::Table::of(test.points).below(work, deviceOf(work)), test.expected);
    }
}

// A folder of another device that nothing is mounted at (as a btrfs subvolume) is seen only by a
// walk: the fingerprint's names it another file system where the table doesn't list it. The
// table alone makes no walk of its own.
TEST(MountsInside, AnotherDeviceTheTableDoesNotListIsAnotherFileSystem) {
    FixtureTree tree;
    tree.file("work/own.txt", 10);
    const std::string at = tree.folder("work/sub/other");
    std::string shm = "/dev/shm/tarvik-mounts-test.XXXXXX";
    ASSERT_NE(::mkdtemp(shm.data()), nullptr);
    const testing::ScopedBindMount mount(shm, at);
    if (!mount.skipReason().empty()) {
        std::filesystem::remove_all(shm);
        GTEST_SKIP() << mount.skipReason();
    }
    const std::string work = tree.path("work");
    MountsInside::Met met(deviceOf(work));
    model::FolderFingerprint::fingerprint(
        work, model::FolderFingerprint::Stoppable::yes, {},
        [&](const platform::ParallelWalk::Entry& entry) { met.see(entry); });
    const auto withoutIt = MountsInside::Table::of({"/"});

    EXPECT_EQ(MountsInside::below(work, MountsInside::Table::read(), &met, {}), Mount::otherDisk);
    EXPECT_EQ(MountsInside::below(work, withoutIt, &met, {}), Mount::otherFileSystem);
    EXPECT_EQ(MountsInside::below(work, withoutIt, nullptr, {}), Mount::none);
    std::filesystem::remove_all(shm);
}

} // namespace
} // namespace tarvik::services
