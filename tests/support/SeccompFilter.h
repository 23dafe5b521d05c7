#pragma once
// What the fault helpers share for a seccomp filter on one thread of their own: the opening that
// lets other architectures' calls through and loads the call's number, where a call's argument
// lies, and the thread that sets the filter and runs the work under it.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvik::testing::seccomp {

#if defined(__x86_64__)
inline constexpr bool kIsWritten = true;
inline constexpr __u32 kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr bool kIsWritten = true;
inline constexpr __u32 kArch = AUDIT_ARCH_AARCH64;
#else
inline constexpr bool kIsWritten = false;
inline constexpr __u32 kArch = 0;
#endif

inline constexpr const char* kNotWritten = "no seccomp filter written for this architecture";

// Where the low half of a call's argument lies in what the filter looks at.
constexpr __u32 lowHalfOf(std::size_t argument) {
    return static_cast<__u32>(offsetof(struct seccomp_data, args) + argument * sizeof(__u64) +
                              (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0));
}

// The answer that fails a call with error.
constexpr __u32 refusal(int error) {
    return SECCOMP_RET_ERRNO | (static_cast<__u32>(error) & SECCOMP_RET_DATA);
}

// A filter's opening: a call of another architecture is let through, and the call's number is
// loaded for what follows.
inline std::vector<struct sock_filter> opening() {
    return {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
    };
}

// Sets filter on this thread (with flags for the seccomp call): the descriptor seccomp gives
// back (a listener's, with SECCOMP_FILTER_FLAG_NEW_LISTENER), or -1 with why set.
inline int setOnThisThread(std::vector<struct sock_filter>& filter, unsigned flags,
                           std::string& why) {
    struct sock_fprog program {};
    program.len = static_cast<unsigned short>(filter.size());
    program.filter = filter.data();
    int result = -1;
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0) {
        result = static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program));
    }
    if (result < 0) {
        why = std::string("no seccomp filter allowed: ") + std::strerror(errno);
    }
    return result;
}

// Runs work on a thread of its own under filter; empty when it ran, else why it didn't. The
// filter holds for that thread only, which ends with the work.
inline std::string runFiltered(std::vector<struct sock_filter> filter,
                               const std::function<void()>& work) {
    if (!kIsWritten) {
        return kNotWritten;
    }
    std::string why;
    std::thread([&] {
        if (setOnThisThread(filter, 0, why) >= 0) {
            work();
        }
    }).join();
    return why;
}

// Runs work on a thread of its own under filter, whose SECCOMP_RET_USER_NOTIF calls (the work's
// own threads' too) are handed to this thread: answer gives each one's answer (its id already
// set). Empty when the work ran, else why it didn't.
inline std::string runSupervised(
    std::vector<struct sock_filter> filter,
    const std::function<void(const struct seccomp_notif&, struct seccomp_notif_resp&)>& answer,
    const std::function<void()>& work) {
    if (!kIsWritten) {
        return kNotWritten;
    }
    std::promise<int> listenerPromise;
    std::future<int> listenerFuture = listenerPromise.get_future();
    std::atomic<bool> done{false};
    std::string why;
    std::thread worker([&] {
        const int listener = setOnThisThread(filter, SECCOMP_FILTER_FLAG_NEW_LISTENER, why);
        listenerPromise.set_value(listener);
        if (listener >= 0) {
            work();
        }
        done = true;
    });
    const int listener = listenerFuture.get();
    while (listener >= 0 && !done) {
        struct pollfd ready {
            listener, POLLIN, 0
        };
        if (::poll(&ready, 1, 20) <= 0 || (ready.revents & POLLIN) == 0) {
            continue;
        }
        struct seccomp_notif call {};
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &call) != 0) {
            continue;
        }
        struct seccomp_notif_resp response {};
        response.id = call.id;
        answer(call, response);
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
    }
    worker.join();
    if (listener >= 0) {
        ::close(listener);
    }
    return why;
}

} // namespace tarvik::testing::seccomp
