#pragma once
// Runs work on a thread of its own where the kernel refuses statx: of a descriptor itself
// (AT_EMPTY_PATH) with a given error, as a file system can fail the look at a folder that did
// open; or every statx, as on an older kernel or in a sandbox. A seccomp filter on that thread
// alone: the rest of the test program looks as usual. Where the filter can't be set, the reason
// comes back instead.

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

namespace statxFault {

// Runs work on a thread of its own under filter; empty when it ran, else why it didn't.
inline std::string runFiltered(struct sock_filter* filter, unsigned short length,
                               const std::function<void()>& work) {
    struct sock_fprog program {};
    program.len = length;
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
}

} // namespace statxFault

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
    return statxFault::runFiltered(filter, sizeof filter / sizeof filter[0], work);
#endif
}

// What a sandbox may refuse besides statx, which is refused always.
enum class AlsoRefused {
    nothing,
    fileHandles, // name_to_handle_at, so the mount ids can't be asked for
};

// Runs work on a thread of its own where every statx fails with ENOSYS, as on a kernel or in a
// sandbox without it; empty when it ran, else why it didn't.
inline std::string withoutStatx(AlsoRefused also, const std::function<void()>& work) {
#if defined(__x86_64__)
    constexpr __u32 kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr __u32 kArch = AUDIT_ARCH_AARCH64;
#else
    static_cast<void>(also);
    static_cast<void>(work);
    return "no seccomp filter written for this architecture";
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    const __u32 handles = also == AlsoRefused::fileHandles ? __NR_name_to_handle_at : __NR_statx;
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_statx, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, handles, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
    };
    return statxFault::runFiltered(filter, sizeof filter / sizeof filter[0], work);
#endif
}

} // namespace tarvik::testing
