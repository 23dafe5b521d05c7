/*
 * Checks SystemAccess against fake tools and a fixture tree: turning script-runner output into the
 * message shown, emptying the Trash through osascript or, when no runner is found, by removing its
 * contents directly, probing for Full Disk Access, revealing an item in the file manager, and
 * reading disk space. FakeTool records each call's arguments and answers with a canned reply, so
 * tests assert both what was run and what came back. Fault helpers make chosen system calls or
 * listings fail, and each test skips when its helper reports it can't act here. German messages
 * come from installed translations or a test translator, which must be reset before the test ends.
 */
#include "model/SystemAccess.h"

#include "model/DiskSpace.h"
#include "model/Text.h"
#include "model/Translations.h"
#include "platform/DescriptorBudget.h"
#include "platform/ErrorText.h"
#include "support/BindMount.h"
#include "support/CallFault.h"
#include "support/DescriptorPressure.h"
#include "support/FakeTool.h"
#include "support/FixtureTree.h"
#include "support/ListingFault.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace tarvik::model {
namespace {

// The AppleScript passed with -e; the hour-long time-out keeps a large Trash from ending the
// script early.
const std::string kScript = "with timeout of 3600 seconds\n"
                            "    tell application \"Finder\" to empty trash\n"
                            "end timeout";
const std::string kStillEmptying = "Finder is still emptying the Trash; it finishes on its own.";
const std::string kAutomation = "macOS didn't allow Tarvik to control Finder. Allow it in System "
                                "Settings › Privacy & Security › Automation.";

// Builds a failed run; the arguments are placed in the brace order the Output type takes, with
// standard output last since most cases leave it empty.
ProcessRunner::Output failed(std::string errorOutput, int status = 1, bool timedOut = false,
                             std::string output = "") {
    return {status, std::move(output), std::move(errorOutput), timedOut};
}

struct TrashFailureCase {
    std::string name;
    ProcessRunner::Output output;
    std::string expected;
    friend void PrintTo(const TrashFailureCase& c, std::ostream* out) { *out << c.name; }
};

class TrashFailure : public ::testing::TestWithParam<TrashFailureCase> {};

TEST_P(TrashFailure, GivesTheMessageForTheUser) {
    EXPECT_EQ(SystemAccess::trashFailure(GetParam().output), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, TrashFailure,
    ::testing::Values(
        TrashFailureCase{"timedOutWhateverItSays", failed("anything (-1743)", 15, true),
                         kStillEmptying},
        TrashFailureCase{"automationRefused",
                         failed("\n27:40: execution error: Not authorized to send Apple events "
                                "to Finder. (-1743)\n"),
                         kAutomation},
        TrashFailureCase{"finderStillBusy",
                         failed("execution error: Finder got an error: AppleEvent timed out. "
                                "(-1712)"),
                         kStillEmptying},
        TrashFailureCase{"stoppedInFinder", failed("execution error: User canceled. (-128)"),
                         "Emptying the Trash was stopped in Finder. What was already removed "
                         "is gone."},
        TrashFailureCase{"itemInUse",
                         failed("12:40: execution error: Finder got an error: The operation "
                                "can’t be completed because the item “a.log” is IN Use.  "
                                "(-8003)\n"),
                         "Finder couldn't empty the whole Trash: The operation can’t be "
                         "completed because the item “a.log” is IN Use. Quit the app that "
                         "uses it and empty the Trash again."},
        TrashFailureCase{"otherError",
                         failed("execution error: Finder got an error: Something broke. (-50)"),
                         "Finder couldn't empty the whole Trash: Something broke. Empty the "
                         "Trash again or use Finder."},
        TrashFailureCase{"onlyANumber", failed("\n  (-10000) \n"), "(-10000)"},
        TrashFailureCase{"numberFollowedByText",
                         failed("Finder got an error: Item (-1743) is locked"),
                         "Finder couldn't empty the whole Trash: Item (-1743) is locked Empty "
                         "the Trash again or use Finder."},
        TrashFailureCase{"noMessageAtAll", failed("", 7), "Exit code 7"},
        TrashFailureCase{"noErrorOutputButOutput", failed(" ", 1, false, "from stdout\n"),
                         "from stdout"}),
    [](const auto& testInfo) { return testInfo.param.name; });

// Members are built in declaration order, so m_tree exists before the fake tool and the Trash use
// its paths.
class EmptyTrash : public ::testing::Test {
protected:
    testing::FixtureTree m_tree;
    testing::FakeTool m_osascript{m_tree.path("bin"), "osascript"};
    platform::ToolPaths m_tools = toolsWith(m_osascript.path());
    platform::Trash m_trash{m_tree.folder("home"), m_tree.folder("data"), {}};

    static platform::ToolPaths toolsWith(const std::string& osascript) {
        platform::ToolPaths tools;
        // The first candidate doesn't exist, so the lookup must pass it over to reach the fake.
        tools.setCandidates("osascript", {"/nonexistent/osascript", osascript});
        return tools;
    }
};

TEST_F(EmptyTrash, RunsFindersScriptAndCountsStatusZeroAsSuccess) {
    // Status 0 counts as success even with text on the error output.
    m_osascript.respond({"", "some warning", 0});
    EXPECT_EQ(SystemAccess::emptyTrash(m_tools, m_trash, {}), std::nullopt);
    ASSERT_EQ(m_osascript.calls().size(), 1U);
    EXPECT_EQ(m_osascript.calls()[0], (std::vector<std::string>{"-e", kScript}));
    // 29 + 45 + 11 bytes for the three lines; any edit to the script shows here.
    EXPECT_EQ(kScript.size(), 85U);
}

TEST_F(EmptyTrash, TurnsFindersErrorIntoTheMessage) {
    m_osascript.respond({"", "execution error: Not authorized. (-1743)\n", 1});
    EXPECT_EQ(SystemAccess::emptyTrash(m_tools, m_trash, {}), kAutomation);
}

TEST_F(EmptyTrash, AScriptRunnerThatCanNotStartGivesTheSystemsReason) {
    const std::string broken = m_tree.fileWithContent("broken/osascript", "#!/nonexistent/sh\n");
    ::chmod(broken.c_str(), 0755);
    EXPECT_EQ(SystemAccess::emptyTrash(toolsWith(broken), m_trash, {}), std::strerror(ENOENT));
}

TEST_F(EmptyTrash, WithoutTheScriptRunnerEmptiesTheTrashItself) {
    const std::string item = m_tree.fileWithContent("home/old.txt", "old");
    ASSERT_EQ(m_trash.trashItem(item), std::nullopt);
    ASSERT_FALSE(std::filesystem::is_empty(m_trash.homeTrash() + "/files"));

    platform::ToolPaths none;
    none.set("osascript", m_tree.path("missing/osascript"));
    // With no runner the Trash is emptied directly and the fake is never run.
    EXPECT_EQ(SystemAccess::emptyTrash(none, m_trash, {}), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(m_trash.homeTrash() + "/files"));
    EXPECT_TRUE(m_osascript.calls().empty());
}

// A Trash that can't be read is said in the interface language, with the system's reason.
TEST_F(EmptyTrash, WithoutTheScriptRunnerATrashThatCantBeReadIsSaidInTheInterfaceLanguage) {
    ASSERT_EQ(m_trash.trashItem(m_tree.fileWithContent("home/old.txt", "old")), std::nullopt);
    platform::ToolPaths none;
    none.set("osascript", m_tree.path("missing/osascript"));
    Text::setTranslator([](std::string_view key, std::string_view,
                           std::optional<std::int64_t>) -> std::optional<std::string> {
        if (key == "Couldn't read the Trash: %@.") {
            return "Der Papierkorb konnte nicht gelesen werden: %@.";
        }
        return std::nullopt;
    });
    std::optional<std::string> failure;
    const std::string why =
        testing::withListingFailing("/Trash/files", testing::ListingStep::read, EIO,
                                    [&] { failure = SystemAccess::emptyTrash(none, m_trash, {}); });
    // Reset before a possible skip so no later test keeps this translator.
    Text::setTranslator({});
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    // The sentence comes from the translator, but the system's reason stays in English because
    // only the app's own text was translated.
    EXPECT_EQ(failure, "Der Papierkorb konnte nicht gelesen werden: Input/output error.");
    EXPECT_FALSE(std::filesystem::is_empty(m_trash.homeTrash() + "/files"));
}

// What an emptying without Finder left, said through this layer in the interface language:
// German from its catalog, the system's own reasons from the C library's German catalog.
class EmptyTrashInGerman : public ::testing::Test {
protected:
    // TearDown returns to English so later tests aren't affected.
    void SetUp() override { ASSERT_TRUE(Translations::install("de")); }
    void TearDown() override { Translations::install("en"); }

    // The item name with a bind mount of an outside folder at name/mountedAt, or a new file
    // system there; empty when mounting isn't allowed here (why says so).
    std::string trashedWithMount(const std::string& name, bool isOtherDisk) {
        // Builds an item holding own.txt, its trashinfo entry and an empty mnt folder, then mounts
        // there; the mount stays alive in m_mounts.
        const std::string item = m_tree.path("data/Trash/files/" + name);
        m_tree.fileWithContent("data/Trash/files/" + name + "/own.txt", "ours");
        m_tree.fileWithContent("data/Trash/info/" + name + ".trashinfo", "[Trash Info]\n");
        const std::string at = m_tree.folder("data/Trash/files/" + name + "/mnt");
        m_mounts.push_back(
            isOtherDisk ? std::make_unique<testing::ScopedBindMount>(
                              testing::ScopedBindMount::NewFileSystem{}, at)
                        : std::make_unique<testing::ScopedBindMount>(m_tree.folder("outside"), at));
        return m_mounts.back()->skipReason();
    }

    std::optional<std::string> empty() {
        platform::ToolPaths none;
        none.set("osascript", m_tree.path("missing/osascript"));
        return SystemAccess::emptyTrash(none, m_trash, {});
    }

    testing::FixtureTree m_tree;
    // data is only a path here, so each test creates it or its Trash itself.
    platform::Trash m_trash{m_tree.folder("home"), m_tree.path("data"), {}};
    std::vector<std::unique_ptr<testing::ScopedBindMount>> m_mounts;
};

TEST_F(EmptyTrashInGerman, AHomeTrashThatIsALinkIsNamedAndLeftAlone) {
    m_tree.fileWithContent("elsewhere/files/kept", "kept");
    m_tree.folder("elsewhere/info");
    m_tree.folder("data");
    // The home Trash becomes a link to a folder outside it.
    m_tree.symlink(m_tree.path("elsewhere"), "data/Trash");
    EXPECT_EQ(empty(), "\u201E" + m_trash.homeTrash() +
                           "\u201C konnte nicht geleert werden. Es ist ein symbolischer Link und "
                           "wurde daher nicht angetastet.");
    // Nothing behind the link is removed.
    EXPECT_TRUE(std::filesystem::exists(m_tree.path("elsewhere/files/kept")));
}

// A folder of this disk bound inside an item is told from another disk mounted there; with two
// items left the count says how many, and the first is named.
TEST_F(EmptyTrashInGerman, WhatIsMountedInsideAnItemIsNamedAsWhatItIs) {
    for (const bool isOtherDisk : {false, true}) {
        SCOPED_TRACE(isOtherDisk ? "another disk" : "a folder of this disk");
        // Mounts are dropped before data is deleted so the removal doesn't go into a mounted
        // folder.
        m_mounts.clear();
        std::filesystem::remove_all(m_tree.path("data"));
        if (const std::string why = trashedWithMount("item", isOtherDisk); !why.empty()) {
            GTEST_SKIP() << why;
        }
        EXPECT_EQ(empty(), std::string("\u201Eitem\u201C konnte nicht aus dem Papierkorb entfernt "
                                       "werden. ") +
                               (isOtherDisk ? "Unter \u201Emnt\u201C ist ein anderes Laufwerk "
                                              "eingehängt."
                                            : "Unter \u201Emnt\u201C ist ein anderer Ordner oder "
                                              "eine andere Datei eingehängt."));
        // The item's own file is removed, but its trashinfo entry stays because the item itself
        // remains.
        EXPECT_FALSE(std::filesystem::exists(m_tree.path("data/Trash/files/item/own.txt")));
        EXPECT_TRUE(std::filesystem::exists(m_tree.path("data/Trash/info/item.trashinfo")));
    }

    m_mounts.clear();
    std::filesystem::remove_all(m_tree.path("data"));
    ASSERT_EQ(trashedWithMount("a", false), "");
    ASSERT_EQ(trashedWithMount("b", false), "");
    const auto leftTwo = [](const char* first) {
        return std::string("2 Objekte konnten nicht aus dem Papierkorb entfernt werden. Das erste "
                           "ist \u201E") +
               first +
               "\u201C. Unter \u201Emnt\u201C ist ein anderer Ordner oder eine andere Datei "
               "eingehängt.";
    };
    // Which of the two items is met first isn't fixed, so either name may lead the message.
    const std::string said = empty().value_or("emptied");
    EXPECT_TRUE(said == leftTwo("a") || said == leftTwo("b")) << said;
}

// The system's reason comes in the interface language where the C library has it.
TEST_F(EmptyTrashInGerman, TheSystemsReasonIsInTheInterfaceLanguageToo) {
    // Without the C library's German catalog the reason can't be German, so the test skips.
    if (!platform::systemMessageCatalog("de")) {
        GTEST_SKIP() << "the C library's German messages are not installed (libc-l10n)";
    }
    m_tree.fileWithContent("data/Trash/files/a.txt", "a");
    m_tree.fileWithContent("data/Trash/info/a.txt.trashinfo", "[Trash Info]\n");
    std::optional<std::string> said;
    // Every unlinkat fails with EIO, so the first file can't be removed.
    const std::string why = testing::withCallFailing(__NR_unlinkat, EIO, [&] { said = empty(); });
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    EXPECT_EQ(said, "\u201Ea.txt\u201C konnte nicht aus dem Papierkorb entfernt werden. "
                    "Eingabe-/Ausgabefehler.");
}

TEST(FullDiskAccess, MissingDatabaseMeansNoSuchPermissionAndAnUnopenableOneMeansNone) {
    testing::FixtureTree tree;
    const std::string home = tree.folder("home");
    // With no database there is nothing to be refused, so access counts as granted.
    EXPECT_TRUE(SystemAccess::hasFullDiskAccess(home));

    const std::string database =
        tree.fileWithContent("home/Library/Application Support/com.apple.TCC/TCC.db", "db");
    EXPECT_TRUE(SystemAccess::hasFullDiskAccess(home));

    ::chmod(database.c_str(), 0);
    TARVIK_RUN_UNPRIVILEGED(unreadable,
                            std::string(SystemAccess::hasFullDiskAccess(home) ? "yes" : "no"));
    EXPECT_EQ(unreadable, "no");

    // Asked anew each time: access granted later is seen at once.
    ::chmod(database.c_str(), 0644);
    TARVIK_RUN_UNPRIVILEGED(readable,
                            std::string(SystemAccess::hasFullDiskAccess(home) ? "yes" : "no"));
    EXPECT_EQ(readable, "yes");
}

// Only a refusal to look at the database or to open it means no access; any other failure tells
// nothing of the permission, so the user isn't told it is missing.
TEST(FullDiskAccess, OnlyARefusalMeansNoAccess) {
    testing::FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.fileWithContent("home/Library/Application Support/com.apple.TCC/TCC.db", "db");
    struct Case {
        const char* step;
        long call;
        std::optional<unsigned> openFlags;
        int error;
        bool hasAccess;
    };
    // The open cases carry the flags the probe opens the database with; the look cases give none.
    constexpr unsigned kProbe = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    const std::vector<Case> cases = {
        {"open", __NR_openat, kProbe, EACCES, false},
        {"open", __NR_openat, kProbe, EPERM, false},
        {"open", __NR_openat, kProbe, ENOENT, true},
        {"open", __NR_openat, kProbe, EIO, true},
        {"open", __NR_openat, kProbe, ENOMEM, true},
        {"open", __NR_openat, kProbe, EINTR, true},
        {"look", __NR_newfstatat, std::nullopt, EACCES, false},
        {"look", __NR_newfstatat, std::nullopt, EIO, true},
        {"look", __NR_newfstatat, std::nullopt, ELOOP, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.step) + " fails with " + std::strerror(test.error));
        // Starts opposite to the expected answer, so a probe that never ran can't pass.
        bool hasAccess = !test.hasAccess;
        const std::string why = testing::withCallFailing(
            test.call, test.error, [&] { hasAccess = SystemAccess::hasFullDiskAccess(home); },
            test.openFlags);
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        EXPECT_EQ(hasAccess, test.hasAccess);
    }
}

// A process out of descriptors is no sign of a missing permission: the check waits for one and
// then answers what the open tells, granted or refused.
TEST(FullDiskAccess, IsNotDeniedForWantOfADescriptor) {
    testing::FixtureTree tree;
    const std::string home = tree.folder("home");
    const std::string database =
        tree.fileWithContent("home/Library/Application Support/com.apple.TCC/TCC.db", "db");
    const auto probeShortOfDescriptors = [&] {
        // The wait counter is read before and after; an unchanged count means the probe never ran
        // short and the case proves nothing.
        const std::int64_t waits = platform::DescriptorBudget::descriptorWaits();
        bool hasAccess = false;
        const bool ran = testing::succeedsOnceDescriptorsComeBack([&] {
            hasAccess = SystemAccess::hasFullDiskAccess(home);
            return true;
        });
        if (!ran) {
            return std::string("the limit couldn't be lowered");
        }
        if (platform::DescriptorBudget::descriptorWaits() == waits) {
            return std::string("no wait");
        }
        return std::string(hasAccess ? "yes" : "no");
    };
    // Both a readable and an unreadable database must give their true answer after waiting.
    for (const mode_t mode : {mode_t{0644}, mode_t{0}}) {
        SCOPED_TRACE(mode == 0 ? "unreadable" : "readable");
        ::chmod(database.c_str(), mode);
        TARVIK_RUN_UNPRIVILEGED(answer, probeShortOfDescriptors());
        EXPECT_EQ(answer, mode == 0 ? "no" : "yes");
    }
}

class Reveal : public ::testing::Test {
protected:
    testing::FixtureTree m_tree;
    testing::FakeTool m_gdbus{m_tree.path("bin"), "gdbus"};
    testing::FakeTool m_open{m_tree.path("bin"), "xdg-open"};
    platform::ToolPaths m_tools;

