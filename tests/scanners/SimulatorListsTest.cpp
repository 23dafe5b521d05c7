/*
 * Tests SimulatorLists and SimulatorProbes. SimulatorLists decodes the JSON listings of simulator
 * devices and runtimes, reads lastUsedAt times and checks identifier shapes; SimulatorProbes names
 * runtimes and answers questions from those listings. Decoding tests pass JSON text directly. The
 * SimulatorTools fixture points xcrun and xcode-select at FakeTool scripts in a temporary tree, so
 * a test can set their output, exit status, delay, or absence, then check both the result and the
 * arguments the tool received. A listing result is a variant holding decoded records or a failure
 * message, read through failureOf.
 */
#include "scanners/developer/SimulatorLists.h"

#include "ScanTestKit.h"

#include "scanners/developer/SimulatorProbes.h"
#include "support/FakeTool.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace tarvik::scanners {
namespace {

using namespace std::chrono;
using SimulatorLists::Device;
using SimulatorLists::DeviceList;
using SimulatorLists::Runtime;
using testing::FakeResponse;
using testing::FakeTool;
using testing::FixtureTree;
using testing::printing;

// The failure message when a required key is absent.
const std::string kMissing = "The data couldn't be read because it is missing.";
// The failure message when a value has the wrong type, or the text is not a single JSON object
// with nothing around it.
const std::string kFormat = "The data couldn't be read because it isn't in the correct format.";
// A device identifier in the 8-4-4-4-12 hexadecimal group shape.
const std::string kPhone = "11111111-2222-3333-4444-555555555555";
const std::string kPad = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
// A runtime identifier whose name, per the RuntimeName cases, is iOS 17.5.
const std::string kIOS17 = "com.apple.CoreSimulator.SimRuntime.iOS-17-5";

// Gives a listing's failure text, or "(succeeded)" when it holds records, so a single EXPECT_EQ
// reports either case.
template <typename Records> std::string failureOf(const SimulatorLists::Listing<Records>& listing) {
    const auto* failure = std::get_if<std::string>(&listing);
    return failure == nullptr ? "(succeeded)" : *failure;
}

// Unknown keys are ignored and empty maps decode to empty lists. One bad record, or any text
// before or after the object, fails the whole listing.
TEST(SimulatorListDecoding, DecodesWholeListingsOrFailsThemWhole) {
    const auto empty = SimulatorLists::decodeDevices(R"({"devices":{},"other":1})");
    ASSERT_TRUE(std::holds_alternative<DeviceList>(empty));
    EXPECT_TRUE(std::get<DeviceList>(empty).devices.empty());
    const auto noRuntimes = SimulatorLists::decodeRuntimes("{}");
    ASSERT_TRUE(std::holds_alternative<std::vector<Runtime>>(noRuntimes));
    EXPECT_TRUE(std::get<std::vector<Runtime>>(noRuntimes).empty());

    EXPECT_EQ(failureOf(SimulatorLists::decodeDevices(R"({"other":{}})")), kMissing);
    // The second device lacks udid, so the listing fails even though the first device is complete.
    EXPECT_EQ(failureOf(SimulatorLists::decodeDevices(
                  R"({"devices":{"r":[{"udid":"x","name":"a"},{"name":"b"}]}})")),
              kMissing);
    // A number where udid needs a string is a format failure, not a missing one.
    EXPECT_EQ(
        failureOf(SimulatorLists::decodeDevices(R"({"devices":{"r":[{"udid":1,"name":"b"}]}})")),
        kFormat);
    EXPECT_EQ(failureOf(SimulatorLists::decodeDevices(R"(note {"devices":{}})")), kFormat);
    EXPECT_EQ(failureOf(SimulatorLists::decodeDevices(R"({"devices":{}} trailing)")), kFormat);
    // sizeBytes must be a whole number: 7.5 fails here, while 7.0 in the next test decodes as 7.
    EXPECT_EQ(
        failureOf(SimulatorLists::decodeRuntimes(R"({"a":{"identifier":"x","sizeBytes":7.5}})")),
        kFormat);
    // deletable needs a boolean, so 1 is rejected.
    EXPECT_EQ(
        failureOf(SimulatorLists::decodeRuntimes(R"({"a":{"identifier":"x","deletable":1}})")),
        kFormat);
    // A runtime without identifier fails as missing, while runtimes elsewhere with only identifier
    // decode.
    EXPECT_EQ(failureOf(SimulatorLists::decodeRuntimes(R"({"a":{"version":"17.5"}})")), kMissing);
}

// A device keeps every listed field, null isAvailable reads as absent, and an unknown key such as
// x is dropped.
TEST(SimulatorListDecoding, ReadsEveryFieldAndNullAsAbsent) {
    const auto listed = SimulatorLists::decodeDevices(
        R"({"devices":{")" + kIOS17 + R"(":[{"udid":")" + kPhone +
        R"(","name":"iPhone 15","state":"Booted","isAvailable":null,"availabilityError":"gone",
           "dataPath":"/d/data","dataPathSize":123,"lastUsedAt":"2024-05-01T10:20:30Z","x":[1]}]}})");
    ASSERT_TRUE(std::holds_alternative<DeviceList>(listed));
    const auto& devices = std::get<DeviceList>(listed).devices;
    ASSERT_EQ(devices.size(), 1U);
    // Devices come as pairs of a runtime key and that runtime's device records.
    EXPECT_EQ(devices[0].first, kIOS17);
    EXPECT_EQ(devices[0].second,
              std::vector<Device>{(Device{kPhone, "iPhone 15", "Booted", std::nullopt, "gone",
                                          "/d/data", 123, "2024-05-01T10:20:30Z"})});
    const auto runtimes = SimulatorLists::decodeRuntimes(
        R"({"k":{"identifier":"E1","version":"17.5","build":"21F79","runtimeIdentifier":"r",
                 "sizeBytes":7.0,"deletable":true,"lastUsedAt":null}})");
    ASSERT_TRUE(std::holds_alternative<std::vector<Runtime>>(runtimes));
    // sizeBytes 7.0 becomes the integer 7, and a null lastUsedAt becomes nullopt.
    EXPECT_EQ(std::get<std::vector<Runtime>>(runtimes),
              std::vector<Runtime>{(Runtime{"E1", "17.5", "21F79", "r", 7, true, std::nullopt})});
}

