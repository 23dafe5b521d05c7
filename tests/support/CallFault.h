#pragma once
// Runs work on a thread of its own where the kernel refuses one system call with a given error,
// as a file system or a process out of descriptors can refuse it: every call of that number, or
// only the opens (openat) with exactly the given flags. A seccomp filter on that thread alone: the
// rest of the test program runs as usual. Where the filter can't be set, the reason comes back.

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvik::testing {

// Empty when work ran with the fault set, else why it didn't run. openFlags, when given, limits
// the fault to openat calls with exactly these flags (number must then be __NR_openat).
inline std::string withCallFailing(long number, int error, const std::function<void()>& work,
                                   std::optional<unsigned> openFlags = std::nullopt) {
#if defined(__x86_64__)
    constexpr __u32 kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr __u32 kArch = AUDIT_ARCH_AARCH64;
#else
    static_cast<void>(number);
    static_cast<void>(error);
    static_cast<void>(work);
    static_cast<void>(openFlags);
    return "no seccomp filter written for this architecture";
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    // The low half of the flags argument of openat.
    constexpr __u32 kFlags =
        offsetof(struct seccomp_data, args[2]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
    const auto refuse =
        static_cast<__u32>(SECCOMP_RET_ERRNO | (static_cast<__u32>(error) & SECCOMP_RET_DATA));
    std::vector<struct sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
    };
    if (openFlags) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(number), 0, 3));
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlags));
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, *openFlags, 0, 1));
    } else {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(number), 0, 1));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, refuse));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    struct sock_fprog program {};
    program.len = static_cast<unsigned short>(filter.size());
    program.filter = filter.data();
    std::string why;
    std::thread([&] {
        // Both hold for this thread only, which ends with the work.
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) {
            why = std::string("no seccomp filter allowed: ") + std::strerror(errno);
            return;
        }
        work();
    }).join();
    return why;
#endif
}

} // namespace tarvik::testing