    void SetUp() override {
        m_tools.set("gdbus", m_gdbus.path());
        m_tools.set("xdg-open", m_open.path());
    }

    // Arguments for the file manager's ShowItems call: an array with one URI and an empty startup
    // id last.
    static std::vector<std::string> showItems(const std::string& uri) {
        return {"call",
                "--session",
                "--dest",
                "org.freedesktop.FileManager1",
                "--object-path",
                "/org/freedesktop/FileManager1",
                "--method",
                "org.freedesktop.FileManager1.ShowItems",
                "['" + uri + "']",
                ""};
    }
};

TEST_F(Reveal, ShowsTheItemThroughTheFileManagerWithAnEncodedUri) {
    const std::string item = m_tree.fileWithContent("a b/it's 100%é\\.txt", "x");
    SystemAccess::reveal(item, m_tools, {});
    ASSERT_EQ(m_gdbus.calls().size(), 1U);
    // Space, apostrophe, percent sign, é and backslash are percent-encoded byte by byte; letters,
    // digits, dot and slash stay as they are.
    const std::string encodedRoot = "file://" + m_tree.root(); // fixture roots need no escaping
    EXPECT_EQ(m_gdbus.calls()[0], showItems(encodedRoot + "/a%20b/it%27s%20100%25%C3%A9%5C.txt"));
    EXPECT_TRUE(m_open.calls().empty());
}

TEST_F(Reveal, OpensTheParentFolderWhenTheFileManagerFails) {
    const std::string item = m_tree.fileWithContent("folder/item", "x");
    // The file manager fails, so the parent folder is opened instead.
    m_gdbus.respond({"", "Error: no such name", 1});
    SystemAccess::reveal(item, m_tools, {});
    EXPECT_EQ(m_gdbus.calls().size(), 1U);
    ASSERT_EQ(m_open.calls().size(), 1U);
    EXPECT_EQ(m_open.calls()[0], (std::vector<std::string>{"file://" + m_tree.path("folder")}));
}

TEST_F(Reveal, GoneItemOpensItsParentAndAGoneParentNothing) {
    m_tree.folder("folder");
    // A missing item skips the file manager and opens its parent.
    SystemAccess::reveal(m_tree.path("folder/gone"), m_tools, {});
    EXPECT_TRUE(m_gdbus.calls().empty());
    ASSERT_EQ(m_open.calls().size(), 1U);
    EXPECT_EQ(m_open.calls()[0], (std::vector<std::string>{"file://" + m_tree.path("folder")}));

    SystemAccess::reveal(m_tree.path("gone/gone"), m_tools, {});
    EXPECT_TRUE(m_gdbus.calls().empty());
    // A missing parent opens nothing, so the count stays at one.
    EXPECT_EQ(m_open.calls().size(), 1U);
}

TEST_F(Reveal, DanglingLinkIsShownAsItself) {
    const std::string link = m_tree.symlink("/nonexistent", "dangling");
    SystemAccess::reveal(link, m_tools, {});
    ASSERT_EQ(m_gdbus.calls().size(), 1U);
    // The link is shown itself, not what it points to.
    EXPECT_EQ(m_gdbus.calls()[0], showItems("file://" + link));
}

TEST_F(Reveal, AStopEndsAFileManagerThatDoesNotAnswerAndTriesNothingFurther) {
    const std::string item = m_tree.fileWithContent("folder/item", "x");
    // The fake answers only after a long delay, far beyond how long the test waits.
    m_gdbus.respond({"", "", 0, 600});
    std::stop_source stop;
    std::jthread revealing([&] { SystemAccess::reveal(item, m_tools, stop.get_token()); });
    // Waits up to 3000 × 10 ms, 30 seconds, for the call to begin.
    for (int check = 0; check < 3000 && m_gdbus.calls().empty(); ++check) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(m_gdbus.calls().size(), 1U);

    stop.request_stop();
    revealing.join();
    // Without the stop the call ends at the time-out and the parent folder opens.
    EXPECT_TRUE(m_open.calls().empty());
}

TEST(DiskSpace, MeasuresTheHomeDisk) {
    const auto space = DiskSpace::current();
    ASSERT_TRUE(space.has_value());
    EXPECT_GT(space->total, 0);
    EXPECT_GE(space->available, 0);
    EXPECT_LE(space->available, space->total);
    // A path that doesn't exist gives no measurement.
    EXPECT_EQ(DiskSpace::of("/nonexistent/folder"), std::nullopt);
}

} // namespace
} // namespace tarvik::model
