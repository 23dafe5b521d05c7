// Real Tarvik processes on one settings folder, offscreen: a later start shows the running window
// and ends, a killed one keeps no one from starting, a relaunch waits for the one it replaces.
// What each instance does is read from its instance log (the "tarvik.instance" category).

#include "platform/InstanceLock.h"
#include "platform/Spawn.h"
#include "platform/UniqueFd.h"
#include "support/ChildProcesses.h"
#include "support/FixtureTree.h"
#include "support/HangGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvik {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kAnswering = "answering other starts at";
constexpr std::string_view kShowing = "showing the window at another start's request";
constexpr std::string_view kWaiting = "waiting for process";

// One started tarvik with its standard error read as it comes.
class Instance {
public:
    Instance(const std::vector<std::string>& environment, const std::vector<std::string>& extra) {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe: " << std::strerror(errno);
            return;
        }
        m_errors.reset(ends[0]);
        const platform::UniqueFd writeEnd(ends[1]);
        platform::SpawnRequest request;
        request.executable = TARVIK_EXECUTABLE;
        request.arguments = {request.executable};
        request.arguments.insert(request.arguments.end(), extra.begin(), extra.end());
        request.environment = environment;
        request.error = writeEnd.get();
        const platform::Spawned spawned = platform::spawnProcess(request);
        if (spawned.error != 0) {
            ADD_FAILURE() << "can't start " << TARVIK_EXECUTABLE << ": "
                          << std::strerror(spawned.error);
            return;
        }
        m_pid = spawned.pid;
    }
    ~Instance() {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            end(Clock::now() + testing::kHangGuard);
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    pid_t pid() const { return m_pid; }
    const std::string& said() const { return m_said; }

    // Until its standard error holds text; false when it ends first (or the guard passes).
    bool waitToSay(std::string_view text) {
        const auto deadline = Clock::now() + testing::kHangGuard;
        while (m_said.find(text) == std::string::npos) {
            if (!read(deadline)) {
                return false;
            }
        }
        return true;
    }

    // Its exit status; -1 when a signal ended it, or it was still running at the guard.
    int end(Clock::time_point deadline) {
        while (!m_status && m_pid > 0) {
            siginfo_t info{};
            // Not reaped yet: the start's guard must forget its group first.
            if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                    0 &&
                info.si_pid == m_pid) {
                platform::forgetGroup(m_pid);
                int status = 0;
                ::waitpid(m_pid, &status, 0);
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (Clock::now() >= deadline) {
                ADD_FAILURE() << "tarvik " << m_pid << " still runs; it said:\n" << m_said;
                ::kill(m_pid, SIGKILL);
                deadline = Clock::now() + testing::kHangGuard;
            }
            // Drained meanwhile, so that it never waits on a full pipe.
            read(Clock::now() + std::chrono::milliseconds(10));
        }
        return m_status.value_or(-1);
    }
    int waitForEnd() { return end(Clock::now() + testing::kHangGuard); }

private:
    // What it wrote by deadline; false at its end or the deadline.
    bool read(Clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{m_errors.get(), POLLIN, 0};
        if (!m_errors || left.count() <= 0 ||
            ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t count = ::read(m_errors.get(), buffer, sizeof buffer);
        if (count <= 0) {
            m_errors.reset();
            return false;
        }
        m_said.append(buffer, static_cast<std::size_t>(count));
        return true;
    }

    pid_t m_pid = 0;
    platform::UniqueFd m_errors;
    std::string m_said;
    std::optional<int> m_status;
};

struct InstanceProcess : ::testing::Test {
    testing::FixtureTree tree;
    std::string settings = tree.path("config/Tarvik");
    std::vector<std::string> environment;

    void SetUp() override {
        std::map<std::string, std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (const auto equals = text.find('='); equals != std::string::npos) {
                variables[text.substr(0, equals)] = text.substr(equals + 1);
            }
        }
        variables["HOME"] = tree.folder("home");
        variables["XDG_CONFIG_HOME"] = tree.folder("config");
        variables["XDG_RUNTIME_DIR"] = tree.folder("run");
        tree.setMode("run", 0700);
        // Where this process finds the socket of the settings folder, as tarvik does.
        ::setenv("XDG_RUNTIME_DIR", variables["XDG_RUNTIME_DIR"].c_str(), 1);
        variables["QT_QPA_PLATFORM"] = "offscreen";
        variables["QT_LOGGING_RULES"] = "tarvik.instance.info=true";
        for (const auto& [name, value] : variables) {
            environment.push_back(name + "=" + value);
        }
    }

    std::unique_ptr<Instance> start(const std::vector<std::string>& arguments = {}) {
        return std::make_unique<Instance>(environment, arguments);
    }

    // The names in the settings folder.
    std::vector<std::string> settingsFiles() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(settings, error)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// SIGTERM quits through the quit guard, as closing the window does.
void quit(Instance& instance) {
    ASSERT_EQ(::kill(instance.pid(), SIGTERM), 0);
    EXPECT_EQ(instance.waitForEnd(), 0) << instance.said();
}

TEST_F(InstanceProcess, ASecondStartShowsTheRunningWindowAndEnds) {
    const auto running = start();
    ASSERT_TRUE(running->waitToSay(kAnswering)) << running->said();

    const auto second = start();
    EXPECT_EQ(second->waitForEnd(), 0) << second->said();
    EXPECT_TRUE(running->waitToSay(kShowing)) << running->said();
    EXPECT_EQ(second->said().find(kAnswering), std::string::npos) << second->said();
    EXPECT_TRUE(testing::isRunning(running->pid()));

    quit(*running);
}

// The one that runs is played by this test: it holds the lock and answers at the socket.
TEST_F(InstanceProcess, AStartThatIsAnsweredEndsBeforeItReadsOrWritesTheSettings) {
    const auto holder = platform::InstanceLock::tryTake(settings);
    ASSERT_TRUE(holder.isHeld());
    const std::string path = platform::InstanceLock::socketPath(settings);
    const platform::UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    ASSERT_EQ(::listen(listening.get(), 4), 0);

    const auto second = start();
    pollfd asked{listening.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&asked, 1, testing::kHangGuardMs), 1) << second->said();
    const platform::UniqueFd connection(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(connection);
    char request[16] = {};
    pollfd sent{connection.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&sent, 1, testing::kHangGuardMs), 1);
    EXPECT_EQ(std::string(request, static_cast<std::size_t>(std::max<ssize_t>(
                                       ::read(connection.get(), request, sizeof request), 0))),
              "show\n");
    ASSERT_EQ(::write(connection.get(), "shown\n", 6), 6);

    EXPECT_EQ(second->waitForEnd(), 0) << second->said();
    EXPECT_EQ(settingsFiles(), std::vector<std::string>{"instance.lock"});
    ::unlink(path.c_str());
}

