#include "platform/Spawn.h"

#include "platform/UniqueFd.h"
#include "platform/WalkBudget.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvik::platform {

namespace {

// The child runs on a stack of its own in this process's memory until its exec, with this
// thread's thread-local data: none of its code may be instrumented by a sanitizer (whose
// bookkeeping it would share with the parent), and it calls the kernel directly, never through
// a library function that a sanitizer intercepts or that takes a lock.
#define TARVIK_CHILD_CODE __attribute__((no_sanitize("address", "thread", "undefined"), noinline))

// Enough for the child's few calls; a guard page below it turns an overflow into a crash.
constexpr std::size_t kChildStack = 64 * 1024;
constexpr std::size_t kGuardPage = 4096;

std::atomic<int> failingStartsError{0};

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

// Everything the child needs, prepared before the start: the child may only make system calls
// (no allocation, no lock).
struct ChildPlan {
    const char* executable = nullptr;
    char** argv = nullptr;
    char** envp = nullptr;
    int sources[3] = {-1, -1, -1}; // become standard input, output and error
    bool isNewSession = false;
    bool endsWithParent = true;
    pid_t parent = 0;
    int report = -1; // close-on-exec pipe: the errno of a failed step, nothing once exec worked
    int guard = -1;  // the guard's socket, told the child's group; -1 for none
};

// The kernel's own sigaction record (not the C library's), for rt_sigaction.
struct KernelSigaction {
    void (*handler)(int) = SIG_DFL;
    unsigned long flags = 0;
    void (*restorer)() = nullptr;
    unsigned long mask = 0;
};
constexpr unsigned long kKernelSigsetSize = sizeof(unsigned long);
constexpr int kKernelSignals = 64;

TARVIK_CHILD_CODE long childCall(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                                 long e = 0, long f = 0) {
    long result = 0;
    do {
        result = ::syscall(number, a, b, c, d, e, f);
    } while (result < 0 && errno == EINTR);
    return result;
}

[[noreturn]] TARVIK_CHILD_CODE void failChild(int report, int error) {
    childCall(SYS_write, report, reinterpret_cast<long>(&error), sizeof error);
    for (;;) {
        ::syscall(SYS_exit_group, 127);
    }
}

// "+PID\n" or "-PID\n" to the guard, in one send (small sends on a stream socket are never
// interleaved with another's); never SIGPIPE when the guard is gone.
TARVIK_CHILD_CODE void tellGuardFromChild(int guard, char sign, long pid) {
    char text[24];
    std::size_t start = sizeof text;
    text[--start] = '\n';
    do {
        text[--start] = static_cast<char>('0' + pid % 10);
        pid /= 10;
    } while (pid > 0 && start > 1);
    text[--start] = sign;
    childCall(SYS_sendto, guard, reinterpret_cast<long>(text + start),
              static_cast<long>(sizeof text - start), MSG_NOSIGNAL, 0, 0);
}

TARVIK_CHILD_CODE int runChild(void* argument) {
    const ChildPlan& plan = *static_cast<const ChildPlan*>(argument);
    // Handlers first, while every signal is still blocked: a handler of the parent must never
    // run here, in its memory. Signals this process ignores would stay ignored in the program.
    const KernelSigaction defaults;
    for (int signal = 1; signal <= kKernelSignals; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            ::syscall(SYS_rt_sigaction, signal, &defaults, nullptr, kKernelSigsetSize);
        }
    }
    if (plan.endsWithParent) {
        if (childCall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL) != 0) {
            failChild(plan.report, errno);
        }
        // The parent may have ended before the request took hold: no signal would come then.
        if (::syscall(SYS_getppid) != plan.parent) {
            failChild(plan.report, ESRCH);
        }
    }
    if (plan.isNewSession) {
        if (childCall(SYS_setsid) < 0) {
            failChild(plan.report, errno);
        }
    } else if (plan.endsWithParent && childCall(SYS_setpgid, 0, 0) != 0) {
        failChild(plan.report, errno);
    }
    if (plan.guard >= 0) {
        tellGuardFromChild(plan.guard, '+', ::syscall(SYS_getpid));
    }
    for (int target = STDIN_FILENO; target <= STDERR_FILENO; ++target) {
        const int source = plan.sources[target];
        // dup3 onto itself is refused: that descriptor's close-on-exec flag is cleared instead.
        if (source >= 0 && (source == target ? childCall(SYS_fcntl, target, F_SETFD, 0)
                                             : childCall(SYS_dup3, source, target, 0)) < 0) {
            failChild(plan.report, errno);
        }
    }
    // Descriptors other code opened without close-on-exec stay out of the program; the report
    // pipe stays open until the exec closes it.
    if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        const auto report = static_cast<unsigned>(plan.report);
        if (report > STDERR_FILENO + 1) {
            ::syscall(SYS_close_range, STDERR_FILENO + 1, report - 1, 0);
        }
        ::syscall(SYS_close_range, report + 1, ~0U, 0);
    }
    const unsigned long none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, kKernelSigsetSize);
    ::syscall(SYS_execve, plan.executable, plan.argv, plan.envp);
    failChild(plan.report, errno);
}

