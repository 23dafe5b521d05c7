/*
 * Tests the Android scanner: how it reads emulator names from a process list, and how it turns
 * each AVD folder under ~/.android/avd, plus the Android cache, into cleanup rows. Fixture tests
 * build a throwaway home and put a fake ps on the context's tool list, so each test sets the
 * process list that a scan sees. They check that an emulator is locked when it is running or when
 * ps gives no usable answer, and that ps is never run when there is no emulator to ask about.
 */
#include "scanners/developer/AndroidScanner.h"

#include "ScanTestKit.h"

#include "model/RelativeDate.h"
#include "model/ScanContext.h"
#include "support/FakeTool.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace tarvik::scanners {
namespace {

using namespace std::chrono;
using model::CleanupItem;
using testing::FakeResponse;
using testing::FakeTool;
using testing::findTitled;
using testing::FixtureTree;
using testing::onlyOutput;
using testing::printing;

// Lock reason the scanner gives an emulator it takes to be running; the tests compare against it
// word for word.
const std::string kRunning = "Running. Quit it to remove it.";
const std::string kEmulatorDetail = "Android emulator with its apps and data";

TEST(AndroidProcessList, FindsEmulatorNamesOnEmulatorLinesOnly) {
    // Only three names are expected: the -avd name on the qemu line and the @ names on the
    // emulator and qemu lines. The java line, the helper's bare "@" and trailing "-avd", the name
    // after a tab and the empty last line give nothing.
    const std::string list =
        "/Users/me/Library/Android/sdk/emulator/qemu/darwin-aarch64/qemu-system-aarch64 "
        "-netdelay none -avd Pixel_7_API_34 -qt-hide-window\n"
        "/sdk/emulator/emulator @Tablet_API_33\n"
        "/usr/bin/java -avd NotAnEmulator @NotEither\n"
        "emulator-helper --config @  -avd\n"
        "qemu-system-x86_64  -snapshot   @Runs/With/Spaces   -avd\tTabbed\n"
        "\n";
    EXPECT_EQ(AndroidScanner::emulatorNames(list),
              (std::set<std::string>{"Pixel_7_API_34", "Tablet_API_33", "Runs/With/Spaces"}));
}

class AndroidScan : public ::testing::Test {
protected:
    void SetUp() override {
        m_context.home = m_tree.folder("home");
        m_context.now = system_clock::now();
        m_context.progress = std::make_shared<model::ScanProgress>();
        m_context.tools.set("ps", m_ps.path());
    }

    model::ScanOutput scan() {
        return onlyOutput(AndroidScanner().scan(m_context, {}), model::CategoryID::android);
    }

