#pragma once
// Runs work on a thread of its own where listing one folder fails as a failing disk or a process
// out of descriptors makes it fail: its reads (getdents64) or its opening for a listing (as
// FolderReader opens) give an error. A seccomp filter on that thread alone hands those calls to
// this test thread, which tells the folder by the path of the descriptor they name; every other
// call runs as usual. Where the filter can't be set, the reason comes back instead.

#include "support/SeccompFilter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>

namespace tarvik::testing {

enum class ListingStep { open, read };

// Empty when work ran with the fault set, else why it didn't run. folderSuffix ends the path of
// the folder whose listing fails ("/Trash/files").
inline std::string withListingFailing(const std::string& folderSuffix, ListingStep step, int error,
                                      const std::function<void()>& work) {
    if (!seccomp::kIsWritten) {
        return seccomp::kNotWritten;
    }
    // FolderReader's flags for a folder it lists.
    constexpr __u32 kListingFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;
    std::vector<struct sock_filter> filter = seccomp::opening();
    filter.insert(filter.end(), {
                                    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_getdents64, 4, 0),
                                    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
                                    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, seccomp::lowHalfOf(2)),
                                    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kListingFlags, 1, 0),
                                    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                                    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
                                });

    // The path a descriptor of the work names, through this process's own table.
    const auto pathOf = [](std::uint64_t fd) {
        char target[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(static_cast<int>(fd));
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
    };
    return seccomp::runSupervised(
        std::move(filter),
        [&](const struct seccomp_notif& call, struct seccomp_notif_resp& answer) {
            const bool isRead = call.data.nr == __NR_getdents64;
            const bool fails = (isRead ? step == ListingStep::read : step == ListingStep::open) &&
                               pathOf(call.data.args[0]).ends_with(folderSuffix);
            if (fails) {
                answer.error = -error;
            } else {
                answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            }
        },
        work);
}

} // namespace tarvik::testing
