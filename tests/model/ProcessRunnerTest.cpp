#include "model/ProcessRunner.h"

#include "platform/Home.h"
#include "platform/Spawn.h"
#include "platform/ThreadBudget.h"
#include "support/ChildProcesses.h"
#include "support/DescriptorPressure.h"
#include "support/FakeTool.h"
#include "support/FixtureTree.h"
#include "support/HangGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvik::model {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::isRunning;
using testing::waitForPidFile;

// Variables the runner must keep from its tools, set before the first run builds the
// environment (each test process runs one test).
[[maybe_unused]] const bool kEnvironmentPrepared = [] {
    ::setenv("GIT_DIR", "/nowhere", 1);
    ::setenv("LD_TARVIK_PROBE", "1", 1);
    ::setenv("DYLD_TARVIK_PROBE", "1", 1);
    ::setenv("BUILDX_TARVIK_PROBE", "1", 1);
    ::setenv("TARVIK_KEPT", "yes", 1);
    ::setenv("PATH", "/somewhere/else", 1);
    return true;
}();

std::string script(testing::FixtureTree& tree, const std::string& name, const std::string& body) {
    const std::string path = tree.fileWithContent(name, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

ProcessRunner::Output runOutput(const std::string& path, std::vector<std::string> arguments = {},
                                std::chrono::milliseconds timeout = 30s,
                                const std::map<std::string, std::string>& extra = {},
                                std::stop_token stop = {}) {
    auto result = ProcessRunner::run(path, arguments, timeout, extra, std::move(stop));
    if (const auto* failure = std::get_if<ProcessRunner::Failure>(&result)) {
        ADD_FAILURE() << "launch failed: " << failure->reason;
        return {};
    }
    return std::get<ProcessRunner::Output>(result);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (isRunning(pid)) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::size_t entriesIn(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(ProcessRunner, CollectsStatusAndBothStreamsWithArgumentsUnchanged) {
    testing::FixtureTree tree;
    testing::FakeTool tool(tree.path("bin"), "tool");
    tool.respond({"out \xC3\xA9\n", "err\xFF\n", 3});
    const std::vector<std::string> arguments = {"a b", "'quoted'", "$HOME", ";", "", "--"};

    const auto output = runOutput(tool.path(), arguments);

    EXPECT_EQ(output.status, 3);
    EXPECT_EQ(output.output, "out \xC3\xA9\n");
    EXPECT_EQ(output.errorOutput, "err\xEF\xBF\xBD\n");
    EXPECT_FALSE(output.timedOut);
    ASSERT_EQ(tool.calls().size(), 1U);
    EXPECT_EQ(tool.calls()[0], arguments);
}

// The descriptors of a start are waited for, none held meanwhile: a tool started while the
// process is out of them runs once some come back, and is not reported as failed to start. With
// five left, its pipes are had but not the start's own report pipe.
TEST(ProcessRunner, AToolStartedWhileTheProcessHasNoDescriptorsWaitsForThemAndRuns) {
    testing::FixtureTree tree;
    const std::string tool = script(tree, "tool", "echo ran\n");
    // One start with descriptors to spare first: the thread that starts tools begins with it, and
    // the undefined-behaviour checker needs a descriptor the first time it meets a type.
    ASSERT_TRUE(
        std::holds_alternative<ProcessRunner::Output>(ProcessRunner::run(tool, {}, 60s, {}, {})));
    for (const int leftFree : {0, 5}) {
        std::string seen;
        EXPECT_TRUE(testing::succeedsOnceDescriptorsComeBack(
            [&] {
                const auto result = ProcessRunner::run(tool, {}, 60s, {}, {});
                if (const auto* failure = std::get_if<ProcessRunner::Failure>(&result)) {
                    seen = "failed to start: " + failure->reason;
                    return false;
                }
                seen = std::get<ProcessRunner::Output>(result).output;
                return seen == "ran\n";
            },
            leftFree))
            << leftFree << " left free: " << seen;
    }
}

TEST(ProcessRunner, StandardInputIsAtEndOfFile) {
    testing::FixtureTree tree;
    const auto output = runOutput(script(tree, "reader", "cat; echo done\n"));
    // A cat that waited for input would have been stopped by the time-out.
    EXPECT_FALSE(output.timedOut);
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.output, "done\n");
}

TEST(ProcessRunner, ReportsTheSignalThatEndedTheTool) {
    testing::FixtureTree tree;
    const auto output = runOutput(script(tree, "self-kill", "kill -KILL $$\n"));
    EXPECT_EQ(output.status, SIGKILL);
    EXPECT_TRUE(output.signalled);
    EXPECT_FALSE(output.timedOut);
}

TEST(ProcessRunner, KeepsExactlyTheLimitAndReplacesACharacterCutThere) {
    testing::FixtureTree tree;
    // "é" straddles the limit; 100 MB in all, then a little on standard error.
    const std::string path = script(tree, "flood",
                                    "head -c " + std::to_string(ProcessRunner::kOutputLimit - 1) +
                                        " /dev/zero | tr '\\000' a\n"
                                        "printf '\\303\\251'\n"
                                        "head -c 32891136 /dev/zero\n"
                                        "printf 'small' >&2\n");

    const auto output = runOutput(path);

    ASSERT_EQ(output.output.size(), ProcessRunner::kOutputLimit - 1 + 3);
    EXPECT_EQ(output.output.substr(ProcessRunner::kOutputLimit - 1), "\xEF\xBF\xBD");
    EXPECT_EQ(output.output.find_first_not_of('a'), ProcessRunner::kOutputLimit - 1);
    EXPECT_EQ(output.errorOutput, "small");
    EXPECT_EQ(output.status, 0);
}

TEST(ProcessRunner, TimeOutStopsTheToolAndItsDescendants) {
    testing::FixtureTree tree;
    const std::string pidFile = tree.path("child.pid");
    const std::string path = script(tree, "slow",
                                    "echo started\n"
                                    "sleep 30 &\n"
                                    "echo $! > '" +
                                        pidFile +
                                        "'\n"
                                        "wait\n");
    const auto start = Clock::now();

    const auto output = runOutput(path, {}, 300ms);

    EXPECT_TRUE(output.timedOut);
    EXPECT_EQ(output.status, SIGTERM);
    EXPECT_EQ(output.output, "started\n");
    // Bounds against hanging only, well under the child's thirty seconds: a busy machine meets
    // them.
    EXPECT_LT(secondsSince(start), 15);
    const auto child = waitForPidFile(pidFile);
    ASSERT_TRUE(child.has_value());
    EXPECT_TRUE(endsWithin(*child, 15s)) << "the background child still runs";
    EXPECT_EQ(output.errorMessage(), "The tool didn't answer in time.");
}

TEST(ProcessRunner, TimeOutOfZeroStopsAToolThatStillRuns) {
    testing::FixtureTree tree;
    testing::FakeTool tool(tree.path("bin"), "tool");
    tool.respond({"never", "", 0, 30});
    const auto start = Clock::now();

    const auto output = runOutput(tool.path(), {}, 0ms);

    EXPECT_TRUE(output.timedOut);
    EXPECT_EQ(output.output, "");
    EXPECT_LT(secondsSince(start), 15) << "waited for the tool's thirty seconds";
}

TEST(ProcessRunner, ToolThatIgnoresTerminationIsKilledFiveSecondsLater) {
    testing::FixtureTree tree;
    testing::FakeTool tool(tree.path("bin"), "stubborn");
    tool.respond({"", "", 0, 60, true});
    const auto start = Clock::now();

    const auto output = runOutput(tool.path(), {}, 200ms);

    const double elapsed = secondsSince(start);
    EXPECT_TRUE(output.timedOut);
    EXPECT_EQ(output.status, SIGKILL);
    // The reaper's delay is a least time; the upper bound only guards against the tool's minute.
    EXPECT_GE(elapsed, 5.0);
    EXPECT_LT(elapsed, 30.0);
}

TEST(ProcessRunner, StopEndsToolAndDescendantsWithoutDrainWait) {
    testing::FixtureTree tree;
    const std::string childFile = tree.path("child.pid");
    const std::string grandchildFile = tree.path("grandchild.pid");
    const std::string writerFile = tree.path("writer.pid");
    const std::string readyFile = tree.path("ready");
    // A child with a child of its own, and a detached writer (not a descendant any more) that
    // keeps standard output open. Once the tool has been reaped it writes 16 MiB and "END", and
    // closes the output: a runner that drained until the streams closed would read it all,
    // while one that stops reading at once can't: it makes at most a hundred reads of 64 KiB.
    const std::string path =
        script(tree, "busy",
               "sh -c 'sleep 30 & echo $! > \"$1\"; wait' child '" + grandchildFile +
                   "' &\n"
                   "echo $! > '" +
                   childFile +
                   "'\n"
                   "(sh -c 'while kill -0 \"$1\" 2>/dev/null; do sleep 0.01; done\n"
                   "        head -c 16777216 /dev/zero; echo END' writer $$ &\n"
                   " echo $! > '" +
                   writerFile +
                   "')\n"
                   "echo 1 > '" +
                   readyFile +
                   "'\n"
                   "sleep 30\n");
    std::stop_source source;
    std::jthread stopper([&] {
        // Stopped once every process is there and the writer has left the tool's tree.
        if (!waitForPidFile(grandchildFile) || !waitForPidFile(readyFile)) {
            ADD_FAILURE() << "the tool didn't start its processes";
        }
        source.request_stop();
    });

    const auto output = runOutput(path, {}, 30s, {}, source.get_token());

    EXPECT_FALSE(output.timedOut);
    EXPECT_EQ(output.status, SIGTERM);
    EXPECT_EQ(output.output.find("END"), std::string::npos)
        << "read on after the stop until the streams closed";
    const auto child = waitForPidFile(childFile);
    const auto grandchild = waitForPidFile(grandchildFile);
    ASSERT_TRUE(child && grandchild);
    // Bounds against hanging only, under the processes' own thirty seconds.
    EXPECT_TRUE(endsWithin(*child, 15s));
    EXPECT_TRUE(endsWithin(*grandchild, 15s));
    if (const auto writer = waitForPidFile(writerFile)) {
        ::kill(*writer, SIGKILL);
    }
}

// Ends once pid has ended; false only when it still runs after the hang guard's minutes.
bool endsInTheEnd(pid_t pid) {
    return endsWithin(pid, testing::kHangGuard);
}

// A process the tool started that left the tool's tree (its parent ended, so it now belongs to
// init) is still in the tool's process group: a stop ends it too.
TEST(ProcessRunner, StopEndsWhatTheToolStartedEvenWhenItLeftTheTree) {
    testing::FixtureTree tree;
    const std::string orphanFile = tree.path("orphan.pid");
    const std::string readyFile = tree.path("ready");
    const std::string path = script(tree, "leaves-orphan",
                                    "(sleep 300 & echo $! > '" + orphanFile + "')\n" +
                                        "echo 1 > '" + readyFile + "'\nsleep 300\n");
    std::stop_source source;
    std::jthread stopper([&] {
        if (!waitForPidFile(orphanFile) || !waitForPidFile(readyFile)) {
            ADD_FAILURE() << "the tool didn't start its processes";
        }
        source.request_stop();
    });

    const auto output = runOutput(path, {}, 300s, {}, source.get_token());

    EXPECT_TRUE(output.signalled);
    const auto orphan = waitForPidFile(orphanFile);
    ASSERT_TRUE(orphan.has_value());
    EXPECT_TRUE(endsInTheEnd(*orphan)) << "the tool's orphaned child still runs";
    ::kill(*orphan, SIGKILL);
}

// SIGKILL gives the process no chance to stop its tools: the guard ends every group it was
// told of once the process is gone, so what a tool started doesn't run on under init.
TEST(ProcessRunner, AToolsChildrenEndWhenTheProcessThatRanItIsKilled) {
    testing::FixtureTree tree;
    const std::string childFile = tree.path("child.pid");
    const std::string path =
        script(tree, "waits-for-child", "sleep 300 &\necho $! > '" + childFile + "'\nwait\n");
    // The process that runs the tool: forked before this one has any thread of its own.
    const pid_t runner = ::fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        ProcessRunner::run(path, {}, 300s, {}, {});
        ::_exit(0);
    }
    const auto child = waitForPidFile(childFile);
    ASSERT_TRUE(child.has_value()) << "the tool didn't start its child";

    ASSERT_EQ(::kill(runner, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(runner, &status, 0), runner);

    EXPECT_TRUE(endsInTheEnd(*child)) << "the tool's child (" << *child << ") outlived its runner";
    ::kill(*child, SIGKILL);
}

// The guard keeps nothing open but its socket (and /dev/null as output): a tool's pipe held by
// the guard would never read as closed.
TEST(ProcessRunner, TheGuardHoldsOnlyItsOwnDescriptors) {
    const int leaky = ::open("/dev/null", O_RDONLY);
    const pid_t guard = platform::guardProcess();
    ::close(leaky);
    ASSERT_GT(guard, 0);
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(guard) + "/fd")) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0", "1", "2"}));
}

// When the thread that starts tools couldn't be made once, the next start makes it: a tool
// started from a thread that then ends runs on (the kernel's death signal follows the thread
// that started the child).
TEST(ProcessRunner, AfterTheStartingThreadFailedOnceTheNextStartMakesIt) {
    platform::ThreadBudget::refuseThreadStarts(true);
    const bool ranWithoutThread = std::holds_alternative<ProcessRunner::Output>(
        ProcessRunner::run("/bin/true", {}, 60s, {}, {}));
    platform::ThreadBudget::refuseThreadStarts(false);
    ASSERT_TRUE(ranWithoutThread);

    int toCat[2] = {-1, -1};
    int fromCat[2] = {-1, -1};
    ASSERT_EQ(::pipe2(toCat, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromCat, O_CLOEXEC), 0);
    platform::Spawned spawned;
    pid_t thread = 0;
    std::thread([&] {
        thread = static_cast<pid_t>(::gettid());
        platform::SpawnRequest request;
        request.executable = "/bin/cat";
        request.arguments = {"cat"};
        request.input = toCat[0];
        request.output = fromCat[1];
        spawned = platform::spawnProcess(request);
    }).join();
    ::close(toCat[0]);
    ::close(fromCat[1]);
    ASSERT_EQ(spawned.error, 0);
    // Once the thread is gone from the process, a death signal tied to it has been sent.
    while (::access(("/proc/self/task/" + std::to_string(thread)).c_str(), F_OK) == 0) {
        std::this_thread::yield();
    }
    ASSERT_EQ(::write(toCat[1], "x", 1), 1);
    char answer = 0;
    EXPECT_EQ(::read(fromCat[0], &answer, 1), 1) << "cat ended with the thread that started it";
    ::close(toCat[1]);
    ::close(fromCat[0]);
    siginfo_t ended{};
    ::waitid(P_PID, static_cast<id_t>(spawned.pid), &ended, WEXITED | WNOWAIT);
    platform::forgetGroup(spawned.pid);
    ::waitpid(spawned.pid, nullptr, 0);
}

TEST(ProcessRunner, StopRequestedBeforeTheCallStartsNothing) {
    testing::FixtureTree tree;
    testing::FakeTool tool(tree.path("bin"), "tool");
    tool.respond({"", "", 0, 30});
    std::stop_source source;
    source.request_stop();

    const auto output = runOutput(tool.path(), {}, 30s, {}, source.get_token());

    EXPECT_FALSE(output.timedOut);
    EXPECT_TRUE(output.signalled);
    EXPECT_EQ(output.status, SIGTERM);
    EXPECT_TRUE(tool.calls().empty());
}

TEST(ProcessRunner, AReaperFinishedAtExitEndsAToolThatIgnoresTermination) {
    testing::FixtureTree tree;
    const std::string ready = tree.path("ready.pid");
    const std::string stubborn =
        script(tree, "stubborn", "trap '' TERM\necho $$ > '" + ready + "'\nsleep 60\n");
    // Its own delay never runs out within the test: only finishing it can end the tool.
    ProcessReaper reaper(std::chrono::hours(1));
    std::stop_source source;
    ProcessRunner::Result result;
    std::jthread run(
        [&] { result = ProcessRunner::run(stubborn, {}, 30s, {}, source.get_token(), reaper); });
    ASSERT_TRUE(waitForPidFile(ready).has_value());
    source.request_stop();
    while (reaper.pendingCount() == 0) {
        std::this_thread::sleep_for(10ms);
    }

    reaper.finish();
    run.join();

    const auto* output = std::get_if<ProcessRunner::Output>(&result);
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(output->signalled);
    EXPECT_EQ(output->status, SIGKILL);
    EXPECT_EQ(output->errorMessage(), "Ended by signal 9");
}

TEST(ProcessRunner, TellsAnExitStatusFromTheSignalOfTheSameNumber) {
    testing::FixtureTree tree;
    const auto exited = runOutput(script(tree, "exits", "exit 15\n"));
    const auto signalled = runOutput(script(tree, "terminated", "kill -TERM $$\n"));
    EXPECT_EQ(exited.status, 15);
    EXPECT_FALSE(exited.signalled);
    EXPECT_EQ(exited.errorMessage(), "Exit code 15");
    EXPECT_EQ(signalled.status, SIGTERM);
    EXPECT_TRUE(signalled.signalled);
    EXPECT_EQ(signalled.errorMessage(), "Ended by signal 15");
}

TEST(ProcessRunner, ReturnsAboutTwoSecondsAfterTheToolWhenABackgroundChildKeepsTheOutput) {
    testing::FixtureTree tree;
    const std::string pidFile = tree.path("background.pid");
    const std::string path = script(tree, "leaves-child",
                                    "echo hi\n"
                                    "sleep 20 &\n"
                                    "echo $! > '" +
                                        pidFile + "'\n");
    const auto start = Clock::now();

    const auto output = runOutput(path);

    const double elapsed = secondsSince(start);
    EXPECT_EQ(output.output, "hi\n");
    EXPECT_EQ(output.status, 0);
    EXPECT_GE(elapsed, 1.9);
    // Not the twenty seconds of the child that keeps the output open: the bound holds on any
    // machine, however busy.
    EXPECT_LT(elapsed, 15.0) << "waited for the background child";
    const auto background = waitForPidFile(pidFile);
    ASSERT_TRUE(background.has_value());
    EXPECT_TRUE(isRunning(*background)) << "a child left behind by a finished tool isn't stopped";
    ::kill(*background, SIGKILL);
}

TEST(ProcessRunner, LaunchFailureCarriesTheReasonAndLeavesNothingBehind) {
    testing::FixtureTree tree;
    const std::string notExecutable = tree.fileWithContent("plain", "#!/bin/sh\necho hi\n");
    const std::string badInterpreter =
        tree.fileWithContent("bad-interpreter", "#!/nonexistent/shell\n");
    ::chmod(badInterpreter.c_str(), 0755);
    // The one thread that starts every tool lives as long as the process: it is there before
    // counting.
    ASSERT_TRUE(std::holds_alternative<ProcessRunner::Output>(
        ProcessRunner::run("/bin/true", {}, 10s, {}, {})));
    const std::size_t fdsBefore = entriesIn("/proc/self/fd");
    const std::size_t threadsBefore = entriesIn("/proc/self/task");

    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {tree.path("missing"), std::strerror(ENOENT)}, {notExecutable, std::strerror(EACCES)},
        {badInterpreter, std::strerror(ENOENT)},       {tree.root(), std::strerror(EACCES)},
        {"relative/tool", std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        const auto result = ProcessRunner::run(c.path, {}, 10s, {}, {});
        const auto* failure = std::get_if<ProcessRunner::Failure>(&result);
        ASSERT_NE(failure, nullptr) << c.path;
        EXPECT_EQ(failure->description(), c.reason) << c.path;
    }

    EXPECT_EQ(entriesIn("/proc/self/fd"), fdsBefore);
    EXPECT_EQ(entriesIn("/proc/self/task"), threadsBefore);
}

TEST(ProcessRunner, CleansTheEnvironmentAndMergesExtraEntries) {
    testing::FixtureTree tree;
    testing::FakeTool tool(tree.path("bin"), "tool");
    const std::string standardPath = "/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:"
                                     "/opt/homebrew/bin:" +
                                     platform::homeDirectory() + "/.docker/bin";
    const auto has = [](const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    const auto hasName = [](const std::vector<std::string>& lines, const std::string& name) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(name + "=", 0) == 0; });
    };

    runOutput(tool.path(), {}, 30s,
              {{"GIT_TERMINAL_PROMPT", "0"}, {"PATH", "/only/here:/usr/bin:/bin"}});
    auto environment = tool.lastEnvironment();
    EXPECT_TRUE(has(environment, "GIT_TERMINAL_PROMPT=0"));
    EXPECT_TRUE(has(environment, "PATH=/only/here:/usr/bin:/bin"));
    EXPECT_FALSE(hasName(environment, "GIT_DIR"));

    runOutput(tool.path());
    environment = tool.lastEnvironment();
    EXPECT_TRUE(has(environment, "PATH=" + standardPath));
    EXPECT_TRUE(has(environment, "TARVIK_KEPT=yes"));
    for (const char* name : {"GIT_DIR", "LD_TARVIK_PROBE", "DYLD_TARVIK_PROBE",
                             "BUILDX_TARVIK_PROBE", "GIT_TERMINAL_PROMPT"}) {
        EXPECT_FALSE(hasName(environment, name)) << name;
    }
}

