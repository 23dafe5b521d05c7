#pragma once
// Runs work on a thread of its own where listing one folder fails as a failing disk or a process
// out of descriptors makes it fail: its reads (getdents64) or its opening for a listing (as
// FolderReader opens) give an error. A seccomp filter on that thread alone hands those calls to
// this test thread, which tells the folder by the path of the descriptor they name; every other
// call runs as usual. Where the filter can't be set, the reason comes back instead.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarvik::testing {

enum class ListingStep { open, read };

// Empty when work ran with the fault set, else why it didn't run. folderSuffix ends the path of
// the folder whose listing fails ("/Trash/files").
inline std::string withListingFailing(const std::string& folderSuffix, ListingStep step, int error,
                                      const std::function<void()>& work) {
#if defined(__x86_64__)
    constexpr __u32 kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr __u32 kArch = AUDIT_ARCH_AARCH64;
#else
    static_cast<void>(folderSuffix);
    static_cast<void>(step);
    static_cast<void>(error);
    static_cast<void>(work);
    return "no seccomp filter written for this architecture";
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    // FolderReader's flags for a folder it lists; the low half of the flags argument.
    constexpr __u32 kListingFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;
    constexpr __u32 kFlags =
        offsetof(struct seccomp_data, args[2]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_getdents64, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFlags),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kListingFlags, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    struct sock_fprog program {};
    program.len = static_cast<unsigned short>(sizeof filter / sizeof filter[0]);
    program.filter = filter;

    std::promise<int> listenerPromise;
    std::future<int> listenerFuture = listenerPromise.get_future();
    std::atomic<bool> done{false};
    std::string why;
    std::thread worker([&] {
        // Both hold for this thread only, which ends with the work.
        int listener = -1;
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0) {
            listener = static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                                  SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
        }
        if (listener < 0) {
            why = std::string("no seccomp filter allowed: ") + std::strerror(errno);
        }
        listenerPromise.set_value(listener);
        if (listener >= 0) {
            work();
        }
        done = true;
    });
    const int listener = listenerFuture.get();
    // The path a descriptor of the work names, through this process's own table.
    const auto pathOf = [](std::uint64_t fd) {
        char target[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(static_cast<int>(fd));
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
    };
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
        const bool isRead = call.data.nr == __NR_getdents64;
        const bool fails = (isRead ? step == ListingStep::read : step == ListingStep::open) &&
                           pathOf(call.data.args[0]).ends_with(folderSuffix);
        struct seccomp_notif_resp answer {};
        answer.id = call.id;
        if (fails) {
            answer.error = -error;
        } else {
            answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        }
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &answer);
    }
    worker.join();
    if (listener >= 0) {
        ::close(listener);
    }
    return why;
#endif
}

} // namespace tarvik::testing
