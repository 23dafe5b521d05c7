/*
 * Runs a body in a forked child that, when this process is root, first drops to uid and gid 65534
 * with no supplementary groups, and passes the body's string result back through a pipe. The
 * parent reads until end of file, reaps the child, and returns nullopt with a reason in why (when
 * given) if the pipe or fork fails or the child exits other than with status 0.
 */
#include "support/Unprivileged.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvik::testing {

namespace {
constexpr uid_t kNobody = 65534;
}

bool isRoot() {
    return ::geteuid() == 0;
}

std::optional<std::string> runUnprivileged(const std::function<std::string()>& body,
                                           std::string* why) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        if (why != nullptr) {
            *why = std::string("pipe: ") + std::strerror(errno);
        }
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        if (why != nullptr) {
            *why = std::string("fork: ") + std::strerror(errno);
        }
        return std::nullopt;
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::geteuid() == 0) {
            // Groups are dropped before setuid, since afterwards the child could no longer change
            // them; exit status 3 is what the parent reports as a refused setuid.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(3);
            }
        }
        // A non-root process runs the body as itself; _exit then skips atexit handlers and gtest
        // teardown in the child.
        const std::string result = body();
        std::size_t written = 0;
        while (written < result.size()) {
            const ssize_t n =
                ::write(pipeEnds[1], result.data() + written, result.size() - written);
            if (n <= 0) {
                ::_exit(4);
            }
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // The parent's write end is closed first, so read sees end of file once the child exits; EINTR
    // is retried, and other errors stop reading.
    std::string output;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal also fails here, reported with its raw wait status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (why != nullptr) {
            *why = WIFEXITED(status) && WEXITSTATUS(status) == 3
                       ? "setuid to 65534 was refused"
                       : "the unprivileged child failed (status " + std::to_string(status) + ")";
        }
        return std::nullopt;
    }
    return output;
}

} // namespace tarvik::testing
