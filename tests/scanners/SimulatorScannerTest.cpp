/*
 * Drives SimulatorScanner against fake xcrun and xcode-select programs and checks the simulator
 * rows it builds. SetUp points the scan context at both fakes, fixes the scan time, and makes
 * xcode-select print a developer folder inside an Xcode.app. Each test then scripts what xcrun
 * prints for the device listing ("simctl list") and the runtime listing ("simctl runtime"). scan()
 * runs the scanner and keeps only the simulators category, whose rows, notes and summary the tests
 * compare field by field.
 */
#include "scanners/developer/SimulatorScanner.h"

#include "ScanTestKit.h"

#include "model/FileSizer.h"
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
using testing::FixtureTree;
using testing::ids;
using testing::onlyOutput;
using testing::printing;

// Device udids and runtime identifiers shared by the JSON fixtures and by the expected row ids and
// removals.
const std::string kPhone = "11111111-2222-3333-4444-555555555555";
const std::string kPro = "22222222-2222-3333-4444-555555555555";
const std::string kPad = "33333333-2222-3333-4444-555555555555";
const std::string kIOS17 = "com.apple.CoreSimulator.SimRuntime.iOS-17-5";
const std::string kIOS16 = "com.apple.CoreSimulator.SimRuntime.iOS-16-4";
// Lock reason expected on a runtime the listing doesn't mark deletable, such as the iOS 16.4 one.
const std::string kXcodeLock =
    "Installed with Xcode; remove it in Xcode Settings \u203A Components.";
// Lock reason expected on a runtime while a device using it is booted; the Booted iPhone 15 Pro
// puts it on the iOS 17.5 runtime.
const std::string kRunningLock = "A simulator on it is running. Shut it down to remove it.";
// Separator the scanner puts between the parts of a row's detail.
const std::string kDot = " \u00B7 ";

class SimulatorScan : public ::testing::Test {
protected:
    void SetUp() override {
        m_context.home = m_tree.folder("home");
        // A fixed now keeps the relative "used ..." texts reproducible, and used() derives its
        // expectations from this same value.
        m_context.now = sys_days{2024y / April / 15} + 12h;
        m_context.tools.set("xcrun", m_xcrun.path());
        m_context.tools.set("xcode-select", m_select.path());
        // A developer folder inside an Xcode.app is what lets the scan go on to run xcrun; the
        // test without Xcode replaces it with a Command Line Tools path.
        m_select.respond(
            printing(m_tree.folder("Applications/Xcode.app/Contents/Developer") + "\n"));
        // The Pro device names this data folder in its JSON but gives no dataPathSize, so its size
        // has to be measured on disk; the 100,000-byte file makes that size clearly nonzero.
        m_dataPath = m_tree.folder("Devices/" + kPro + "/data");
        m_tree.file("Devices/" + kPro + "/data/Library/big", 100'000);
    }

    // Three iOS 17.5 entries and one iOS 16.4 entry. The phone reports its size and last use, the
    // Pro is booted and reports only a data path, and the iPad is unavailable with size 0. The
    // entry with udid "--all" never becomes a row, yet it still counts among its runtime's
    // devices.
    std::string devicesJson() const {
        return R"({"devices":{")" + kIOS17 + R"(":[
            {"udid":")" +
               kPhone + R"(","name":"iPhone 15","state":"Shutdown","isAvailable":true,
             "dataPathSize":2000000000,"lastUsedAt":"2024-01-15T10:00:00Z"},
            {"udid":")" +
               kPro + R"(","name":"iPhone 15 Pro","state":"Booted",
             "dataPath":")" +
               m_dataPath + R"("},
            {"udid":"--all","name":"odd","state":"Shutdown"}],
          ")" + kIOS16 +
               R"(":[
            {"udid":")" +
               kPad + R"(","name":"iPad","state":"Shutdown","isAvailable":false,
             "dataPathSize":0}]}})";
    }

    // R17 is deletable, with a build and a last use. R16 has no deletable flag. R15 has no
    // runtimeIdentifier, so no device maps to it and no platform name is known. The entry with
    // identifier "-rf" never becomes a row.
    static std::string runtimesJson() {
        return R"({"A":{"identifier":"R17","version":"17.5","build":"21F79",
                        "runtimeIdentifier":")" +
               kIOS17 + R"(","sizeBytes":7500000000,
                        "deletable":true,"lastUsedAt":"2024-04-01T00:00:00Z"},
                   "B":{"identifier":"R16","version":"16.4","runtimeIdentifier":")" +
               kIOS16 +
               R"(","sizeBytes":5000000000},
                   "C":{"identifier":"R15","version":"15.0","sizeBytes":100,"deletable":true},
                   "D":{"identifier":"-rf","sizeBytes":1,"deletable":true}})";
    }

    model::ScanOutput scan() {
        // onlyOutput picks the simulators category from what the scanner returns; the empty braces
        // pass a default stop token.
        return onlyOutput(SimulatorScanner().scan(m_context, {}), model::CategoryID::simulators);
    }

    std::string used(sys_seconds date) const {
        // Builds the expected "used ..." text with the same relative-date helper and the fixed now
        // the scanner sees.
        return "used " + model::relativeDescription(date, m_context.now);
    }

    FixtureTree m_tree;
    FakeTool m_xcrun{m_tree.path("bin"), "xcrun"};
    FakeTool m_select{m_tree.path("bin"), "xcode-select"};
    model::ScanContext m_context;
    std::string m_dataPath;
};

