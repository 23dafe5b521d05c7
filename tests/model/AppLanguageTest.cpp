/*
 * Tests AppLanguage: the fixed list of offered languages, reading and writing the stored choice in
 * user defaults, the LaunchChoice snapshot, relaunching the program, and choosing the interface
 * language. Relaunch tests start real child processes, some of them shell scripts written into a
 * FixtureTree that record what the child received. Each test that expects a child reaps it with
 * wait(), so no child outlives its test.
 */
#include "model/AppLanguage.h"

#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvik::model {
namespace {

using platform::MemoryUserDefaults;
using platform::StringList;
using platform::UserDefaults;

// Checks a few fixed positions and names, then that the codes are distinct: the set reaches 17
// only if no code repeats.
TEST(AppLanguage, OffersSeventeenLanguagesInTheirOwnNames) {
    ASSERT_EQ(AppLanguage::all.size(), 17u);
    EXPECT_EQ(AppLanguage::all.front().code, "en");
    EXPECT_EQ(AppLanguage::all[8].code, "pt-BR");
    EXPECT_EQ(AppLanguage::all[8].name, "Portugu\u00EAs (Brasil)");
    EXPECT_EQ(AppLanguage::all[10].name, "Ti\u1EBFng Vi\u1EC7t");
    EXPECT_EQ(AppLanguage::all.back().code, "zh-Hant");
    EXPECT_EQ(AppLanguage::all.back().name, "\u7E41\u9AD4\u4E2D\u6587");
    std::set<std::string_view> codes;
    for (const auto& language : AppLanguage::all) {
        codes.insert(language.code);
    }
    EXPECT_EQ(codes.size(), 17u);
}

// Only a string list with at least one entry counts, and its first entry is the choice. A plain
// string, a number, bytes or an empty list all read as no choice.
TEST(AppLanguage, OnlyANonEmptyListOfTextsIsAChoice) {
    const std::vector<std::pair<std::optional<UserDefaults::Value>, std::optional<std::string>>>
        cases = {
            {std::nullopt, std::nullopt},
            {StringList{"de"}, "de"},
            {StringList{"fr", "de"}, "fr"},
            {StringList{}, std::nullopt},
            {std::string("de"), std::nullopt},
            {std::int64_t{1}, std::nullopt},
            {platform::Bytes{'d', 'e'}, std::nullopt},
        };
    for (const auto& [stored, expected] : cases) {
        // A fresh store per case, so a value from an earlier case can't decide a later one.
        MemoryUserDefaults defaults;
        if (stored) {
            defaults.setValue(AppLanguage::kStoredKey, *stored);
        }
        EXPECT_EQ(AppLanguage::chosen(defaults), expected) << expected.value_or("none");
    }
}

// LaunchChoice copies the stored choice when it is constructed and does not follow later writes.
// Comparing it with chosen() therefore tells whether a restart is pending.
TEST(AppLanguage, TheLaunchChoiceStaysWhileTheStoredChoiceChanges) {
    MemoryUserDefaults defaults;
    const AppLanguage::LaunchChoice launch(defaults);
    EXPECT_EQ(launch.value(), std::nullopt);

    ASSERT_TRUE(AppLanguage::choose(defaults, "de"));
    EXPECT_EQ(defaults.stringList(AppLanguage::kStoredKey), StringList{"de"});
    EXPECT_NE(AppLanguage::chosen(defaults), launch.value()); // a restart is pending

    // Back to the system's language before restarting: no key is left, and nothing is pending.
    ASSERT_TRUE(AppLanguage::choose(defaults, std::nullopt));
    EXPECT_FALSE(defaults.value(AppLanguage::kStoredKey));
    EXPECT_EQ(AppLanguage::chosen(defaults), launch.value());

    ASSERT_TRUE(AppLanguage::choose(defaults, "fr"));
    // Taken after "fr" is stored, so writing "ja" afterwards leaves it at "fr". Storing "fr" again
    // makes the two agree, meaning nothing is pending.
    const AppLanguage::LaunchChoice french(defaults);
    ASSERT_TRUE(AppLanguage::choose(defaults, "ja"));
    EXPECT_EQ(french.value(), "fr");
    ASSERT_TRUE(AppLanguage::choose(defaults, "fr"));
    EXPECT_EQ(AppLanguage::chosen(defaults), french.value());
}

// The missing absolute path and the relative path each fail and call the failure callback. The
// third call has no failure callback, so only two failures are counted, and the quit callback
// never runs.
TEST(AppLanguage, WhenTheNewInstanceCantStartTheApplicationKeepsRunning) {
    int quits = 0;
    int failures = 0;
    AppLanguage::relaunch(
        "/nonexistent/tarvik", [&] { ++quits; }, [&] { ++failures; });
    AppLanguage::relaunch(
        "relative/tarvik", [&] { ++quits; }, [&] { ++failures; });
    AppLanguage::relaunch(
        "/nonexistent/tarvik", [&] { ++quits; }, nullptr);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(failures, 2);
}

TEST(AppLanguage, AfterStartingTheNewInstanceTheApplicationQuitsThroughTheGivenPath) {
    int quits = 0;
    int failures = 0;
    // /bin/true starts, so quit runs exactly once. The wait below reaps that child and shows it
    // exited with 0.
    AppLanguage::relaunch(
        "/bin/true", [&] { ++quits; }, [&] { ++failures; });
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(failures, 0);
    int status = 0;
    ASSERT_GT(::wait(&status), 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(AppLanguage, TheNewInstanceInheritsOnlyTheStandardStreams) {
    testing::FixtureTree tree;
    const std::string listing = tree.path("descriptors");
    const std::string program =
        tree.fileWithContent("tarvik", "#!/bin/sh\nexec ls /proc/self/fd > '" + listing + "'\n");
    ::chmod(program.c_str(), 0755);
    const int leaky = ::open("/dev/null", O_RDONLY); // opened without close-on-exec
    int quits = 0;

    AppLanguage::relaunch(
        program, [&] { ++quits; }, nullptr);

    ::close(leaky);
    ASSERT_EQ(quits, 1);
    int status = 0;
    ASSERT_GT(::wait(&status), 0);
    // ls's own listing descriptor is the 3; the redirection reuses 1.
    EXPECT_EQ(testing::contentOf(listing), "0\n1\n2\n3\n");
}

// So that it waits for this one to quit before it reads the settings.
TEST(AppLanguage, TheNewInstanceIsToldWhichProcessItReplaces) {
    testing::FixtureTree tree;
    const std::string listing = tree.path("arguments");
    const std::string program =
        tree.fileWithContent("tarvik", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + listing + "'\n");
    ::chmod(program.c_str(), 0755);

    // Both callbacks are null. The script prints each argument on its own line, so a single line
    // proves exactly one argument was passed.
    AppLanguage::relaunch(program, nullptr, nullptr);

    int status = 0;
    ASSERT_GT(::wait(&status), 0);
    EXPECT_EQ(testing::contentOf(listing), "--replaces=" + std::to_string(::getpid()) + "\n");
}

// Compares inode numbers with /proc/self/exe rather than path text, then requires the returned
// path to be absolute.
TEST(AppLanguage, OwnExecutableIsThisProgram) {
    const auto path = AppLanguage::ownExecutable();
    ASSERT_TRUE(path);
    struct stat self {};
    struct stat found {};
    ASSERT_EQ(::stat("/proc/self/exe", &self), 0);
    ASSERT_EQ(::stat(path->c_str(), &found), 0);
    EXPECT_EQ(found.st_ino, self.st_ino);
    EXPECT_EQ(path->front(), '/');
}

TEST(AppLanguage, TheInterfaceShowsTheLaunchChoiceElseThePreferredOfferedLanguage) {
    struct Case {
        std::optional<std::string> launch;
        std::vector<std::string> preferred;
        std::string_view expected;
    };
    // An offered launch choice wins, and "fr-CA" falls back to "fr". The unknown "xx" falls
    // through to the preferred list, whose locale names match by language. "pt_PT" maps to pt-BR,
    // and the region picks between the two Chinese scripts. The first offered preferred language
    // wins ("sv_SE" is skipped for "nl"), and "en" is the last resort.
    const std::vector<Case> cases = {
        {"de", {"fr_FR.UTF-8"}, "de"},        {"fr-CA", {}, "fr"},
        {"xx", {"it_IT.UTF-8"}, "it"},        {std::nullopt, {"fr_FR.UTF-8"}, "fr"},
        {std::nullopt, {"pt_PT"}, "pt-BR"},   {std::nullopt, {"zh_TW.UTF-8"}, "zh-Hant"},
        {std::nullopt, {"zh_CN"}, "zh-Hans"}, {std::nullopt, {"sv_SE", "nl"}, "nl"},
        {std::nullopt, {"sv_SE"}, "en"},      {std::nullopt, {}, "en"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(AppLanguage::interfaceLanguage(test.launch, test.preferred), test.expected)
            << test.launch.value_or("none");
    }
}

} // namespace
} // namespace tarvik::model