TEST(ProcessRunner, CleanedEnvironmentDropsPrefixesCaseSensitively) {
    const char* entries[] = {"PATH=/x",    "HOME=/h",    "LD_PRELOAD=a", "DYLD_X=1", "GIT_DIR=/r",
                             "BUILDX_A=1", "XLD_KEEP=1", "git_dir=kept", "NOEQUALS", "=novalue",
                             "EMPTY=",     "A=b=c",      "HOME=/second", nullptr};
    const std::map<std::string, std::string> expected = {
        {"A", "b=c"},
        {"EMPTY", ""},
        {"HOME", "/h"},
        {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:/opt/homebrew/bin:/home/u/"
                 ".docker/bin"},
        {"XLD_KEEP", "1"},
        {"git_dir", "kept"},
    };
    EXPECT_EQ(ProcessRunner::cleanedEnvironment(entries, "/home/u"), expected);
}

TEST(ProcessRunner, ToolsInheritOnlyTheirStandardStreams) {
    testing::FixtureTree tree;
    // The slow tool runs, its pipes open here, until the lister is done (or a hang guard's time).
    const std::string started = tree.path("started");
    const std::string done = tree.path("done");
    const std::string slow =
        script(tree, "slow",
               "echo $$ > '" + started + "'\ntries=0\nwhile [ ! -e '" + done +
                   "' ] && [ $tries -lt 2400 ]; do sleep 0.05; tries=$((tries + 1)); done\n");
    const std::string lister = script(tree, "lister", "exec ls /proc/self/fd\n");
    // Another run's pipes and a descriptor opened without close-on-exec stay out of the tool.
    std::jthread slowRun([&] { runOutput(slow); });
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_TRUE(testing::waitForPidFile(started).has_value()) << "the slow tool never started";

    const auto output = runOutput(lister);

    ::close(leaky);
    tree.file("done");
    // ls's own listing descriptor is the 3.
    EXPECT_EQ(output.output, "0\n1\n2\n3\n");
}

