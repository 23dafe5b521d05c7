#pragma once
// Walks under descriptor pressure: a branching tree that a walk keeping folders open for their
// subfolders holds many descriptors of, the process's descriptor limit lowered for one scope,
// and many calls at once.

#include "platform/DescriptorBudget.h"
#include "platform/UniqueFd.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <latch>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

namespace tarvik::testing {

// levels folders one inside the other from relative down, each holding a file and four side
// folders with a file each: a comb. The number of files.
inline std::int64_t buildComb(FixtureTree& tree, std::string_view relative, int levels,
                              std::int64_t fileSize = 1'000) {
    std::string level(relative);
    std::int64_t files = 0;
    for (int index = 0; index < levels; ++index) {
        tree.file(level + "/file", fileSize);
        for (const char* side : {"/a", "/b", "/c", "/d"}) {
            tree.file(level + side + "/file", fileSize);
        }
        files += 5;
        level += "/next";
    }
    return files;
}

// Starts body on a thread. Every thread these helpers start is of this one kind, and one of it
// starts and ends (meetThreads) before any shortage: the undefined-behaviour checker looks at a
// thread's state as the thread starts and again as it ends, the first look at a kind reads
// memory through a pipe, and with no descriptor for that pipe it reports an invalid vptr for
// nothing.
inline std::jthread startThread(std::function<void()> body) {
    return std::jthread(std::move(body));
}
inline void meetThreads() {
    startThread([] {});
}

// The descriptor limit under which exactly spare descriptors are free. A new descriptor takes
// the lowest free number below the limit, so one open far above it (one a parent process left
// open, say) takes no room below it and is not counted. -1 when the descriptors can't be listed.
// Takes every descriptor the process has left (each an open /dev/null) into taken.
inline void takeEveryFreeDescriptor(std::vector<platform::UniqueFd>& taken) {
    while (true) {
        platform::UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!fd) {
            return;
        }
        taken.push_back(std::move(fd));
    }
}

inline int limitLeaving(int spare) {
    std::set<int> open;
    DIR* listing = ::opendir("/proc/self/fd");
    if (listing == nullptr) {
        return -1;
    }
    while (const struct dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] != '.') {
            open.insert(std::atoi(entry->d_name));
        }
    }
    open.erase(::dirfd(listing)); // closed again now
    ::closedir(listing);
    int number = 0;
    for (int free = 0;; ++number) {
        if (open.contains(number)) {
            continue;
        }
        if (++free > spare) {
            break;
        }
    }
    return number;
}

// The soft limit on descriptors lowered to leave spare free, until the end of the scope.
class LowDescriptorLimit {
public:
    explicit LowDescriptorLimit(int spare) {
        m_isSet = ::getrlimit(RLIMIT_NOFILE, &m_saved) == 0;
        struct rlimit low = m_saved;
        const int limit = limitLeaving(spare);
        low.rlim_cur = static_cast<rlim_t>(limit);
        m_isSet = m_isSet && limit > 0 && ::setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    ~LowDescriptorLimit() {
        if (m_isSet) {
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
        }
    }
    LowDescriptorLimit(const LowDescriptorLimit&) = delete;
    LowDescriptorLimit& operator=(const LowDescriptorLimit&) = delete;

    bool isSet() const { return m_isSet; }

private:
    struct rlimit m_saved {};
    bool m_isSet = false;
};

// Runs call(0) .. call(count - 1) on as many threads, let go together while the descriptor limit
// leaves spare free; returns once all ended, the limit restored. False where
// the limit can't be lowered.
inline bool runAtOnceWithFewDescriptors(int count, int spare,
                                        const std::function<void(int)>& call) {
    meetThreads();
    std::vector<std::jthread> threads;
    threads.reserve(static_cast<std::size_t>(count));
    const LowDescriptorLimit limit(spare);
    if (!limit.isSet()) {
        return false;
    }
    std::latch ready(count);
    for (int index = 0; index < count; ++index) {
        threads.push_back(startThread([&, index] {
            ready.arrive_and_wait();
            call(index);
        }));
    }
    threads.clear();
    return true;
}

// Runs call on a thread while every free descriptor of the process but leaveFree is taken; they
// are all given back once call waits for one (DescriptorBudget) or has ended. What call answered:
// true only when it waited and then did its work, false when it gave up at once. A bound of
// minutes guards only against a hang.
inline bool succeedsOnceDescriptorsComeBack(const std::function<bool()>& call, int leaveFree = 0) {
    std::mutex mutex;
    std::vector<platform::UniqueFd> taken;
    std::atomic<bool> isFull{false};
    std::atomic<bool> isDone{false};
    bool answer = false;
    // The thread that gives the descriptors back ends as call takes them: call may hold all but
    // one by then.
    meetThreads();
    std::jthread giver = startThread([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!isDone && !(isFull && platform::DescriptorBudget::waitsForDescriptorsNow() > 0) &&
               std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const std::lock_guard lock(mutex);
        taken.clear();
    });
    const bool ran = runAtOnceWithFewDescriptors(1, 8, [&](int) {
        {
            const std::lock_guard lock(mutex);
            takeEveryFreeDescriptor(taken);
            for (int index = 0; index < leaveFree && !taken.empty(); ++index) {
                taken.pop_back();
            }
        }
        isFull = true;
        answer = call();
        isDone = true;
    });
    isDone = true;
    giver.join();
    EXPECT_TRUE(ran) << "the descriptor limit can't be lowered here";
    return ran && answer;
}

// Runs call with a stop on a thread while every free descriptor of the process is taken, and
// requests the stop once call waits for a descriptor; the descriptors stay taken until call has
// ended. Meanwhile every wait for descriptors lasts as long as the guard, so that a wait the stop
// doesn't reach ends only there. True when call waited and the stop ended it: it returned before
// the guard of minutes, which guards only against a hang. call runs once first without the
// pressure: the undefined-behaviour checker and the C library need descriptors the first time.
inline bool endsWhenStoppedWaitingForDescriptors(const std::function<void(std::stop_token)>& call) {
    call({});
    meetThreads();
    constexpr auto kGuard = std::chrono::minutes(2);
    platform::DescriptorBudget::setPatience(std::chrono::minutes(10));
    std::stop_source stop;
    std::atomic<bool> isDone{false};
    bool hasWaited = false;
    {
        const LowDescriptorLimit limit(8);
        EXPECT_TRUE(limit.isSet()) << "the descriptor limit can't be lowered here";
        std::vector<platform::UniqueFd> taken;
        takeEveryFreeDescriptor(taken);
        const std::jthread running = startThread([&] {
            call(stop.get_token());
            isDone = true;
        });
        auto hang = std::chrono::steady_clock::now() + kGuard;
        while (!isDone && platform::DescriptorBudget::waitsForDescriptorsNow() == 0 &&
               std::chrono::steady_clock::now() < hang) {
            std::this_thread::yield();
        }
        hasWaited = platform::DescriptorBudget::waitsForDescriptorsNow() > 0;
        stop.request_stop();
        hang = std::chrono::steady_clock::now() + kGuard;
        while (!isDone && std::chrono::steady_clock::now() < hang) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(hasWaited) << "the call never waited for a descriptor";
        EXPECT_TRUE(isDone) << "the stop didn't end the wait for descriptors";
        hasWaited = hasWaited && isDone;
        // Given back before the thread is joined, so that a call the stop didn't reach ends.
        taken.clear();
    }
    platform::DescriptorBudget::setPatience(platform::DescriptorBudget::kPatience);
    return hasWaited;
}

} // namespace tarvik::testing
