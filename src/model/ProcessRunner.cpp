#include "model/ProcessRunner.h"

#include "model/Graphemes.h"
#include "model/Text.h"
#include "model/Whitespace.h"
#include "platform/ContinuousClock.h"
#include "platform/Home.h"
#include "platform/ProcessInfo.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvik::model::ProcessRunner {

namespace {

using namespace std::chrono_literals;
using platform::ContinuousClock;
using platform::UniqueFd;

constexpr int kDrainChecks = 100;
constexpr auto kDrainCheckInterval = 20ms;
constexpr auto kKillDelay = 5s;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kErrorMessageLength = 300;
// Sleep in a system call at most this long, so a time-out also fires soon after the machine
// wakes (poll's own clock stops while it sleeps).
constexpr auto kLongestPoll = 1000ms;
// Without an exit notifier (or a wake pipe) the end of the tool (or a stop) is checked this
// often.
constexpr auto kExitCheckInterval = 20ms;

std::string errorText(int error) {
    char buffer[256];
    return ::strerror_r(error, buffer, sizeof buffer);
}

const std::map<std::string, std::string>& baseEnvironment() {
    static const std::map<std::string, std::string> environment =
        cleanedEnvironment(environ, platform::homeDirectory());
    return environment;
}

// argv or envp for posix_spawn: owned strings and a null-terminated array over them.
class CStringArray {
public:
    explicit CStringArray(std::vector<std::string> strings) : m_strings(std::move(strings)) {
        for (std::string& string : m_strings) {
            m_pointers.push_back(string.data());
        }
        m_pointers.push_back(nullptr);
    }
    CStringArray(const CStringArray&) = delete;
    CStringArray& operator=(const CStringArray&) = delete;
    char* const* get() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers;
};

std::vector<std::string> environmentFor(const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> merged = baseEnvironment();
    for (const auto& [name, value] : extra) {
        merged[name] = value;
    }
    std::vector<std::string> entries;
    entries.reserve(merged.size());
    for (const auto& [name, value] : merged) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// A close-on-exec pipe; the read end is non-blocking so a reader never stalls.
std::optional<Pipe> makePipe(int* error) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = errno;
        return std::nullopt;
    }
    Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
    const int flags = ::fcntl(pipe.read.get(), F_GETFL);
    if (flags < 0 || ::fcntl(pipe.read.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        *error = errno;
        return std::nullopt;
    }
    return pipe;
}

// One output stream: read while open, kept up to the limit, the surplus read and dropped.
struct Stream {
    UniqueFd fd;
    std::string bytes;

    bool isOpen() const { return fd.isValid(); }

