#include "platform/Spawn.h"

#include "platform/ChildPlan.h"
#include "platform/ThreadBudget.h"
#include "platform/ToolGuard.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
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

TARVIK_CHILD_CODE void writeSlot(char* slot, long pid) {
    char digits[16];
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + pid % 10);
        pid /= 10;
    } while (pid > 0 && count < kSlotBytes - 2);
    for (std::size_t index = 1; index < kSlotBytes - 1; ++index) {
        slot[index] = index <= count ? digits[count - index] : ' ';
    }
    __atomic_store_n(slot, kLiveMark, __ATOMIC_RELEASE);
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
    if (plan.slot != nullptr) {
        writeSlot(plan.slot, ::syscall(SYS_getpid));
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
        if (!m_isThreadRunning) {
            std::thread thread;
            m_isThreadRunning = ThreadBudget::tryStart(thread, [this] { serve(); });
            if (m_isThreadRunning) {
                thread.detach();
            }
        }
        if (!m_isThreadRunning) {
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
    bool m_isThreadRunning = false;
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
                  char* slot) {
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
        if (slot != nullptr) {
            __atomic_store_n(slot, kFreeMark, __ATOMIC_RELEASE); // before the reap frees the number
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
    return awaitExec(pid, error, reportWrite, reportRead, plan.slot);
}

// What starting programs needs in this process, made on first use. Never destroyed: the
// spawner's thread runs until the process ends. A process forked from this one has a copy
// without the thread and the guard, and makes its own.
struct ProcessState {
    pid_t owner = ::getpid();
    Spawner spawner;
    ToolGuard guard{[this](ChildPlan& plan) { return launch(spawner, plan); }};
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

std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& text : strings) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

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
    // The guard's table stays as it is until the child has written its line.
    const std::lock_guard lock(state.guard.mutex());
    plan.slot = state.guard.slotForStart();
    const Spawned spawned = launch(state.spawner, plan);
    state.guard.started(plan.slot, spawned.pid);
    return spawned;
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
    return state.guard.slotForStart() != nullptr ? state.guard.pid() : 0;
}

} // namespace tarvik::platform
