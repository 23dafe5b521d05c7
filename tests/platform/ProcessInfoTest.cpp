/*
 * Tests ProcessInfo against lines it parses and real child processes. Start times are read from
 * field 22 of a stat line, and identities pair a process number with that time so signals reach
 * only the same process. Descendants come back with deeper ones first. The exit notifier must
 * signal an ended child without reaping it. Children come from posix_spawn and are killed and
 * reaped before each test ends.
 */
#include "platform/ProcessInfo.h"

#include "support/ChildProcesses.h"
#include "support/FixtureTree.h"
#include "support/HangGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvik::platform {
namespace {

using testing::isRunning;
using testing::waitForPidFile;

// A stat line whose field 22 is startTime, with a command name that may hold anything.
std::string statLine(const std::string& name, const std::string& startTime) {
    // Fields follow the stat layout: number, "(name)", state, then fields 4 to 21 each holding its
    // own number. startTime is therefore field 22, followed by two more fields.
    std::string line = "4242 (" + name + ") S";
    for (int field = 4; field < 22; ++field) {
        line += " " + std::to_string(field);
    }
    return line + " " + startTime + " 9999 8888\n";
}

struct StartTimeCase {
    std::string name;
    std::string line;
    std::optional<std::uint64_t> expected;
    friend void PrintTo(const StartTimeCase& c, std::ostream* out) { *out << c.name; }
};

class StartTime : public ::testing::TestWithParam<StartTimeCase> {};

TEST_P(StartTime, IsFieldTwentyTwoCountedAfterTheLastParenthesis) {
    EXPECT_EQ(ProcessInfo::parseStartTime(GetParam().line), GetParam().expected);
}

// "a) (b c) S 1 2" puts a false ") S" inside the name. Counting from the first ')' would take the
// wrong field, so only the last ')' gives 77. A negative value, stray letters, a missing
// parenthesis or fewer than 22 fields give nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, StartTime,
    ::testing::Values(StartTimeCase{"plain", statLine("sleep", "123456"), 123456},
                      StartTimeCase{"nameWithParentheses", statLine("a) (b c) S 1 2", "77"), 77},
                      StartTimeCase{"emptyName", statLine("", "5"), 5},
                      StartTimeCase{"negative", statLine("x", "-1"), std::nullopt},
                      StartTimeCase{"notANumber", statLine("x", "12ab"), std::nullopt},
                      StartTimeCase{"noParenthesis", "4242 sleep S 1 2 3", std::nullopt},
                      StartTimeCase{"tooFewFields", "4242 (sleep) S 1 2 3", std::nullopt},
                      StartTimeCase{"empty", "", std::nullopt}),
    [](const auto& testInfo) { return testInfo.param.name; });

// argv points into the strings of command, which outlive the call. posix_spawn does no PATH
// search, so callers pass absolute paths. A failure counts against the test and gives -1.
pid_t spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& part : command) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "can't start " << command[0];
        return -1;
    }
    return pid;
}

TEST(ProcessInfo, IdentifiesThisProcessTheSameWayTwice) {
    // The start time read for this process is non-zero, and a second read gives an equal identity.
    // Process number 0 gives none.
    const auto first = ProcessInfo::identify(::getpid());
    ASSERT_TRUE(first.has_value());
    EXPECT_GT(first->startTime, 0U);
    EXPECT_EQ(ProcessInfo::identify(::getpid()), first);
    EXPECT_FALSE(ProcessInfo::identify(0).has_value());
}

