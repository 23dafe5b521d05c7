#pragma once
// Runs work on a thread of its own where the kernel refuses statx: of a descriptor itself
// (AT_EMPTY_PATH) with a given error, as a file system can fail the look at a folder that did
// open; or every statx, as on an older kernel or in a sandbox, then also counting the questions
// for mount ids. A seccomp filter on that thread alone (and the threads it starts): the rest of
// the test program looks as usual. Where the filter can't be set, the reason comes back instead.

#include "support/SeccompFilter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>

namespace tarvik::testing {

// Empty when work ran with the fault set, else why it didn't run.
inline std::string withStatxOfDescriptorsFailing(int error, const std::function<void()>& work) {
    std::vector<struct sock_filter> filter = seccomp::opening();
    filter.insert(filter.end(), {
                                    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_statx, 0, 3),
                                    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, seccomp::lowHalfOf(2)),
                                    BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 0, 1),
                                    BPF_STMT(BPF_RET | BPF_K, seccomp::refusal(error)),
                                    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                                });
    return seccomp::runFiltered(std::move(filter), work);
}

// What a sandbox may refuse besides statx, which is refused always.
enum class AlsoRefused {
    nothing,
    fileHandles, // name_to_handle_at, so the mount ids can't be asked for
};

// Runs work on a thread of its own where every statx fails with ENOSYS, as on a kernel or in a
// sandbox without it; empty when it ran, else why it didn't.
inline std::string withoutStatx(AlsoRefused also, const std::function<void()>& work) {
    const __u32 handles = also == AlsoRefused::fileHandles ? __NR_name_to_handle_at : __NR_statx;
    std::vector<struct sock_filter> filter = seccomp::opening();
    filter.insert(filter.end(), {
                                    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_statx, 2, 0),
                                    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, handles, 1, 0),
                                    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                                    BPF_STMT(BPF_RET | BPF_K, seccomp::refusal(ENOSYS)),
                                });
    return seccomp::runFiltered(std::move(filter), work);
}

// withoutStatx(AlsoRefused::nothing, work), with every name_to_handle_at of the work (its own
// threads' too) counted into calls: each is handed to this test's thread, which lets it run.
inline std::string withoutStatxCountingHandles(std::int64_t& calls,
                                               const std::function<void()>& work) {
    if (!seccomp::kIsWritten) {
        return seccomp::kNotWritten;
    }
    std::vector<struct sock_filter> filter = seccomp::opening();
    filter.insert(filter.end(),
                  {
                      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_statx, 2, 0),
                      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_name_to_handle_at, 2, 0),
                      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                      BPF_STMT(BPF_RET | BPF_K, seccomp::refusal(ENOSYS)),
                      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
                  });
    calls = 0;
    return seccomp::runSupervised(
        std::move(filter),
        [&](const struct seccomp_notif&, struct seccomp_notif_resp& answer) {
            ++calls;
            answer.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        },
        work);
}

} // namespace tarvik::testing
