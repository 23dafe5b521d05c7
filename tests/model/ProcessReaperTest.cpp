/*
 * Tests that ProcessReaper kills the children whose exit-notifier handles are passed to killLater.
 * Each test starts sleep children, hands their handles over, then reaps each child with waitpid to
 * learn which signal ended it. The first test checks that finish kills whatever is pending and
 * that later handles are killed at once; the second checks that the delay alone triggers the kill,
 * with handles arriving from two threads.
 */
#include "model/ProcessReaper.h"

#include "platform/ProcessInfo.h"
#include "platform/Spawn.h"
#include "support/ChildProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <utility>
#include <vector>

#include <sys/wait.h>

namespace tarvik::model {
namespace {

using testing::isRunning;

// A child that sleeps for a minute, with a handle on it.
std::pair<pid_t, platform::UniqueFd> sleeper() {
    platform::SpawnRequest request;
    request.executable = "/bin/sleep";
    request.arguments = {"sleep", "60"};
    const platform::Spawned spawned = platform::spawnProcess(request);
    EXPECT_EQ(spawned.error, 0);
    return {spawned.pid, platform::UniqueFd(platform::ProcessInfo::openExitNotifier(spawned.pid))};
}

// Returns 0 when the child exited normally, so a SIGKILL check fails for a child that ended on its
// own.
int endingSignal(pid_t pid) {
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(ProcessReaper, KillsWhatIsPendingWhenFinishedAndAtOnceAfterwards) {
    // An hour's delay never runs out within the test, so only finish can end the first child.
    ProcessReaper reaper(std::chrono::hours(1));
    auto [first, firstHandle] = sleeper();
    std::vector<platform::UniqueFd> handles;
    handles.push_back(std::move(firstHandle));
    reaper.killLater(std::move(handles));
    EXPECT_EQ(reaper.pendingCount(), 1U);
    EXPECT_TRUE(isRunning(first));

    reaper.finish();

    EXPECT_EQ(reaper.pendingCount(), 0U);
    EXPECT_EQ(endingSignal(first), SIGKILL);
    auto [second, secondHandle] = sleeper();
    handles.clear();
    handles.push_back(std::move(secondHandle));
    reaper.killLater(std::move(handles));
    EXPECT_EQ(endingSignal(second), SIGKILL);
}

TEST(ProcessReaper, KillsOnItsOwnOnceTheDelayHasPassed) {
    ProcessReaper reaper(std::chrono::milliseconds(50));
    std::vector<pid_t> pids;
    std::vector<std::thread> callers;
    for (int caller = 0; caller < 2; ++caller) {
        auto [pid, handle] = sleeper();
        pids.push_back(pid);
        // The lambda is mutable so that the moved-in descriptor can be moved again into the
        // vector.
        callers.emplace_back([&reaper, fd = std::move(handle)]() mutable {
            std::vector<platform::UniqueFd> handles;
            handles.push_back(std::move(fd));
            reaper.killLater(std::move(handles));
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    // waitpid blocks until the reaper kills each child after 50 ms, well before the sleep's sixty
    // seconds.
    for (const pid_t pid : pids) {
        EXPECT_EQ(endingSignal(pid), SIGKILL);
    }
}

} // namespace
} // namespace tarvik::model