TEST(ProcessInfo, SignalsOnlyAProcessWithTheRecordedStartTime) {
    const pid_t pid = spawn({"/bin/sleep", "30"});
    ASSERT_GT(pid, 0);
    const auto identity = ProcessInfo::identify(pid);
    ASSERT_TRUE(identity.has_value());

    // The same number with another start time is another process: left alone. Had it been
    // signalled, the process would have ended by that SIGTERM, not by the SIGKILL after it.
    const ProcessInfo::Identity recycled{pid, identity->startTime + 1};
    EXPECT_FALSE(ProcessInfo::signalIfSame(recycled, SIGTERM));

    // Only the matching identity is signalled. The status below shows SIGKILL, not the earlier
    // SIGTERM, ended it.
    EXPECT_TRUE(ProcessInfo::signalIfSame(*identity, SIGKILL));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL) << "the recycled number was signalled";

    // Reaped: nothing left to signal.
    EXPECT_FALSE(ProcessInfo::signalIfSame(*identity, SIGKILL));
}

// The script forms outer → inner (sh -c) → leaf sleep, plus outer → sleeper. Each background job
// writes its number to a file in the pids folder.
TEST(ProcessInfo, ListsDescendantsEachAfterItsOwnDescendants) {
    testing::FixtureTree tree;
    const std::string folder = tree.folder("pids");
    // outer starts inner in the background, inner starts a sleep; outer then sleeps itself.
    const std::string script = tree.fileWithContent(
        "tree.sh", "#!/bin/sh\n"
                   "d=" +
                       folder +
                       "\n"
                       "sh -c 'sleep 30 & echo $! > \"$1/leaf\"; wait' inner \"$d\" &\n"
                       "echo $! > \"$d/inner\"\n"
                       "sleep 30 &\n"
                       "echo $! > \"$d/sleeper\"\n"
                       "wait\n");
    ::chmod(script.c_str(), 0755);
    const pid_t outer = spawn({script});
    ASSERT_GT(outer, 0);
    const auto inner = waitForPidFile(folder + "/inner");
    const auto leaf = waitForPidFile(folder + "/leaf");
    const auto sleeper = waitForPidFile(folder + "/sleeper");
    ASSERT_TRUE(inner && leaf && sleeper);

    const std::vector<pid_t> found = ProcessInfo::descendants(outer);
    const auto position = [&](pid_t pid) {
        return std::find(found.begin(), found.end(), pid) - found.begin();
    };
    // Three descendants: inner, leaf and sleeper, with outer itself left out.
    EXPECT_EQ(found.size(), 3U);
    EXPECT_LT(position(*leaf), position(*inner));
    // sleeper need only be present; its place among the others isn't fixed.
    EXPECT_LT(position(*sleeper), static_cast<long>(found.size()));
    EXPECT_EQ(std::count(found.begin(), found.end(), outer), 0);

    const std::vector<pid_t> direct = ProcessInfo::children(outer);
    // inner and sleeper are outer's direct children. Passing 1 as the second argument gives one
    // entry.
    EXPECT_EQ(direct.size(), 2U);
    EXPECT_EQ(ProcessInfo::children(outer, 1).size(), 1U);

    // Only outer is this process's child, so only outer is reaped here.
    for (const pid_t pid : {*leaf, *inner, *sleeper, outer}) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(outer, &status, 0);
}

TEST(ProcessInfo, ExitNotifierBecomesReadableWhenTheChildEnds) {
    const pid_t pid = spawn({"/bin/sleep", "0.2"});
    ASSERT_GT(pid, 0);
    const int fd = ProcessInfo::openExitNotifier(pid);
    // Without a notifier, the child is reaped before skipping, so it is not left behind.
    if (fd < 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        GTEST_SKIP() << "this kernel offers no pidfd";
    }
    pollfd entry{fd, POLLIN, 0};
    // kHangGuardMs bounds the wait, so a notifier that never turns readable fails instead of
    // hanging.
    EXPECT_EQ(::poll(&entry, 1, testing::kHangGuardMs), 1);
    EXPECT_TRUE(isRunning(pid) == false);
    int status = 0;
    // The child is still there to reap, showing that polling the notifier did not reap it.
    EXPECT_EQ(::waitpid(pid, &status, 0), pid) << "the notifier must not reap the child";
    ::close(fd);
}

} // namespace
} // namespace tarvik::platform