// Only the exact text "Shutdown" counts as not running. Another state, a lower-case spelling, or
// no state at all counts as running.
TEST(SimulatorListDecoding, OnlyShutdownCountsAsNotRunning) {
    Device device{kPhone, "a", "Shutdown", {}, {}, {}, {}, {}};
    EXPECT_FALSE(SimulatorLists::isRunning(device));
    for (const std::optional<std::string>& state :
         {std::optional<std::string>("Booted"), std::optional<std::string>("Shutting Down"),
          std::optional<std::string>("shutdown"), std::optional<std::string>()}) {
        device.state = state;
        EXPECT_TRUE(SimulatorLists::isRunning(device)) << state.value_or("(none)");
    }
}

// Whole-second times with Z or a numeric offset parse, and offsets convert to UTC, so
// 12:20:30+02:00 equals 10:20:30Z. A fraction, a space instead of T, February 30, no text, or the
// year 9999 gives nullopt.
TEST(SimulatorListDecoding, ReadsLastUsedTimesWithoutFractions) {
    const auto expected = sys_days{2024y / May / 1} + 10h + 20min + 30s;
    EXPECT_EQ(SimulatorLists::lastUsedDate("2024-05-01T10:20:30Z"), expected);
    EXPECT_EQ(SimulatorLists::lastUsedDate("2024-05-01T12:20:30+02:00"), expected);
    EXPECT_EQ(SimulatorLists::lastUsedDate("2024-05-01T10:20:30.5Z"), std::nullopt);
    EXPECT_EQ(SimulatorLists::lastUsedDate("2024-05-01 10:20:30Z"), std::nullopt);
    EXPECT_EQ(SimulatorLists::lastUsedDate("2024-02-30T10:20:30Z"), std::nullopt);
    EXPECT_EQ(SimulatorLists::lastUsedDate(std::nullopt), std::nullopt);
    EXPECT_EQ(SimulatorLists::lastUsedDate("9999-12-31T23:59:59Z"), std::nullopt);
}