    void readOnce(std::vector<char>& buffer) {
        const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        if (count <= 0) {
            fd.reset(); // end of file, or a read error that won't heal
            return;
        }
        const std::size_t room = kOutputLimit - std::min(bytes.size(), kOutputLimit);
        bytes.append(buffer.data(), std::min(room, static_cast<std::size_t>(count)));
    }
};

// SIGTERM to the tool's descendants and then the tool; SIGKILL five seconds later to each that
// is still the same process. The kill task owns copies of what it needs.
void stopTree(pid_t tool) {
    std::vector<pid_t> order = platform::ProcessInfo::descendants(tool);
    order.push_back(tool);
    std::vector<platform::ProcessInfo::Identity> recorded;
    for (const pid_t pid : order) {
        if (const auto identity = platform::ProcessInfo::identify(pid)) {
            recorded.push_back(*identity);
        }
    }
    for (const auto& identity : recorded) {
        ::kill(identity.pid, SIGTERM);
    }
    try {
        std::thread([recorded] {
            std::this_thread::sleep_for(kKillDelay);
            for (const auto& identity : recorded) {
                platform::ProcessInfo::signalIfSame(identity, SIGKILL);
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread for the delay, end them now rather than risk waiting forever.
        for (const auto& identity : recorded) {
            platform::ProcessInfo::signalIfSame(identity, SIGKILL);
        }
    }
}

int pollMilliseconds(ContinuousClock::duration wait) {
    if (wait <= ContinuousClock::duration::zero()) {
        return 0;
    }
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
}

ContinuousClock::time_point deadlineAfter(std::chrono::milliseconds timeout) {
    const auto now = ContinuousClock::now();
    const auto wait = std::max(timeout, std::chrono::milliseconds::zero());
    if (wait >= std::chrono::duration_cast<std::chrono::milliseconds>(
                    ContinuousClock::time_point::max() - now)) {
        return ContinuousClock::time_point::max();
    }
    return now + wait;
}

// One started tool, from launch until it has been reaped and its output collected.
class RunningTool {
public:
    RunningTool(pid_t pid, Pipe& standardOutput, Pipe& standardError, std::stop_token stop)
        : m_pid(pid), m_stop(std::move(stop)), m_buffer(kReadChunk) {
        m_streams[0].fd = std::move(standardOutput.read);
        m_streams[1].fd = std::move(standardError.read);
        m_exitNotifier.reset(platform::ProcessInfo::openExitNotifier(pid));
        int error = 0;
        if (auto wake = makePipe(&error)) {
            m_wakeRead = std::move(wake->read);
            m_wakeWrite = std::move(wake->write);
            ::fcntl(m_wakeWrite.get(), F_SETFL, O_NONBLOCK);
        }
    }

    Output run(std::chrono::milliseconds timeout) {
        const auto deadline = deadlineAfter(timeout);
        {
            // A stop wakes the wait at once; the callback only writes a byte.
            std::stop_callback wake(m_stop, [fd = m_wakeWrite.get()] {
                const char byte = 1;
                if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
                    // A full wake pipe already holds a wake-up.
                }
            });
            waitForEnd(deadline);
            const int status = reap();
            drain();
            m_output.status = status;
        }
        m_output.output = Graphemes::sanitizedUtf8(m_streams[0].bytes);
        m_output.errorOutput = Graphemes::sanitizedUtf8(m_streams[1].bytes);
        return std::move(m_output);
    }

private:
    bool hasEnded() const {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            return errno != EINTR; // ECHILD: reaped elsewhere; nothing left to wait for
        }
        return info.si_pid == m_pid;
    }

    void waitForEnd(ContinuousClock::time_point deadline) {
        bool stoppedOnRequest = false;
        while (!hasEnded()) {
            if (m_stop.stop_requested() && !stoppedOnRequest) {
                stoppedOnRequest = true;
                stopTree(m_pid);
            }
            auto wait = ContinuousClock::duration(kLongestPoll);
            if (!m_output.timedOut) {
                const auto now = ContinuousClock::now();
                if (now >= deadline) {
                    m_output.timedOut = true;
                    stopTree(m_pid);
                } else {
                    wait = std::min(wait, deadline - now);
                }
            }
            if (!m_exitNotifier || !m_wakeRead) {
                wait = std::min<ContinuousClock::duration>(wait, kExitCheckInterval);
            }
            pollOnce(pollMilliseconds(wait), true);
        }
    }

    // Reaps the tool: its exit status, or the number of the signal that ended it.
    int reap() const {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0) {
            if (errno != EINTR) {
                return -1;
            }
        }
        if (WIFSIGNALED(status)) {
            return WTERMSIG(status);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : status;
    }

    // Waits for both streams to close: at most kDrainChecks checks kDrainCheckInterval apart,
    // without pause once a stop was requested. Later bytes are not read.
    void drain() {
        for (int check = 0; check < kDrainChecks && anyStreamOpen(); ++check) {
            const auto slotEnd = ContinuousClock::now() + kDrainCheckInterval;
            do {
                const int wait = m_stop.stop_requested()
                                     ? 0
                                     : pollMilliseconds(slotEnd - ContinuousClock::now());
                pollOnce(wait, false);
            } while (anyStreamOpen() && !m_stop.stop_requested() &&
                     ContinuousClock::now() < slotEnd);
        }
        for (Stream& stream : m_streams) {
            stream.fd.reset();
        }
    }

    bool anyStreamOpen() const {
        return std::any_of(m_streams.begin(), m_streams.end(),
                           [](const Stream& stream) { return stream.isOpen(); });
    }

    // One poll over the open streams, the wake pipe and (while running) the exit notifier.
    void pollOnce(int milliseconds, bool withExitNotifier) {
        std::array<pollfd, 4> fds{};
        std::size_t count = 0;
        for (const Stream& stream : m_streams) {
            fds[count++] = {stream.isOpen() ? stream.fd.get() : -1, POLLIN, 0};
        }
        fds[count++] = {m_wakeRead.get(), POLLIN, 0};
        fds[count++] = {withExitNotifier ? m_exitNotifier.get() : -1, POLLIN, 0};
        if (::poll(fds.data(), count, milliseconds) <= 0) {
            return;
        }
        for (std::size_t index = 0; index < m_streams.size(); ++index) {
            if (fds[index].revents != 0 && m_streams[index].isOpen()) {
                m_streams[index].readOnce(m_buffer);
            }
        }
        if (fds[2].revents != 0) {
            char bytes[64];
            while (::read(m_wakeRead.get(), bytes, sizeof bytes) > 0) {
            }
        }
    }

    pid_t m_pid;
    std::stop_token m_stop;
    std::array<Stream, 2> m_streams;
    UniqueFd m_exitNotifier;
    UniqueFd m_wakeRead;
    UniqueFd m_wakeWrite;
    std::vector<char> m_buffer;
    Output m_output;
};

// posix_spawn attributes: signals at their defaults and none blocked, whatever this process set.
class SpawnAttributes {
public:
    SpawnAttributes() {
        ::posix_spawnattr_init(&m_attributes);
        sigset_t signals;
        sigfillset(&signals);
        ::posix_spawnattr_setsigdefault(&m_attributes, &signals);
        sigemptyset(&signals);
        ::posix_spawnattr_setsigmask(&m_attributes, &signals);
        ::posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes{};
};

// Standard input from the null device, standard output and error into the pipes, nothing else.
class SpawnFileActions {
public:
    SpawnFileActions(int input, int output, int error) {
        ::posix_spawn_file_actions_init(&m_actions);
        ::posix_spawn_file_actions_adddup2(&m_actions, input, STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&m_actions, output, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&m_actions, error, STDERR_FILENO);
        // Descriptors other code opened without close-on-exec stay out of the tool.
        ::posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1);
    }
    ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    const posix_spawn_file_actions_t* get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
};

} // namespace

std::map<std::string, std::string> cleanedEnvironment(const char* const* entries,
                                                      const std::string& home) {
    static constexpr std::string_view kDropped[] = {"DYLD_", "LD_", "GIT_", "BUILDX_"};
    std::map<std::string, std::string> environment;
    for (const char* const* entry = entries; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos || equals == 0) {
            continue;
        }
        const std::string_view name = text.substr(0, equals);
        const bool dropped =
            std::any_of(std::begin(kDropped), std::end(kDropped), [&](std::string_view prefix) {
                return name.substr(0, prefix.size()) == prefix;
            });
        if (!dropped) {
            environment.emplace(std::string(name), std::string(text.substr(equals + 1)));
        }
    }
    std::string path = "/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin:/opt/homebrew/bin";
    if (!home.empty()) {
        path += ":" + home + "/.docker/bin";
    }
    environment["PATH"] = path;
    return environment;
}