TEST(ProcessRunner, ConcurrentRunsKeepTheirOwnOutput) {
    testing::FixtureTree tree;
    // Each run waits until all eight have started: only runs that don't wait for each other's
    // tools all see the others (a run alone gives up after 20 seconds and says so).
    const std::string started = tree.folder("started");
    const std::string echo = script(tree, "echo",
                                    "touch '" + started +
                                        "'/\"$1\"\n"
                                        "tries=0\n"
                                        "while [ \"$(ls '" +
                                        started +
                                        "' | wc -l)\" -lt 8 ] && [ $tries -lt 400 ]; do\n"
                                        "  sleep 0.05; tries=$((tries + 1))\n"
                                        "done\n"
                                        "[ $tries -lt 400 ] || echo alone\n"
                                        "echo \"$1\"; echo \"$1\" >&2\n");
    std::vector<ProcessRunner::Output> outputs(8);
    {
        std::vector<std::jthread> runs;
        for (std::size_t index = 0; index < outputs.size(); ++index) {
            runs.emplace_back(
                [&, index] { outputs[index] = runOutput(echo, {std::to_string(index)}); });
        }
    }
    for (std::size_t index = 0; index < outputs.size(); ++index) {
        EXPECT_EQ(outputs[index].output, std::to_string(index) + "\n");
        EXPECT_EQ(outputs[index].errorOutput, std::to_string(index) + "\n");
    }
}