TEST_F(InstanceProcess, AKilledInstanceKeepsNoOneFromStarting) {
    const auto killed = start();
    ASSERT_TRUE(killed->waitToSay(kAnswering)) << killed->said();
    ASSERT_EQ(::kill(killed->pid(), SIGKILL), 0);
    EXPECT_EQ(killed->waitForEnd(), -1);

    // Its socket is still there; the next one takes its place and answers there.
    const auto next = start();
    ASSERT_TRUE(next->waitToSay(kAnswering)) << next->said();
    const auto later = start();
    EXPECT_EQ(later->waitForEnd(), 0) << later->said();
    EXPECT_TRUE(next->waitToSay(kShowing)) << next->said();

    quit(*next);
}

TEST_F(InstanceProcess, ARelaunchedStartWaitsForTheOneItReplacesThenRuns) {
    // This test is the instance being replaced: the new one's parent, holding the lock while it
    // quits.
    auto replaced =
        std::make_unique<platform::InstanceLock>(platform::InstanceLock::tryTake(settings));
    ASSERT_TRUE(replaced->isHeld());
    const auto relaunched = start({"--replaces=" + std::to_string(::getpid())});
    ASSERT_TRUE(relaunched->waitToSay(kWaiting)) << relaunched->said();
    EXPECT_TRUE(testing::isRunning(relaunched->pid()));
    EXPECT_EQ(relaunched->said().find(kAnswering), std::string::npos);

    replaced.reset();
    ASSERT_TRUE(relaunched->waitToSay(kAnswering)) << relaunched->said();
    // Then it is the one that runs.
    const auto later = start();
    EXPECT_EQ(later->waitForEnd(), 0) << later->said();
    EXPECT_TRUE(relaunched->waitToSay(kShowing)) << relaunched->said();

    quit(*relaunched);
}

} // namespace
} // namespace tarvik