Result run(const std::string& executable, const std::vector<std::string>& arguments,
           std::chrono::milliseconds timeout,
           const std::map<std::string, std::string>& extraEnvironment, std::stop_token stop) {
    if (executable.empty() || executable.front() != '/') {
        return Failure{errorText(ENOENT)};
    }
    int error = 0;
    const UniqueFd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!input) {
        return Failure{errorText(errno)};
    }
    auto standardOutput = makePipe(&error);
    auto standardError = standardOutput ? makePipe(&error) : std::nullopt;
    if (!standardOutput || !standardError) {
        return Failure{errorText(error)};
    }
    std::vector<std::string> argv{executable};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const CStringArray argumentArray(std::move(argv));
    const CStringArray environmentArray(environmentFor(extraEnvironment));
    const SpawnAttributes attributes;
    const SpawnFileActions actions(input.get(), standardOutput->write.get(),
                                   standardError->write.get());

    pid_t pid = 0;
    // glibc reports a failed exec (missing file, not executable) as the result.
    error = ::posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(),
                          argumentArray.get(), environmentArray.get());
    if (error != 0) {
        return Failure{errorText(error)};
    }
    // Only the child keeps the write ends, so end of file means every writer is gone.
    standardOutput->write.reset();
    standardError->write.reset();
    RunningTool tool(pid, *standardOutput, *standardError, std::move(stop));
    return tool.run(timeout);
}

std::optional<std::string> firstExecutable(const std::vector<std::string>& candidates) {
    for (const std::string& candidate : candidates) {
        struct stat status {};
        if (!candidate.empty() && candidate.front() == '/' &&
            ::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::string Output::errorMessage() const {
    if (timedOut) {
        return Text::localized("The tool didn't answer in time.",
                               "Error when a command-line tool (docker, xcrun) times out");
    }
    for (const std::string* text : {&errorOutput, &output}) {
        const std::string trimmedText = Whitespace::trimmed(*text);
        if (!trimmedText.empty()) {
            return Graphemes::prefix(trimmedText, kErrorMessageLength);
        }
    }
    return Text::localized("Exit code %lld", "Error of a command-line tool that gave no message",
                           {static_cast<std::int64_t>(status)});
}

} // namespace tarvik::model::ProcessRunner
