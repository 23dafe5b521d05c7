/*
 * Holds process-wide counts that bound what concurrent folder walks use: helper threads, folders
 * kept open, and time spent waiting for descriptors. The counters are relaxed atomics; takeFrom's
 * compare-and-swap loop takes from them, and each successful take must be matched by one give
 * call. When an open fails for lack of descriptors, the waiting code moves keepAgainAt forward, so
 * takeKeptFolder refuses for kKeepPause while held folders close. It also lets thread starts be
 * refused, and trims the default thread stack and the malloc arenas.
 */
#include "platform/WalkBudget.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tarvik::platform::WalkBudget {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::size_t> helpersRunning{0};
std::atomic<std::size_t> keptFolders{0};
std::atomic<Clock::rep> keepAgainAt{0};
std::atomic<bool> startsRefused{false};
std::atomic<std::int64_t> waitsForDescriptors{0};

constexpr std::size_t kMaxKeptFolders = 256;
// No folder is kept for this long after a walk ran out of descriptors, so that the kept ones go
// back as their subfolders are opened.
constexpr auto kKeepPause = std::chrono::milliseconds(100);

std::size_t helperBudget() {
    const unsigned cores = std::thread::hardware_concurrency();
    // Twice the core count clamped to 1..8, so 2 to 16 helpers; an answer of 0 from
    // hardware_concurrency counts as one core.
    return 2 * std::clamp<std::size_t>(cores, 1, 8);
}

std::size_t keptBudget() {
    struct rlimit limit {};
    // A quarter of the soft descriptor limit, at most 256: a limit of 1024 gives 256 and one of
    // 400 gives 100. An unreadable or unlimited limit gives 256.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kMaxKeptFolders;
    }
    return std::min<std::size_t>(kMaxKeptFolders, static_cast<std::size_t>(limit.rlim_cur / 4));
}

// On failure compare_exchange_weak reloads taken, so the budget is checked again against the fresh
// count before each retry.
bool takeFrom(std::atomic<std::size_t>& count, std::size_t budget) {
    std::size_t taken = count.load(std::memory_order_relaxed);
    do {
        if (taken >= budget) {
            return false;
        }
    } while (!count.compare_exchange_weak(taken, taken + 1, std::memory_order_relaxed));
    return true;
}

// Runs attempt until it gives a descriptor, fails for another reason than a lack of
// descriptors, or patience runs out.
template <typename Attempt> int withPatience(const std::stop_token& stop, Attempt attempt) {
    int fd = attempt();
    // Only EMFILE or ENFILE lead to waiting; any other failure returns at once.
    if (fd >= 0 || !isOutOfDescriptors(errno)) {
        return fd;
    }
    const auto deadline = Clock::now() + kPatience;
    auto pause = std::chrono::microseconds(50);
    while (fd < 0 && isOutOfDescriptors(errno) && !stop.stop_requested() &&
           Clock::now() < deadline) {
        keepAgainAt.store((Clock::now() + kKeepPause).time_since_epoch().count(),
                          std::memory_order_relaxed);
        waitsForDescriptors.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::sleep_for(pause);
        // The pauses double from 50 µs up to a 2 ms cap: 50, 100, 200, 400, 800, 1600, then 2000
        // each time.
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(2));
        fd = attempt();
    }
    // After a stop or the deadline, the last failed attempt's result comes back.
    return fd;
}

} // namespace

bool takeHelper() {
    return takeFrom(helpersRunning, helperBudget());
}

void giveHelper() {
    helpersRunning.fetch_sub(1, std::memory_order_relaxed);
}

bool takeKeptFolder() {
    // During the pause set by a recent wait, no folder is kept, whatever the count.
    if (Clock::now().time_since_epoch().count() < keepAgainAt.load(std::memory_order_relaxed)) {
        return false;
    }
    return takeFrom(keptFolders, keptBudget());
}

void giveKeptFolder() {
    keptFolders.fetch_sub(1, std::memory_order_relaxed);
}

bool isOutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

std::int64_t descriptorWaits() {
    return waitsForDescriptors.load(std::memory_order_relaxed);
}

int tryOpenFolderAt(int parentFd, const char* name) {
    // O_NOFOLLOW with O_DIRECTORY makes a link fail instead of being followed.
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

int tryDuplicate(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int openFolderAt(int parentFd, const char* name, const std::stop_token& stop) {
    return withPatience(stop, [&] { return tryOpenFolderAt(parentFd, name); });
}

int duplicate(int fd, const std::stop_token& stop) {
    return withPatience(stop, [&] { return tryDuplicate(fd); });
}

// Sleeps once per call and leaves the retry to the caller; it answers false, without sleeping,
// once a stop was asked or the deadline passed.
bool pauseForDescriptors(Clock::time_point deadline, int attempt, const std::stop_token& stop) {
    if (stop.stop_requested() || Clock::now() >= deadline) {
        return false;
    }
    keepAgainAt.store((Clock::now() + kKeepPause).time_since_epoch().count(),
                      std::memory_order_relaxed);
    waitsForDescriptors.fetch_add(1, std::memory_order_relaxed);
    // With attempt capped at 6, the pauses run 50, 100, 200, up to 3200 µs from the seventh call
    // on.
    const auto pause = std::chrono::microseconds(50L << std::min(attempt, 6));
    std::this_thread::sleep_for(pause);
    return true;
}

void refuseThreadStarts(bool refuse) {
    startsRefused.store(refuse, std::memory_order_relaxed);
}

bool areThreadStartsRefused() {
    return startsRefused.load(std::memory_order_relaxed);
}

void capThreadReservations(std::size_t bytes) {
    // Threads beyond the arenas share them: a little waiting on a lock, no allocation failing.
    ::mallopt(M_ARENA_MAX, 4);
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0) {
        return;
    }
    std::size_t current = 0;
    // Only ever lowers the default stack: a default of 0 or one above bytes becomes bytes, so
    // threads made later with default attributes get it.
    if (::pthread_attr_getstacksize(&attributes, &current) == 0 &&
        (current == 0 || current > bytes)) {
        ::pthread_attr_setstacksize(&attributes, bytes);
        ::pthread_setattr_default_np(&attributes);
    }
    ::pthread_attr_destroy(&attributes);
}

} // namespace tarvik::platform::WalkBudget
