#include "scanners/everyday/TrashScanner.h"

#include "DeveloperHome.h"
#include "ScanTestKit.h"

#include "platform/Trash.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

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

TEST(TrashScanner, ATrashThatCantBeReadHasAnUnknownSizeAndANote) {
    TrashFixture fixture;
    fixture.file("files/secret.txt");
    fixture.home().tree().folder("data/Trash/info");
    const std::string trash = fixture.home().tree().path("data/Trash");
    if (testing::isRoot()) {
        // The unprivileged user must own its trash folders, or they are not its trash.
        for (const char* part : {"", "/files", "/info"}) {
            ASSERT_EQ(::chown((trash + part).c_str(), 65534, 65534), 0);
        }
    }
    fixture.home().tree().makeUnreadable("data/Trash/files");
    const auto context = fixture.context();
    TARVIK_RUN_UNPRIVILEGED(found, [&] {
        const auto output = scan(context);
        return output.items.at(0).detail + "|" + std::to_string(output.items.at(0).size) + "|" +
               (output.notes.empty() ? std::string("-") : output.notes.at(0));
    }());
    EXPECT_EQ(found, "Size unknown without Full Disk Access|0|macOS lets Tarvik measure the Trash "
                     "only with Full Disk Access. Empty Trash works without it.");
}

TEST(TrashScanner, AStoppedScanReportsTheTrashAsUnreadable) {
    TrashFixture fixture;
    fixture.file("files/a.txt");
    std::stop_source stop;
    stop.request_stop();
    const auto output = TrashScanner().scan(fixture.context(), stop.get_token());
    const auto& trash = output.at(model::CategoryID::trash);
    ASSERT_EQ(trash.items.size(), 1u);
    EXPECT_EQ(trash.items[0].detail, "Size unknown without Full Disk Access");
    EXPECT_EQ(trash.notes.size(), 1u);
}

} // namespace
} // namespace tarvik::scanners