TEST_F(SimulatorScan, OffersEveryDeviceAndRuntimeWithTheirFactsAndLocks) {
    m_xcrun.respondTo({"simctl", "list"}, printing(devicesJson()));
    m_xcrun.respondTo({"simctl", "runtime"}, printing(runtimesJson()));
    const model::ScanOutput output = scan();

    EXPECT_TRUE(output.notes.empty());
    EXPECT_FALSE(output.summary);
    // The expected order follows falling size: 7.5 GB, 5 GB, 2 GB, the measured Pro folder, 100
    // bytes, then 0.
    ASSERT_EQ(ids(output), (std::vector<std::string>{"sim:runtime:R17", "sim:runtime:R16",
                                                     "sim:device:" + kPhone, "sim:device:" + kPro,
                                                     "sim:runtime:R15", "sim:device:" + kPad}));
    const CleanupItem& r17 = output.items[0];
    EXPECT_EQ(r17.title, "iOS 17.5 runtime");
    EXPECT_EQ(r17.badge, "Runtime");
    // The count of three includes the "--all" entry, which gets no row of its own; 7,500,000,000
    // bytes is shown as 7.5 GB.
    EXPECT_EQ(r17.detail, "Build 21F79" + kDot + used(sys_days{2024y / April / 1}) + kDot +
                              "3 devices stop working without it; getting it back is a 7.5 GB "
                              "download");
    // The running lock applies because the booted Pro uses iOS 17.5, even though R17 is deletable.
    EXPECT_EQ(r17.lockedReason, kRunningLock);
    EXPECT_EQ(r17.size, 7'500'000'000);
    EXPECT_EQ(r17.removal, model::Removal(model::SimulatorRuntime{"R17"}));
    EXPECT_EQ(r17.safety(), model::Safety::askAI);

    const CleanupItem& r16 = output.items[1];
    EXPECT_EQ(r16.title, "iOS 16.4 runtime");
    // With no build the detail says "Build ?", and with no lastUsedAt both the "used" part and the
    // date are left out.
    EXPECT_EQ(r16.detail, "Build ?" + kDot +
                              "1 device stops working without it; getting it back is a 5 GB "
                              "download");
    EXPECT_EQ(r16.lockedReason, kXcodeLock);
    EXPECT_FALSE(r16.date);

    const CleanupItem& phone = output.items[2];
    EXPECT_EQ(phone.title, "iPhone 15");
    EXPECT_EQ(phone.badge, "Device");
    EXPECT_EQ(phone.detail, "iOS 17.5" + kDot + used(sys_days{2024y / January / 15} + 10h) + kDot +
                                "removing it keeps iOS 17.5");
    EXPECT_EQ(phone.size, 2'000'000'000);
    EXPECT_FALSE(phone.lockedReason);
    EXPECT_EQ(phone.date, sys_days{2024y / January / 15} + 10h);
    // The removal keeps the udid together with the raw lastUsedAt string; for the Pro, which has
    // none, it holds nullopt.
    EXPECT_EQ(phone.removal,
              model::Removal(model::SimulatorDevice{kPhone, "2024-01-15T10:00:00Z"}));
    EXPECT_EQ(phone.safety(), model::Safety::askAI);

    const CleanupItem& pro = output.items[3];
    EXPECT_EQ(pro.detail, "iOS 17.5" + kDot + "never used" + kDot + "removing it keeps iOS 17.5");
    EXPECT_EQ(pro.lockedReason, "Running. Shut it down to remove it.");
    // With no dataPathSize, the size equals the allocated size of the whole device folder, not
    // only its data subfolder.
    EXPECT_EQ(pro.size, model::FileSizer::measure(m_tree.path("Devices/" + kPro)).allocated);
    EXPECT_GE(pro.size, 100'000);
    EXPECT_EQ(pro.removal, model::Removal(model::SimulatorDevice{kPro, std::nullopt}));

    const CleanupItem& r15 = output.items[4];
    // Without a runtimeIdentifier the title falls back to "Simulator" and no device is counted
    // against it.
    EXPECT_EQ(r15.title, "Simulator 15.0 runtime");
    EXPECT_EQ(r15.detail, "Build ?" + kDot + "no devices use it");
    EXPECT_FALSE(r15.lockedReason);

    const CleanupItem& pad = output.items[5];
    // isAvailable false makes the row Unavailable and safe, with the missing-runtime text even
    // though an iOS 16.4 runtime is listed.
    EXPECT_EQ(pad.badge, "Unavailable");
    EXPECT_EQ(pad.detail, "iOS 16.4" + kDot + "can't run: its iOS is gone (runtime is missing)");
    EXPECT_FALSE(pad.lockedReason);
    EXPECT_EQ(pad.safety(), model::Safety::safe);
    EXPECT_EQ(pad.size, 0);
}

TEST_F(SimulatorScan, WithoutXcodeTheToolIsNeverRun) {
    // A Command Line Tools path instead of an Xcode.app yields only a note and no rows, and xcrun
    // is never started.
    m_select.respond(printing("/Library/Developer/CommandLineTools\n"));
    const model::ScanOutput output = scan();
    EXPECT_EQ(output,
              (model::ScanOutput{
                  {}, {"Xcode isn't installed, so there are no simulators to manage."}, {}}));
    EXPECT_TRUE(m_xcrun.calls().empty());
}

TEST_F(SimulatorScan, AnXcodeSelectThatCouldntStartIsNoSignThatXcodeIsMissing) {
    // While this guard is alive, starting a tool fails with EMFILE. That gives the generic
    // not-scanned note and no summary, rather than the Xcode-missing note.
    const testing::FailingToolStarts failing(EMFILE);
    EXPECT_EQ(scan(), (model::ScanOutput{{}, {testing::kNotScannedNote}, std::nullopt}));
}

TEST_F(SimulatorScan, AFailedDeviceListingLocksRuntimesInsteadOfGuessingAboutTheirDevices) {
    // Exit status 1 with a line on stderr; the expected note quotes that stderr text after its
    // prefix.
    m_xcrun.respondTo({"simctl", "list"},
                      printing("", 1, "CoreSimulatorService connection became invalid\n"));
    m_xcrun.respondTo({"simctl", "runtime"}, printing(runtimesJson()));
    const model::ScanOutput output = scan();
    const std::string note =
        "Couldn't list simulator devices: CoreSimulatorService connection became invalid";
    EXPECT_EQ(output.notes, std::vector<std::string>{note});
    ASSERT_EQ(ids(output),
              (std::vector<std::string>{"sim:runtime:R17", "sim:runtime:R16", "sim:runtime:R15"}));
    // The runtimes lose the device-count clause, and the deletable ones take the note as their
    // lock; R16 keeps its Xcode lock instead.
    EXPECT_EQ(output.items[0].detail, "Build 21F79" + kDot + used(sys_days{2024y / April / 1}));
    EXPECT_EQ(output.items[0].lockedReason, note);
    EXPECT_EQ(output.items[1].lockedReason, kXcodeLock);
    EXPECT_EQ(output.items[2].detail, "Build ?");
    EXPECT_EQ(output.items[2].lockedReason, note);
}

TEST_F(SimulatorScan, AFailedRuntimeListingLeavesTheDevicesWithoutANote) {
    m_xcrun.respondTo({"simctl", "list"}, printing(devicesJson()));
    // Output that isn't JSON drops every runtime row but adds no note, and the device rows still
    // appear.
    m_xcrun.respondTo({"simctl", "runtime"}, printing("not json"));
    const model::ScanOutput output = scan();
    EXPECT_TRUE(output.notes.empty());
    EXPECT_EQ(ids(output), (std::vector<std::string>{"sim:device:" + kPhone, "sim:device:" + kPro,
                                                     "sim:device:" + kPad}));
}

TEST_F(SimulatorScan, UndecodableDevicesGiveTheDecodingReason) {
    // One device without a udid fails the whole device decoding, and the note carries the
    // decoder's reason text.
    m_xcrun.respondTo({"simctl", "list"}, printing(R"({"devices":{"r":[{"name":"no udid"}]}})"));
    m_xcrun.respondTo({"simctl", "runtime"}, printing("{}"));
    EXPECT_EQ(scan().notes,
              std::vector<std::string>{"Couldn't list simulator devices: The data couldn't be read "
                                       "because it is missing."});
}

} // namespace
} // namespace tarvik::scanners