TEST(ProcessRunner, FirstExecutableTakesTheFirstExecutableRegularFile) {
    testing::FixtureTree tree;
    const std::string plain = tree.fileWithContent("plain", "x");
    const std::string folder = tree.folder("folder");
    ::chmod(folder.c_str(), 0755);
    const std::string first = script(tree, "first", "");
    const std::string second = script(tree, "second", "");
    const std::string link = tree.symlink(first, "link");

    EXPECT_EQ(ProcessRunner::firstExecutable({}), std::nullopt);
    EXPECT_EQ(ProcessRunner::firstExecutable({plain, folder, tree.path("missing")}), std::nullopt);
    EXPECT_EQ(ProcessRunner::firstExecutable({plain, first, second}), first);
    EXPECT_EQ(ProcessRunner::firstExecutable({link, second}), link);
}

struct ErrorMessageCase {
    std::string name;
    ProcessRunner::Output output;
    std::string expected;
    friend void PrintTo(const ErrorMessageCase& c, std::ostream* out) { *out << c.name; }
};

class ErrorMessage : public ::testing::TestWithParam<ErrorMessageCase> {};

TEST_P(ErrorMessage, IsOneTrimmedLine) {
    EXPECT_EQ(GetParam().output.errorMessage(), GetParam().expected);
}