// Device ids must be 8-4-4-4-12 hexadecimal groups in either case. Runtime ids accept that shape
// or a dotted identifier, but not text starting with a dash, text containing a space, or empty
// text.
TEST(SimulatorListDecoding, ChecksTheShapeOfIdentifiers) {
    EXPECT_TRUE(SimulatorLists::isDeviceID(kPhone));
    EXPECT_TRUE(SimulatorLists::isDeviceID("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"));
    EXPECT_FALSE(SimulatorLists::isDeviceID("--all"));
    EXPECT_FALSE(SimulatorLists::isDeviceID("11111111-2222-3333-4444-55555555555G"));
    EXPECT_TRUE(SimulatorLists::isRuntimeID("E0B8E5E5-1234-5678-9ABC-DEF012345678"));
    EXPECT_TRUE(SimulatorLists::isRuntimeID("com.apple.CoreSimulator.SimRuntime.iOS-17-5"));
    EXPECT_FALSE(SimulatorLists::isRuntimeID("-all"));
    EXPECT_FALSE(SimulatorLists::isRuntimeID("a b"));
    EXPECT_FALSE(SimulatorLists::isRuntimeID(""));
}

// One runtimeName case: the identifier and the name expected from it.
struct NameCase {
    std::string identifier;
    std::string name;
};

class RuntimeName : public ::testing::TestWithParam<NameCase> {};

TEST_P(RuntimeName, IsThePlatformAndItsVersion) {
    EXPECT_EQ(SimulatorProbes::runtimeName(GetParam().identifier), GetParam().name);
}

// Besides platform-and-version forms, the cases cover edge inputs. These are an empty identifier,
// dots only, dashes after the last dot, a platform with no version (which keeps a trailing space),
// and doubled dashes with a trailing dot.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, RuntimeName,
    ::testing::Values(NameCase{kIOS17, "iOS 17.5"},
                      NameCase{"com.apple.CoreSimulator.SimRuntime.watchOS-10-5", "watchOS 10.5"},
                      NameCase{"com.apple.CoreSimulator.SimRuntime.xrOS-1-0-1", "xrOS 1.0.1"},
                      NameCase{"", ""}, NameCase{"...", "..."}, NameCase{"a.b.---", "---"},
                      NameCase{"x.iOS", "iOS "}, NameCase{"x.iOS--17--5.", "iOS 17.5"}));

// A fake xcrun and xcode-select, and an Xcode bundle the selection can point at.
class SimulatorTools : public ::testing::Test {
protected:
    // Registers both tools under their names, so every call under test runs the scripts in the
    // tree's bin folder.
    SimulatorTools() {
        m_tools.set("xcrun", m_xcrun.path());
        m_tools.set("xcode-select", m_select.path());
    }

    // xcrun answers with this output only when given exactly the device listing arguments.
    void listDevices(const std::string& json, int status = 0) {
        m_xcrun.respondTo({"simctl", "list", "devices", "--json"}, printing(json, status));
    }
    void listRuntimes(const std::string& json, int status = 0) {
        m_xcrun.respondTo({"simctl", "runtime", "list", "--json"}, printing(json, status));
    }

    FixtureTree m_tree;
    // Declared after m_tree, so the tree already exists when members are built in declaration
    // order.
    FakeTool m_xcrun{m_tree.path("bin"), "xcrun"};
    FakeTool m_select{m_tree.path("bin"), "xcode-select"};
    platform::ToolPaths m_tools;
};

