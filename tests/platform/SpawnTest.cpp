// Starting programs: a tool ends with the process that started it, never earlier.

#include "platform/Spawn.h"

#include "platform/ProcessInfo.h"
#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvik::platform {
namespace {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Pipe makePipe() {
    int ends[2] = {-1, -1};
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

bool threadExists(pid_t thread) {
    return ::access(("/proc/self/task/" + std::to_string(thread)).c_str(), F_OK) == 0;
}

// The starting process: starts cat on the given pipes from a thread that then ends, waits until
// that thread is gone (its death signal, if any, has been sent then), reports cat's number and
// waits to be killed.
[[noreturn]] void runStarter(int input, int output, int report) {
    pid_t started = 0;
    pid_t thread = 0;
    std::thread([&] {
        thread = static_cast<pid_t>(::syscall(SYS_gettid));
        SpawnRequest request;
        request.executable = "/bin/cat";
        request.arguments = {"cat"};
        request.input = input;
        request.output = output;
        started = spawnProcess(request).pid;
    }).join();
    while (threadExists(thread)) {
        ::sched_yield();
    }
    static_cast<void>(::write(report, &started, sizeof started));
    for (;;) {
        ::pause();
    }
}

// A tool started from a worker thread outlives that thread: it still answers once the thread
// has ended. When the process that started it is killed outright (SIGKILL: no clean-up of its
// own runs), the tool ends too instead of working on without it.
TEST(Spawn, AToolEndsWithTheProcessThatStartedItNotWithTheThread) {
    Pipe toCat = makePipe();
    Pipe fromCat = makePipe();
    Pipe report = makePipe();
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        runStarter(toCat.read.get(), fromCat.write.get(), report.write.get());
    }
    toCat.read.reset();
    fromCat.write.reset();
    report.write.reset();
    pid_t cat = 0;
    ASSERT_EQ(::read(report.read.get(), &cat, sizeof cat), static_cast<ssize_t>(sizeof cat));
    ASSERT_GT(cat, 0);
    const UniqueFd catExit(ProcessInfo::openExitNotifier(cat));
    ASSERT_TRUE(catExit);

    ASSERT_EQ(::write(toCat.write.get(), "x", 1), 1);
    char answer = 0;
    EXPECT_EQ(::read(fromCat.read.get(), &answer, 1), 1);
    EXPECT_EQ(answer, 'x');

    ASSERT_EQ(::kill(starter, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(starter, &status, 0), starter);
    // The limit only ends a test whose tool never ends.
    pollfd exited{catExit.get(), POLLIN, 0};
    const int ready = ::poll(&exited, 1, 120'000);
    EXPECT_EQ(ready, 1) << "cat (" << cat << ") still runs after its starter was killed";
    if (ready != 1) {
        ::kill(cat, SIGKILL);
    }
}

// A failed exec comes back as its error number.
TEST(Spawn, AProgramThatCantBeStartedGivesTheSystemsError) {
    for (const auto& [executable, error] :
         {std::pair<std::string, int>{"/nonexistent/tool", ENOENT},
          std::pair<std::string, int>{"/", EACCES}}) {
        SpawnRequest request;
        request.executable = executable;
        request.arguments = {"tool"};
        const Spawned spawned = spawnProcess(request);
        EXPECT_EQ(spawned.error, error) << executable;
        EXPECT_EQ(spawned.pid, 0);
    }
}

} // namespace
} // namespace tarvik::platform
