#pragma once
// Runs work on a thread of its own where the kernel refuses one system call with a given error,
// as a file system or a process out of descriptors can refuse it: every call of that number, or
// only those whose flags (the third argument, as of openat and unlinkat) are exactly the given
// ones. A seccomp filter on that thread alone (and what it starts): the rest of the test program
// runs as usual. Where the filter can't be set, the reason comes back.

#include "support/SeccompFilter.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::testing {

// Empty when work ran with the fault set, else why it didn't run. openFlags, when given, limits
// the fault to the calls whose third argument is exactly these flags (number must then be a call
// with flags there: __NR_openat, __NR_unlinkat).
inline std::string withCallFailing(long number, int error, const std::function<void()>& work,
                                   std::optional<unsigned> openFlags = std::nullopt) {
    std::vector<struct sock_filter> filter = seccomp::opening();
    if (openFlags) {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(number), 0, 3));
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, seccomp::lowHalfOf(2)));
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, *openFlags, 0, 1));
    } else {
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(number), 0, 1));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, seccomp::refusal(error)));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return seccomp::runFiltered(std::move(filter), work);
}

} // namespace tarvik::testing
