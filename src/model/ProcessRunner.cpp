#include "model/ProcessRunner.h"

#include "model/Graphemes.h"
#include "model/Text.h"
#include "model/Whitespace.h"
#include "platform/ContinuousClock.h"
#include "platform/DescriptorBudget.h"
#include "platform/Home.h"
#include "platform/ProcessInfo.h"
#include "platform/Spawn.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

// SIGTERM to the tool and then its descendants, each through a handle on that very process
// (taken before any signal, so a descendant left without its parent is still reached); the
// reaper sends SIGKILL to those still running after its delay, in the same order. The tool
// goes first: a shell whose child died first would exit with 128 + the signal's number, and the
// stop would read as an ordinary exit status. toolHandle is a handle on the tool (not yet
// reaped, so its number is still its own).
void stopTree(pid_t tool, int toolHandle, ProcessReaper& reaper) {
    std::vector<UniqueFd> handles;
    UniqueFd ownHandle(toolHandle >= 0 ? ::fcntl(toolHandle, F_DUPFD_CLOEXEC, 0)
                                       : platform::ProcessInfo::openExitNotifier(tool));
    const bool toolHandled = static_cast<bool>(ownHandle);
    if (toolHandled) {
        handles.push_back(std::move(ownHandle));
    }
    // The tool is not yet reaped: its group's number is still its own.
    std::vector<pid_t> others = platform::ProcessInfo::descendants(tool);
    for (const pid_t member : platform::ProcessInfo::groupMembers(tool)) {
        if (member != tool && std::find(others.begin(), others.end(), member) == others.end()) {
            others.push_back(member);
        }
    }
    for (const pid_t pid : others) {
        if (const auto identity = platform::ProcessInfo::identify(pid)) {
            if (UniqueFd handle(platform::ProcessInfo::openHandle(*identity)); handle) {
                handles.push_back(std::move(handle));
            }
        }
    }
    if (!toolHandled) {
        // No process handles on this system: the tool is our unreaped child, so its number
        // can't have been reused. It still gets the SIGKILL at the end of waitForEnd's loop.
        ::kill(tool, SIGTERM);
    }
    for (const UniqueFd& handle : handles) {
        platform::ProcessInfo::signalThrough(handle.get(), SIGTERM);
    }
    // Also whatever joined the group after the look.
    platform::signalGroup(tool, SIGTERM);
    reaper.killLater(std::move(handles));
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
    RunningTool(pid_t pid, Pipe& standardOutput, Pipe& standardError, std::stop_token stop,
                ProcessReaper& reaper)
        : m_pid(pid), m_stop(std::move(stop)), m_reaper(reaper), m_buffer(kReadChunk) {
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
            reap();
            drain();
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
                stopTree(m_pid, m_exitNotifier.get(), m_reaper);
            }
            auto wait = ContinuousClock::duration(kLongestPoll);
            if (!m_output.timedOut) {
                const auto now = ContinuousClock::now();
                if (now >= deadline) {
                    m_output.timedOut = true;
                    stopTree(m_pid, m_exitNotifier.get(), m_reaper);
                } else {
                    wait = std::min(wait, deadline - now);
                }
            }
            if (!m_exitNotifier || !m_wakeRead) {
                wait = std::min<ContinuousClock::duration>(wait, kExitCheckInterval);
            }
            pollOnce(pollMilliseconds(wait), true);
        }
        // Before the reap frees the group's number.
        platform::forgetGroup(m_pid);
    }

    // Reaps the tool: its exit status, or the number of the signal that ended it.
    void reap() {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0) {
            if (errno != EINTR) {
                m_output.status = -1;
                return;
            }
        }
        m_output.signalled = WIFSIGNALED(status);
        if (m_output.signalled) {
            m_output.status = WTERMSIG(status);
        } else {
            m_output.status = WIFEXITED(status) ? WEXITSTATUS(status) : status;
        }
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
    ProcessReaper& m_reaper;
    std::array<Stream, 2> m_streams;
    UniqueFd m_exitNotifier;
    UniqueFd m_wakeRead;
    UniqueFd m_wakeWrite;
    std::vector<char> m_buffer;
    Output m_output;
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

ProcessReaper& defaultReaper() {
    static ProcessReaper reaper;
    return reaper;
}

Result run(const std::string& executable, const std::vector<std::string>& arguments,
           std::chrono::milliseconds timeout,
           const std::map<std::string, std::string>& extraEnvironment, std::stop_token stop,
           ProcessReaper& reaper) {
    if (executable.empty() || executable.front() != '/') {
        return Failure{errorText(ENOENT), ENOENT};
    }
    if (stop.stop_requested()) {
        // Nothing is started for a caller that has already given up.
        Output stopped;
        stopped.status = SIGTERM;
        stopped.signalled = true;
        return stopped;
    }
    platform::SpawnRequest request;
    request.executable = executable;
    request.arguments = {executable};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.environment = environmentFor(extraEnvironment);
    UniqueFd input;
    std::optional<Pipe> standardOutput;
    std::optional<Pipe> standardError;
    platform::Spawned spawned;
    // Every descriptor of a start (these five and the start's own report pipe) or none: a tool
    // that waits for descriptors holds none of them, so that tools started side by side can't
    // hold each other up, and one taken by another thread meanwhile means another wait.
    platform::DescriptorBudget::Patience patience(stop);
    while (true) {
        input.reset(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        int error = input ? 0 : errno;
        standardOutput = input ? makePipe(&error) : std::nullopt;
        standardError = standardOutput ? makePipe(&error) : std::nullopt;
        if (standardError) {
            request.input = input.get();
            request.output = standardOutput->write.get();
            request.error = standardError->write.get();
            spawned = platform::spawnProcess(request);
            error = spawned.error;
        }
        if (error == 0) {
            break;
        }
        standardError.reset();
        standardOutput.reset();
        input.reset();
        if (!platform::DescriptorBudget::isOutOfDescriptors(error) || !patience.wait()) {
            return Failure{errorText(error), error};
        }
    }
    // Only the child keeps the write ends, so end of file means every writer is gone.
    standardOutput->write.reset();
    standardError->write.reset();
    RunningTool tool(spawned.pid, *standardOutput, *standardError, std::move(stop), reaper);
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

bool Failure::isShortage() const {
    return platform::DescriptorBudget::isOutOfDescriptors(error) || error == EAGAIN ||
           error == ENOMEM;
}

bool isShortage(const Result& result) {
    const auto* failure = std::get_if<Failure>(&result);
    return failure != nullptr && failure->isShortage();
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
    if (signalled) {
        return Text::localized("Ended by signal %lld",
                               "Error of a command-line tool that a signal ended (15 is the "
                               "request to quit, 9 a forced end) without a message",
                               {std::to_string(status)});
    }
    // Codes, not counts: as text, so they are never grouped.
    return Text::localized("Exit code %lld", "Error of a command-line tool that gave no message",
                           {std::to_string(status)});
}

} // namespace tarvik::model::ProcessRunner