// A zero exit decodes. Exit 1 returns the tool's standard output as the failure text, undecoded,
// and the recorded calls show each listing ran once with its arguments.
TEST_F(SimulatorTools, ListingsRunTheToolAndAFailedRunIsNeverDecoded) {
    listDevices(R"({"devices":{}})");
    listRuntimes(R"({"x":{"identifier":"E1"}})", 1);
    EXPECT_TRUE(std::holds_alternative<DeviceList>(SimulatorLists::listDevices(m_tools, {})));
    EXPECT_EQ(failureOf(SimulatorLists::listRuntimes(m_tools, {})), R"({"x":{"identifier":"E1"}})");
    EXPECT_EQ(m_xcrun.calls(),
              (std::vector<std::vector<std::string>>{{"simctl", "list", "devices", "--json"},
                                                     {"simctl", "runtime", "list", "--json"}}));
}

TEST_F(SimulatorTools, AFailedToolGivesItsOwnMessage) {
    // The failure text is standard error with surrounding whitespace trimmed.
    m_xcrun.respond(printing("{}", 1, "  runtime service failed\n"));
    EXPECT_EQ(failureOf(SimulatorLists::listRuntimes(m_tools, {})), "runtime service failed");
    // A tool that doesn't exist gives the system's text for a missing file.
    m_tools.set("xcrun", m_tree.path("missing/xcrun"));
    EXPECT_EQ(failureOf(SimulatorLists::listDevices(m_tools, {})), "No such file or directory");
}

// A response delayed 10 seconds against a 300 ms limit fails with the timeout message.
TEST_F(SimulatorTools, AListingThatTimesOutSaysSo) {
    FakeResponse slow = printing(R"({"devices":{}})");
    slow.sleepSeconds = 10;
    m_xcrun.respond(slow);
    EXPECT_EQ(failureOf(SimulatorLists::listDevices(m_tools, {}, milliseconds(300))),
              "The tool didn't answer in time.");
}

// hasXcode runs xcode-select -p and is true only when the printed folder exists inside an
// application bundle. A missing bundle, the Command Line Tools folder, exit status 2, or a missing
// tool all give false.
TEST_F(SimulatorTools, XcodeCountsOnlyAsAnExistingApplicationBundle) {
    const std::string developer = m_tree.folder("Applications/Xcode-beta.app/Contents/Developer");
    m_select.respond(printing(developer + "\n"));
    EXPECT_TRUE(SimulatorProbes::hasXcode(m_tools, {}));
    m_select.respond(printing(m_tree.path("Applications/Gone.app/Contents/Developer") + "\n"));
    EXPECT_FALSE(SimulatorProbes::hasXcode(m_tools, {}));
    m_tree.folder("Library/Developer/CommandLineTools");
    m_select.respond(printing(m_tree.path("Library/Developer/CommandLineTools") + "\n"));
    EXPECT_FALSE(SimulatorProbes::hasXcode(m_tools, {}));
    m_select.respond(printing(developer + "\n", 2));
    EXPECT_FALSE(SimulatorProbes::hasXcode(m_tools, {}));
    m_tools.set("xcode-select", m_tree.path("missing/xcode-select"));
    EXPECT_FALSE(SimulatorProbes::hasXcode(m_tools, {}));
    // The arguments of the first call are just -p.
    EXPECT_EQ(m_select.calls().front(), std::vector<std::string>{"-p"});
}

