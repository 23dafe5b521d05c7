// Times a tool start while this process holds a given amount of touched memory: the
// application's own start (platform::spawnProcess), posix_spawn and, for reference, fork + exec,
// and then one write pass over that memory (the pass after a fork pays for the copied page
// tables). Each start runs /bin/true and is waited for; the start is timed until the call
// returns (the program's exec is done then for all three). Prints one line per size and method
// with the medians in milliseconds.
//
// usage: tool-start-bench [MEGABYTES...] [--rounds N]   (default: 100 1024, 15 rounds)

#include "platform/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kPage = 4096;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Waits for the program to end, lets the guard forget its group (as the process runner does),
// then reaps it.
void waitFor(pid_t pid) {
    if (pid <= 0) {
        return;
    }
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    tarvik::platform::forgetGroup(pid);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

pid_t startWithSpawnProcess() {
    tarvik::platform::SpawnRequest request;
    request.executable = "/bin/true";
    request.arguments = {"true"};
    const tarvik::platform::Spawned spawned = tarvik::platform::spawnProcess(request);
    if (spawned.error != 0) {
        std::fprintf(stderr, "spawnProcess failed: %s\n", std::strerror(spawned.error));
        std::exit(1);
    }
    return spawned.pid;
}

pid_t startWithPosixSpawn() {
    pid_t pid = 0;
    char name[] = "true";
    char* argv[] = {name, nullptr};
    const int error = ::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ);
    if (error != 0) {
        std::fprintf(stderr, "posix_spawn failed: %s\n", std::strerror(error));
        std::exit(1);
    }
    return pid;
}

pid_t startWithFork() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        char name[] = "true";
        char* argv[] = {name, nullptr};
        ::execve("/bin/true", argv, environ);
        ::_exit(127);
    }
    return pid;
}

struct Method {
    const char* name;
    std::function<pid_t()> start;
};

struct Figures {
    double start = 0;
    double pass = 0;
};

Figures measure(const Method& method, char* memory, std::size_t bytes, int rounds) {
    std::vector<double> starts;
    std::vector<double> passes;
    for (int round = 0; round < rounds; ++round) {
        auto begin = Clock::now();
        const pid_t pid = method.start();
        starts.push_back(millisecondsSince(begin));
        waitFor(pid);
        begin = Clock::now();
        for (std::size_t offset = 0; offset < bytes; offset += kPage) {
            memory[offset] = static_cast<char>(memory[offset] + 1);
        }
        passes.push_back(millisecondsSince(begin));
    }
    return {median(starts), median(passes)};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    int rounds = 15;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--rounds") == 0 && index + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++index]));
        } else if (const long megabytes = std::atol(argv[index]); megabytes > 0) {
            sizes.push_back(static_cast<std::size_t>(megabytes));
        } else {
            std::fprintf(stderr, "usage: tool-start-bench [MEGABYTES...] [--rounds N]\n");
            return 2;
        }
    }
    if (sizes.empty()) {
        sizes = {100, 1024};
    }
    const std::vector<Method> methods = {
        {"spawnProcess", startWithSpawnProcess},
        {"posix_spawn", startWithPosixSpawn},
        {"fork+exec", startWithFork},
    };
    // The application's start keeps a thread and a guard process: both exist before timing.
    waitFor(startWithSpawnProcess());
    std::printf("%-8s %-13s %12s %12s %10s\n", "held", "method", "start (ms)", "pass (ms)",
                "vs posix");
    for (const std::size_t megabytes : sizes) {
        const std::size_t bytes = megabytes * 1024 * 1024;
        void* mapped =
            ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            std::perror("mmap");
            return 1;
        }
        auto* memory = static_cast<char*>(mapped);
        std::memset(memory, 1, bytes); // touched: every page is there
        std::vector<Figures> figures;
        for (const Method& method : methods) {
            figures.push_back(measure(method, memory, bytes, rounds));
        }
        for (std::size_t index = 0; index < methods.size(); ++index) {
            std::printf("%5zu MB %-13s %12.3f %12.3f %9.2fx\n", megabytes, methods[index].name,
                        figures[index].start, figures[index].pass,
                        figures[index].start / figures[1].start);
        }
        ::munmap(mapped, bytes);
    }
    return 0;
}
