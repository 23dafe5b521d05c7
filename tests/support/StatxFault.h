#pragma once
// Runs work on a thread of its own where the kernel refuses statx of a descriptor itself
// (AT_EMPTY_PATH) with a given error, as a file system can fail the look at a folder that did
// open. A seccomp filter on that thread alone: the rest of the test program looks as usual, and
// names are still looked at. Where the filter can't be set, the reason comes back instead.

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvik::testing {

// Empty when work ran with the fault set, else why it didn't run.
inline std::string withStatxOfDescriptorsFailing(int error, const std::function<void()>& work) {
#if defined(__x86_64__)
    constexpr __u32 kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr __u32 kArch = AUDIT_ARCH_AARCH64;
#else
    static_cast<void>(error);
    static_cast<void>(work);
    return "no seccomp filter written for this architecture";
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    // The low half of the flags argument.
    constexpr __u32 kFlags =
        offsetof(struct seccomp_data, args[2]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_statx, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlags),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 0, 1),
        BPF_STMT(BPF_RET | BPF_K,
                 SECCOMP_RET_ERRNO | (static_cast<__u32>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program {};
    program.len = static_cast<unsigned short>(sizeof filter / sizeof filter[0]);
    program.filter = filter;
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