TEST_F(SimulatorTools, IsRunningAnswersTrueWheneverItCantTell) {
    listDevices(R"({"devices":{"r17":[{"udid":"D1","name":"a","state":"Shutdown"},
                                      {"udid":"D2","name":"b"}],
                               "r16":[{"udid":"D3","name":"c","state":"Shutdown"}],
                               "r15":[{"udid":"D1","name":"again","state":"Shutdown"}]}})");
    listRuntimes(R"({"1":{"identifier":"R17","runtimeIdentifier":"r17"},
                     "2":{"identifier":"R16","runtimeIdentifier":"r16"},
                     "3":{"identifier":"R14","runtimeIdentifier":"r14"},
                     "4":{"identifier":"RX"}})");
    // D1 is listed twice, under r17 and r15, both times shut down, so it is not running.
    EXPECT_FALSE(SimulatorProbes::isRunning(m_tools, "D1", std::nullopt, {}));
    // D2 has no state, which counts as running.
    EXPECT_TRUE(SimulatorProbes::isRunning(m_tools, "D2", std::nullopt, {}));
    // A device id listed nowhere gives false, even though R17 is also given and r17's devices
    // include D2.
    EXPECT_FALSE(SimulatorProbes::isRunning(m_tools, "gone", "R17", {}));
    // By runtime alone, R17 maps through runtimeIdentifier to r17, where D2 runs. R16's r16 holds
    // only a shut-down device, and R14's r14 has no devices.
    EXPECT_TRUE(SimulatorProbes::isRunning(m_tools, std::nullopt, "R17", {}));
    EXPECT_FALSE(SimulatorProbes::isRunning(m_tools, std::nullopt, "R16", {}));
    EXPECT_FALSE(SimulatorProbes::isRunning(m_tools, std::nullopt, "R14", {}));
    // RX has no runtimeIdentifier and "unknown" isn't listed, so neither maps to devices and both
    // give true, as does passing neither id.
    EXPECT_TRUE(SimulatorProbes::isRunning(m_tools, std::nullopt, "RX", {}));
    EXPECT_TRUE(SimulatorProbes::isRunning(m_tools, std::nullopt, "unknown", {}));
    EXPECT_TRUE(SimulatorProbes::isRunning(m_tools, std::nullopt, std::nullopt, {}));

    // A device listing that exits 1, or an xcrun that is missing, gives true for D1, which the
    // working listing reports shut down.
    FakeTool failing(m_tree.path("bin2"), "xcrun");
    failing.respond(printing(R"({"devices":{}})", 1));
    m_tools.set("xcrun", failing.path());
    EXPECT_TRUE(SimulatorProbes::isRunning(m_tools, "D1", std::nullopt, {}));
    m_tools.set("xcrun", m_tree.path("missing/xcrun"));
    EXPECT_TRUE(SimulatorProbes::isRunning(m_tools, "D1", std::nullopt, {}));
}

// Compares the device's lastUsedAt with the text saved at scan time, as text. Equal text gives
// false and any other difference gives true, so an offset spelling of the same moment still counts
// as used. A device no longer listed or a missing tool also gives true.
TEST_F(SimulatorTools, UsedSinceScanComparesTheLastUsedText) {
    listDevices(R"({"devices":{"r":[{"udid":"NEVER","name":"a"},
                                    {"udid":"USED","name":"b","lastUsedAt":"2024-05-01T10:20:30Z"}]}})");
    EXPECT_FALSE(SimulatorProbes::usedSinceScan(m_tools, "NEVER", std::nullopt, {}));
    EXPECT_TRUE(SimulatorProbes::usedSinceScan(m_tools, "NEVER", "2024-05-01T10:20:30Z", {}));
    EXPECT_TRUE(SimulatorProbes::usedSinceScan(m_tools, "USED", std::nullopt, {}));
    EXPECT_FALSE(SimulatorProbes::usedSinceScan(m_tools, "USED", "2024-05-01T10:20:30Z", {}));
    EXPECT_TRUE(SimulatorProbes::usedSinceScan(m_tools, "USED", "2024-05-01T12:20:30+02:00", {}));
    EXPECT_TRUE(SimulatorProbes::usedSinceScan(m_tools, "DELETED", std::nullopt, {}));
    m_tools.set("xcrun", m_tree.path("missing/xcrun"));
    EXPECT_TRUE(SimulatorProbes::usedSinceScan(m_tools, "NEVER", std::nullopt, {}));
}

} // namespace
} // namespace tarvik::scanners