std::string repeated(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ErrorMessage,
    ::testing::Values(
        ErrorMessageCase{"exitCode", {3, "", "", false}, "Exit code 3"},
        ErrorMessageCase{"negativeStatus", {-1, " \n", "\t", false}, "Exit code -1"},
        ErrorMessageCase{"signal", {15, "", "", false, true}, "Ended by signal 15"},
        ErrorMessageCase{"signalWithMessage", {9, "", "killed here", false, true}, "killed here"},
        ErrorMessageCase{"timedOut", {0, "out", "err", true}, "The tool didn't answer in time."},
        ErrorMessageCase{
            "whitespaceErrorFallsBackToOutput", {1, "word\n", "  \n \n", false}, "word"},
        ErrorMessageCase{"errorWins", {1, "out", "\n\nfailed here\n\n", false}, "failed here"},
        ErrorMessageCase{"unicodeSpacesTrimmed",
                         {1, "", "\xC2\xA0\xE3\x80\x80message\xE2\x80\xA8", false},
                         "message"},
        ErrorMessageCase{"cutAt300", {1, "", repeated("x", 500), false}, repeated("x", 300)},
        ErrorMessageCase{"cutAt300Characters",
                         {1, "", repeated("e\xCC\x81", 400), false},
                         repeated("e\xCC\x81", 300)}),
    [](const auto& testInfo) { return testInfo.param.name; });

} // namespace
} // namespace tarvik::model
