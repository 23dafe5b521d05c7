#include "platform/Spawn.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvik::platform {

namespace {

// argv or envp: a null-terminated array over strings the caller keeps.
std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& text : strings) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Everything the child needs, prepared before the fork: the child of a process with many
// threads may only make system calls (no allocation, no lock).
struct ChildPlan {
    const char* executable = nullptr;
    char** argv = nullptr;
    char** envp = nullptr;
    int sources[3] = {-1, -1, -1}; // become standard input, output and error
    bool isNewSession = false;
    bool endsWithParent = true;
    pid_t parent = 0;
    int report = -1; // close-on-exec pipe: the errno of a failed step, nothing once exec worked
};

[[noreturn]] void failChild(int report, int error) {
    while (::write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

[[noreturn]] void runChild(const ChildPlan& plan) {
    if (plan.endsWithParent) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
            failChild(plan.report, errno);
        }
        // The parent may have ended before the request took hold: no signal would come then.
        if (::getppid() != plan.parent) {
            ::_exit(127);
        }
    }
    // Signals this process ignores would stay ignored in the program; none stays blocked.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            ::sigaction(signal, &defaults, nullptr); // the C library's own signals refuse: fine
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (plan.isNewSession && ::setsid() < 0) {
        failChild(plan.report, errno);
    }
    for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
        const int source = plan.sources[target];
        // dup2 onto itself would keep close-on-exec: that flag is cleared instead.
        if (source >= 0 &&
            (source == target ? ::fcntl(target, F_SETFD, 0) : ::dup2(source, target)) < 0) {
            failChild(plan.report, errno);
        }
    }
    // Descriptors other code opened without close-on-exec stay out of the program; the report
    // pipe stays open until the exec closes it.
    if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        const auto report = static_cast<unsigned>(plan.report);
        if (report > STDERR_FILENO + 1) {
            ::close_range(STDERR_FILENO + 1, report - 1, 0);
        }
        ::close_range(report + 1, ~0U, 0);
    }
    ::execve(plan.executable, plan.argv, plan.envp);
    failChild(plan.report, errno);
}

// The kernel sends the death signal when the thread that forked the child ends, not the
// process: tools are started from worker threads that end, some while a stopped tool still has
// its grace period. So children are forked on one thread that lives as long as the process.
class Forker {
public:
    Forker() : m_owner(::getpid()) {
        try {
            std::thread([this] { serve(); }).detach();
            m_isServed = true;
        } catch (const std::system_error&) {
            // Out of threads: the caller's thread forks, and its tool ends with that thread.
        }
    }

    pid_t owner() const { return m_owner; }

    // The child's number, or -1 with the errno of the fork in *error.
    pid_t fork(const ChildPlan& plan, int* error) {
        if (!m_isServed) {
            const pid_t pid = forkChild(plan);
            *error = pid < 0 ? errno : 0;
            return pid;
        }
        const std::lock_guard caller(m_callMutex);
        std::unique_lock lock(m_mutex);
        m_plan = &plan;
        m_wake.notify_one();
        m_done.wait(lock, [this] { return m_plan == nullptr; });
        *error = m_error;
        return m_pid;
    }

private:
    [[noreturn]] void serve() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_plan != nullptr; });
            const pid_t pid = forkChild(*m_plan);
            m_error = pid < 0 ? errno : 0;
            m_pid = pid;
            m_plan = nullptr;
            m_done.notify_one();
        }
    }

    static pid_t forkChild(const ChildPlan& plan) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            runChild(plan);
        }
        return pid;
    }

    const pid_t m_owner;
    bool m_isServed = false;
    std::mutex m_callMutex; // one fork at a time
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const ChildPlan* m_plan = nullptr;
    pid_t m_pid = -1;
    int m_error = 0;
};

// Never destroyed: its thread runs until the process ends. A process forked from this one has
// a copy without the thread and makes its own.
Forker& forker() {
    static std::mutex mutex;
    static Forker* current = nullptr;
    const std::lock_guard lock(mutex);
    if (current == nullptr || current->owner() != ::getpid()) {
        current = new Forker;
    }
    return *current;
}

} // namespace

Spawned spawnProcess(const SpawnRequest& request) {
    std::vector<char*> argv = pointersTo(request.arguments);
    std::vector<char*> envp;
    if (request.environment) {
        envp = pointersTo(*request.environment);
    }
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return {0, errno};
    }
    const UniqueFd reportRead(ends[0]);
    UniqueFd reportWrite(ends[1]);
    ChildPlan plan;
    plan.executable = request.executable.c_str();
    plan.argv = argv.data();
    plan.envp = request.environment ? envp.data() : environ;
    plan.sources[STDIN_FILENO] = request.input;
    plan.sources[STDOUT_FILENO] = request.output;
    plan.sources[STDERR_FILENO] = request.error;
    plan.isNewSession = request.isNewSession;
    plan.endsWithParent = request.lifetime == SpawnRequest::Lifetime::endsWithThisProcess;
    plan.parent = ::getpid();
    plan.report = reportWrite.get();
    int error = 0;
    const pid_t pid = forker().fork(plan, &error);
    reportWrite.reset();
    if (pid < 0) {
        return {0, error};
    }
    // End of file: the exec worked. Otherwise the child ended with the errno of its failed step.
    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(reportRead.get(), &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof childError)) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return {0, childError};
    }
    return {pid, 0};
}

} // namespace tarvik::platform