using CloneFunction = int (*)(int (*)(void*), void*, int, void*, ...);

// The C library's clone. ThreadSanitizer's stand-in treats every clone as a fork and marks the
// thread state it shares with a CLONE_VM child, after which it no longer sees that thread's
// locks: the sanitizer must not know of this child at all.
CloneFunction libraryClone() {
#if defined(__SANITIZE_THREAD__)
    static const auto function = reinterpret_cast<CloneFunction>(::dlsym(RTLD_NEXT, "clone"));
    if (function != nullptr) {
        return function;
    }
#endif
    return ::clone;
}

// Starts the child and returns once it has called exec or ended: its number, or -1 with the
// error in *error. Every signal stays blocked on this thread meanwhile, so that none is handled
// in the child before it has set the handlers to their defaults.
pid_t startChild(const ChildPlan& plan, int* error) {
    void* memory = ::mmap(nullptr, kChildStack + kGuardPage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) {
        *error = errno;
        return -1;
    }
    ::mprotect(memory, kGuardPage, PROT_NONE);
    char* const stackTop = static_cast<char*>(memory) + kChildStack + kGuardPage;
    const unsigned long all = ~0UL;
    unsigned long saved = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &saved, kKernelSigsetSize);
    const pid_t pid = libraryClone()(runChild, stackTop, CLONE_VM | CLONE_VFORK | SIGCHLD,
                                     const_cast<ChildPlan*>(&plan));
    *error = pid < 0 ? errno : 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &saved, nullptr, kKernelSigsetSize);
    ::munmap(memory, kChildStack + kGuardPage);
    return pid;
}

// The kernel sends the death signal when the thread that started the child ends, not the
// process: tools are started from worker threads that end, some while a stopped tool still has
// its grace period. So children are started on one thread that lives as long as the process.
// When that thread can't be started, the caller's thread starts the child (its tool then ends
// with that thread) and the next start tries the thread again.
class Spawner {
public:
    // The child's number, or -1 with the errno of the start in *error.
    pid_t start(const ChildPlan& plan, int* error) {
        const std::lock_guard caller(m_callMutex);
        if (!m_isServed) {
            std::thread thread;
            m_isServed = WalkBudget::tryStart(thread, [this] { serve(); });
            if (m_isServed) {
                thread.detach();
            }
        }
        if (!m_isServed) {
            return startChild(plan, error);
        }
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
            m_pid = startChild(*m_plan, &m_error);
            m_plan = nullptr;
            m_done.notify_one();
        }
    }

    std::mutex m_callMutex; // one start at a time
    bool m_isServed = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const ChildPlan* m_plan = nullptr;
    pid_t m_pid = -1;
    int m_error = 0;
};

// Reads the report pipe: the child's number once its exec worked, else the error of its failed
// step (the child reaped). reportWrite is closed here: only the child keeps it then.
Spawned awaitExec(pid_t pid, int error, UniqueFd& reportWrite, const UniqueFd& reportRead,
                  int guard) {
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
        if (guard >= 0) {
            tellGuardFromChild(guard, '-', pid); // before the reap frees the number
        }
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return {0, childError};
    }
    return {pid, 0};
}

Spawned launch(Spawner& spawner, ChildPlan& plan) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return {0, errno};
    }
    const UniqueFd reportRead(ends[0]);
    UniqueFd reportWrite(ends[1]);
    plan.parent = ::getpid();
    plan.report = reportWrite.get();
    int error = 0;
    const pid_t pid = spawner.start(plan, &error);
    return awaitExec(pid, error, reportWrite, reportRead, plan.guard);
}

// Kills the groups it was told of when the other end of its standard input closes: this
// process has ended. Only numbers are read; anything else is skipped.
constexpr const char* kGuardScript = R"(trap '' HUP INT TERM QUIT PIPE
groups=' '
while read -r line; do
  number=${line#?}
  case $number in ''|*[!0-9]*) continue ;; esac
  case $line in
  +*) groups="$groups$number " ;;
  -*) case $groups in *" $number "*) groups="${groups%% $number *} ${groups#* $number }" ;; esac ;;
  esac
done
for number in $groups; do kill -9 "-$number" 2>/dev/null; done
)";