    // m_tree is declared before m_ps, so the tree exists when m_ps is built inside its bin folder.
    FixtureTree m_tree;
    FakeTool m_ps{m_tree.path("bin"), "ps"};
    model::ScanContext m_context;
};

TEST_F(AndroidScan, OffersEachEmulatorWithItsDescriptionFileAndLocksRunningOnes) {
    const std::string avd = m_tree.folder("home/.android/avd/Pixel_7_API_34.avd");
    m_tree.file("home/.android/avd/Pixel_7_API_34.avd/userdata.img", 200'000);
    const std::string ini = m_tree.fileWithContent("home/.android/avd/Pixel_7_API_34.ini", "x");
    m_tree.file("home/.android/avd/x.avd", 10'000);
    m_tree.folder("home/.android/avd/Lonely.avd");
    m_tree.fileWithContent("home/.android/avd/notes.txt", "x");
    // Floored to whole seconds so that the modification time read back from disk compares equal to
    // it.
    const auto changed = floor<seconds>(m_context.now - days(90));
    m_tree.setModified("home/.android/avd/Pixel_7_API_34.avd", changed);
    m_tree.file("home/.android/cache/big", 2'000'000);
    m_ps.respond(printing("/sdk/emulator/qemu/linux-x86_64/qemu-system-x86_64 -netdelay none "
                          "-avd Pixel_7_API_34 -qt-hide-window\n"));

    const model::ScanOutput output = scan();
    // The cache (2,000,000 bytes) comes before Pixel (over 200,000 bytes). The other two rows are
    // the file x.avd and Lonely.avd, which has no .ini file, while notes.txt gives no row.
    ASSERT_EQ(output.items.size(), 4U);
    EXPECT_EQ(output.items[0].title, "Android cache");
    EXPECT_EQ(output.items[1].title, "Pixel 7 API 34");
    EXPECT_TRUE(output.notes.empty());

    const CleanupItem& pixel = output.items[1];
    EXPECT_EQ(pixel.id, avd);
    EXPECT_EQ(pixel.badge, "Emulator");
    EXPECT_EQ(pixel.detail, kEmulatorDetail + " \u00B7 changed " +
                                model::relativeDescription(changed, m_context.now));
    // The .avd folder comes first and its sibling .ini file second, and both go together.
    EXPECT_EQ(model::removalPaths(pixel.removal), (std::vector<std::string>{avd, ini}));
    EXPECT_EQ(pixel.lockedReason, kRunning);
    EXPECT_EQ(pixel.date, changed);
    EXPECT_EQ(pixel.safety(), model::Safety::risky);
    EXPECT_GE(pixel.size, 200'000);

    const CleanupItem* plain = findTitled(output, "x");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->lockedReason);
    // x.avd has no x.ini beside it, so its only removal path is itself.
    EXPECT_EQ(model::removalPaths(plain->removal).size(), 1U);
    ASSERT_NE(findTitled(output, "Lonely"), nullptr);
    // ps is run once per scan with these arguments, whatever the number of emulators.
    EXPECT_EQ(m_ps.calls(), (std::vector<std::vector<std::string>>{{"-axww", "-o", "command="}}));
}

TEST_F(AndroidScan, AnUnreadableProcessListLocksEveryEmulator) {
    m_tree.folder("home/.android/avd/A.avd");
    m_tree.folder("home/.android/avd/B.avd");
    // ps exits with status 1 and prints nothing. With no usable list the scanner must assume every
    // emulator may be running.
    m_ps.respond(printing("", 1));
    const model::ScanOutput output = scan();
    ASSERT_EQ(output.items.size(), 2U);
    for (const CleanupItem& item : output.items) {
        EXPECT_EQ(item.lockedReason, kRunning) << item.title;
    }
    // A ps path that doesn't exist gets the same locked answer as a failed run.
    m_context.tools.set("ps", m_tree.path("missing/ps"));
    EXPECT_EQ(scan().items.at(0).lockedReason, kRunning);
}

// ps never started: no emulator is taken for running, the category says it wasn't scanned.
TEST_F(AndroidScan, AProcessListThatCouldntStartGivesTheShortageNote) {
    m_tree.folder("home/.android/avd/A.avd");
    // While this guard is in scope, starting a tool fails with EMFILE. The expected output has no
    // rows at all, only the not-scanned note, and no summary.
    const testing::FailingToolStarts failing(EMFILE);
    EXPECT_EQ(scan(), (model::ScanOutput{{}, {testing::kNotScannedNote}, std::nullopt}));
}

TEST_F(AndroidScan, WithoutEmulatorsThereIsNoProcessList) {
    m_tree.fileWithContent("home/.android/avd/readme.txt", "x");
    EXPECT_TRUE(scan().items.empty());
    // A folder with no .avd entries gives no rows and no ps call.
    EXPECT_TRUE(m_ps.calls().empty());
}

TEST_F(AndroidScan, RunningAVDsAsksPsForEveryFullCommandLine) {
    m_ps.respond(printing("emulator @One\nbash\n"));
    EXPECT_EQ(AndroidScanner::runningAVDs(m_context.tools, {}), std::set<std::string>{"One"});
    // A non-zero exit gives nullopt even when ps printed an emulator line, so output from a failed
    // run is never used.
    m_ps.respond(printing("emulator @One\n", 1));
    EXPECT_EQ(AndroidScanner::runningAVDs(m_context.tools, {}), std::nullopt);
}

} // namespace
} // namespace tarvik::scanners
