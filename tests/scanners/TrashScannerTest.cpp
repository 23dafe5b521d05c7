#include "scanners/everyday/TrashScanner.h"

#include "DeveloperHome.h"
#include "ScanTestKit.h"

#include "platform/Trash.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

namespace tarvik::scanners {
namespace {

using testing::DeveloperHome;
using testing::onlyOutput;

constexpr std::int64_t kFile = 8192;

// A home with its own data folder, whose Trash the scan measures.
class TrashFixture {
public:
    TrashFixture() : m_data(m_home.tree().folder("data")) {}

    DeveloperHome& home() { return m_home; }
    std::string file(const std::string& relative, std::int64_t size = kFile) {
        return m_home.tree().file("data/Trash/" + relative, size);
    }

    model::ScanContext context() const {
        model::ScanContext context = m_home.context();
        context.trash = std::make_shared<const platform::Trash>(context.home, m_data,
                                                                std::vector<std::string>{});
        return context;
    }

private:
    DeveloperHome m_home;
    std::string m_data;
};

model::ScanOutput scan(const model::ScanContext& context) {
    return onlyOutput(TrashScanner().scan(context, {}), model::CategoryID::trash);
}

TEST(TrashScanner, CountsFilesNotFoldersAndAHardLinkOnce) {
    TrashFixture fixture;
    fixture.file("files/Project/a.txt");
    fixture.file("files/Project/b.txt");
    fixture.file("files/Project/c.txt");
    fixture.home().tree().hardLink("data/Trash/files/Project/a.txt",
                                   "data/Trash/files/Project/a-again.txt");
    fixture.file("info/Project.trashinfo", 100);

    const auto output = scan(fixture.context());
    ASSERT_EQ(output.items.size(), 1u);
    const auto& row = output.items[0];
    EXPECT_EQ(row.id, "trash");
    EXPECT_EQ(row.category, model::CategoryID::trash);
    EXPECT_EQ(row.title, "Trash");
    EXPECT_EQ(row.badge, std::nullopt);
    EXPECT_EQ(row.detail, "3 files");
    // The three files, the folder that holds them and the restore information; never the
    // trash's own folders, which stay.
    EXPECT_GE(row.size, 3 * kFile + 4096);
    EXPECT_LE(row.size, 3 * kFile + 2 * 4096 + 4096);
    EXPECT_TRUE(std::holds_alternative<model::EmptyTrash>(row.removal));
    EXPECT_EQ(row.lockedReason, std::nullopt);
    EXPECT_EQ(row.date, std::nullopt);
    EXPECT_EQ(row.safety(), model::Safety::risky);
    EXPECT_TRUE(output.notes.empty());
    EXPECT_EQ(output.summary, std::nullopt);
}

TEST(TrashScanner, AnEmptyOrMissingTrashHoldsNoFiles) {
    TrashFixture fixture;
    auto output = scan(fixture.context());
    ASSERT_EQ(output.items.size(), 1u);
    EXPECT_EQ(output.items[0].detail, "0 files");
    EXPECT_EQ(output.items[0].size, 0);

    fixture.home().tree().folder("data/Trash/files");
    fixture.home().tree().folder("data/Trash/info");
    output = scan(fixture.context());
    EXPECT_EQ(output.items[0].detail, "0 files");
    EXPECT_EQ(output.items[0].size, 0);
    EXPECT_TRUE(output.notes.empty());

    fixture.file("files/one.txt");
    EXPECT_EQ(scan(fixture.context()).items[0].detail, "1 file");
}

// The row's detail, size and first note, as an unprivileged user sees them.
std::string unprivilegedRow(const model::ScanContext& context, std::string* why) {
    const auto seen = testing::runUnprivileged(
        [&] {
            const auto output = scan(context);
            return output.items.at(0).detail + "|" + std::to_string(output.items.at(0).size) + "|" +
                   (output.notes.empty() ? std::string("-") : output.notes.at(0));
        },
        why);
    return seen.value_or("");
}

// The unprivileged user must own its trash folders, or they are not its trash.
void giveTrashToTheUnprivilegedUser(TrashFixture& fixture) {
    if (!testing::isRoot()) {
        return;
    }
    const std::string data = fixture.home().tree().path("data");
    for (const char* part : {"", "/Trash", "/Trash/files", "/Trash/info", "/Trash/files/folder",
                             "/Trash/files/folder/inner"}) {
        ASSERT_EQ(::lchown((data + part).c_str(), 65534, 65534), 0) << part;
    }
}

// Where a Trash can't be read, the row says its size is unknown and the note gives the system's
// reason and what Empty Trash can't do then either. macOS's Full Disk Access is named only
// where the scan runs without it.
TEST(TrashScanner, ATrashThatCantBeReadHasAnUnknownSizeAndANoteWithTheSystemsReason) {
    const std::string cantRead = std::string("Size unknown|0|Couldn't read the Trash: ") +
                                 std::strerror(EACCES) +
                                 ". Empty Trash can't remove what it holds either.";
    struct Case {
        const char* unreadable; // the trashed items, the trash folder itself, the folder holding it
        bool fullDiskAccess;
        std::string seen;
    };
    const Case cases[] = {
        {"data/Trash/files", true, cantRead},
        {"data/Trash", true, cantRead},
        {"data", true, cantRead},
        {"data/Trash/files", false,
         "Size unknown without Full Disk Access|0|macOS lets Tarvik measure the Trash only with "
         "Full Disk Access. Empty Trash works without it."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.unreadable) + (test.fullDiskAccess ? "" : ", no access"));
        TrashFixture fixture;
        fixture.file("files/folder/inner/secret.txt");
        fixture.home().tree().folder("data/Trash/info");
        giveTrashToTheUnprivilegedUser(fixture);
        fixture.home().tree().makeUnreadable(test.unreadable);
        model::ScanContext context = fixture.context();
        context.fullDiskAccess = test.fullDiskAccess;
        std::string why;
        const std::string found = unprivilegedRow(context, &why);
        if (!why.empty()) {
            GTEST_SKIP() << "can't run this check as an unprivileged user: " << why;
        }
        EXPECT_EQ(found, test.seen);
    }
}

// A folder in the Trash that can't be read leaves the size unknown, not "0 files".
TEST(TrashScanner, AFolderInTheTrashThatCantBeReadLeavesTheSizeUnknown) {
    TrashFixture fixture;
    fixture.file("files/folder/inner/secret.txt");
    fixture.file("files/other.txt");
    fixture.home().tree().folder("data/Trash/info");
    giveTrashToTheUnprivilegedUser(fixture);
    fixture.home().tree().makeUnreadable("data/Trash/files/folder/inner");
    std::string why;
    const std::string found = unprivilegedRow(fixture.context(), &why);
    if (!why.empty()) {
        GTEST_SKIP() << "can't run this check as an unprivileged user: " << why;
    }
    EXPECT_EQ(found, "Size unknown|0|Some folders in the Trash couldn't be read, so its size is "
                     "unknown.");
}

// A home Trash that is a symbolic link is no trash folder of the user's: Empty Trash leaves it
// alone, and the row says what it is rather than "0 files".
TEST(TrashScanner, ALinkedHomeTrashIsSaidAsItIs) {
    TrashFixture fixture;
    fixture.home().tree().file("elsewhere/files/big.bin", 5 * kFile);
    fixture.home().tree().folder("elsewhere/info");
    fixture.home().tree().symlink(fixture.home().tree().path("elsewhere"), "data/Trash");

    const auto output = scan(fixture.context());
    ASSERT_EQ(output.items.size(), 1u);
    EXPECT_EQ(output.items[0].detail, "Symbolic link — Empty Trash leaves it alone");
    EXPECT_EQ(output.items[0].size, 0);
    EXPECT_FALSE(output.items[0].isSizeUnknown);
    EXPECT_EQ(output.notes,
              std::vector<std::string>{
                  "Your Trash folder \u201C" + fixture.home().tree().path("data/Trash") +
                  "\u201D is a symbolic link, so Tarvik doesn't measure what it "
                  "points to, and Empty Trash leaves it alone."});
}

TEST(TrashScanner, AStopLeavesASmallTrashMeasuredAndALargeOneUnknown) {
    TrashFixture fixture;
    fixture.file("files/a.txt");
    std::stop_source stop;
    stop.request_stop();
    auto output = TrashScanner().scan(fixture.context(), stop.get_token());
    auto trash = output.at(model::CategoryID::trash);
    ASSERT_EQ(trash.items.size(), 1u);
    EXPECT_EQ(trash.items[0].detail, "1 file");
    EXPECT_GT(trash.items[0].size, 0);
    EXPECT_TRUE(trash.notes.empty());

    // The measurement checks the stop every 4,096 entries: a Trash that large is cut short.
    for (int index = 0; index < 4'200; ++index) {
        fixture.file("files/many/" + std::to_string(index), 0);
    }
    output = TrashScanner().scan(fixture.context(), stop.get_token());
    trash = output.at(model::CategoryID::trash);
    ASSERT_EQ(trash.items.size(), 1u);
    EXPECT_EQ(trash.items[0].detail, "Size unknown");
    EXPECT_TRUE(trash.items[0].isSizeUnknown);
    EXPECT_EQ(trash.items[0].size, 0);
    // The scan itself says its lists may be incomplete after a stop.
    EXPECT_TRUE(trash.notes.empty());
}

} // namespace
} // namespace tarvik::scanners