// The guard process of this process, started on first need and again after it went away.
class Guard {
public:
    // The socket to the guard, starting one when none runs; -1 when none can be started. The
    // caller holds lock() while it uses the descriptor.
    int socket(Spawner& spawner) {
        if (m_socket && !hasEnded()) {
            return m_socket.get();
        }
        m_socket.reset();
        int ends[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            return -1;
        }
        UniqueFd ours(ends[0]);
        const UniqueFd theirs(ends[1]);
        // A guard that stops reading (stopped by a debugger, say) must never hold up a start or
        // the end of a tool: a message that doesn't fit is dropped. Its own end blocks.
        if (::fcntl(ours.get(), F_SETFL, O_NONBLOCK) != 0) {
            return -1;
        }
        const UniqueFd nothing(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (!nothing) {
            return -1;
        }
        const std::vector<std::string> arguments = {"tarvik-tool-guard", "-c", kGuardScript};
        const std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
        std::vector<char*> argv = pointersTo(arguments);
        std::vector<char*> envp = pointersTo(environment);
        ChildPlan plan;
        plan.executable = "/bin/sh";
        plan.argv = argv.data();
        plan.envp = envp.data();
        plan.sources[STDIN_FILENO] = theirs.get();
        plan.sources[STDOUT_FILENO] = nothing.get();
        plan.sources[STDERR_FILENO] = nothing.get();
        plan.isNewSession = true; // no terminal's signals, no group of ours
        plan.endsWithParent = false;
        const Spawned started = launch(spawner, plan);
        if (started.error != 0) {
            return -1;
        }
        // Its number is of no interest: it ends by itself, and init reaps it once this process
        // is gone. Until then it stays our child; a reaper of all children (none here) would
        // take it.
        m_pid = started.pid;
        m_socket = std::move(ours);
        return m_socket.get();
    }

    void forget(pid_t group) {
        const std::lock_guard lock(m_mutex);
        if (!m_socket) {
            return;
        }
        char text[24];
        std::size_t start = sizeof text;
        text[--start] = '\n';
        for (auto number = static_cast<unsigned long>(group); start > 1;) {
            text[--start] = static_cast<char>('0' + number % 10);
            number /= 10;
            if (number == 0) {
                break;
            }
        }
        text[--start] = '-';
        ssize_t sent = 0;
        do {
            sent = ::send(m_socket.get(), text + start, sizeof text - start, MSG_NOSIGNAL);
        } while (sent < 0 && errno == EINTR);
        if (sent < 0 && errno != EAGAIN) {
            m_socket.reset(); // the guard is gone; the next start starts another
        }
    }

    std::mutex& mutex() { return m_mutex; }

    // The guard never writes: its end of the socket reads as closed only once it has ended,
    // which also leaves it to be reaped.
    bool hasEnded() const {
        pollfd ready{m_socket.get(), POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0) {
            return false;
        }
        while (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
        }
        return true;
    }
    pid_t pid() const { return m_pid; }
    // In a process forked from this one: the parent's socket, which must not keep its guard
    // from seeing the parent's end.
    void abandon() { ::close(m_socket.release()); }

private:
    std::mutex m_mutex;
    UniqueFd m_socket;
    pid_t m_pid = 0;
};

// What starting programs needs in this process, made on first use. Never destroyed: the
// spawner's thread runs until the process ends. A process forked from this one has a copy
// without the thread and the guard, and makes its own.
struct ProcessState {
    pid_t owner = ::getpid();
    Spawner spawner;
    Guard guard;
};

ProcessState& processState() {
    static std::mutex mutex;
    static ProcessState* current = nullptr;
    const std::lock_guard lock(mutex);
    if (current == nullptr || current->owner != ::getpid()) {
        if (current != nullptr) {
            current->guard.abandon();
        }
        current = new ProcessState;
    }
    return *current;
}

} // namespace

Spawned spawnProcess(const SpawnRequest& request) {
    if (const int error = failingStartsError.load(); error != 0) {
        return {0, error};
    }
    std::vector<char*> argv = pointersTo(request.arguments);
    std::vector<char*> envp;
    if (request.environment) {
        envp = pointersTo(*request.environment);
    }
    ChildPlan plan;
    plan.executable = request.executable.c_str();
    plan.argv = argv.data();
    plan.envp = request.environment ? envp.data() : environ;
    plan.sources[STDIN_FILENO] = request.input;
    plan.sources[STDOUT_FILENO] = request.output;
    plan.sources[STDERR_FILENO] = request.error;
    plan.isNewSession = request.isNewSession;
    plan.endsWithParent = request.lifetime == SpawnRequest::Lifetime::endsWithThisProcess;
    ProcessState& state = processState();
    if (!plan.endsWithParent) {
        return launch(state.spawner, plan);
    }
    // The guard's socket stays as it is until the child has told it its group.
    const std::lock_guard lock(state.guard.mutex());
    plan.guard = state.guard.socket(state.spawner);
    return launch(state.spawner, plan);
}

bool signalGroup(pid_t group, int signal) {
    return group > 0 && ::kill(-group, signal) == 0;
}

void forgetGroup(pid_t group) {
    if (group > 0) {
        processState().guard.forget(group);
    }
}

void failStartsWith(int error) {
    failingStartsError = error;
}

pid_t guardProcess() {
    ProcessState& state = processState();
    const std::lock_guard lock(state.guard.mutex());
    return state.guard.socket(state.spawner) >= 0 ? state.guard.pid() : 0;
}

} // namespace tarvik::platform
