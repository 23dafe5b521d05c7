#include "platform/DescriptorBudget.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tarvik::platform::DescriptorBudget {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<std::size_t> keptFolders{0};
std::atomic<Clock::rep> keepAgainAt{0};
std::atomic<std::int64_t> descriptorWaitCount{0};
std::atomic<std::chrono::milliseconds::rep> patienceLength{kPatience.count()};

constexpr std::size_t kMaxKeptFolders = 256;
// No folder is kept for this long after a wait for descriptors began, so that the kept ones go
// back as their subfolders are opened.
constexpr auto kKeepPause = std::chrono::milliseconds(100);

std::size_t keptBudget() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kMaxKeptFolders;
    }
    return std::min<std::size_t>(kMaxKeptFolders, static_cast<std::size_t>(limit.rlim_cur / 4));
}

// The closes of descriptors so far, and the waits woken by them.
struct Closes {
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::size_t> waiting{0};
    std::mutex mutex;
    std::condition_variable closed;

    void wake() {
        // A wait that saw the old count holds the lock until it sleeps: taking it here means it
        // sleeps already, or sees the new count. The closer never waits for it, though: every
        // close of a removal or a walk comes here while anyone waits, and the woken waits all
        // take this lock, so on a loaded machine each close could wait its turn behind them. A
        // wait that is just going to sleep misses this close and sees it a step later.
        { const std::unique_lock lock(mutex, std::try_to_lock); }
        closed.notify_all();
    }
};

Closes& closes() {
    // Never destroyed: descriptors close until the very end of the process.
    static Closes* const all = new Closes;
    return *all;
}

} // namespace

bool takeKeptFolder() {
    if (Clock::now().time_since_epoch().count() < keepAgainAt.load(std::memory_order_relaxed)) {
        return false;
    }
    std::size_t taken = keptFolders.load(std::memory_order_relaxed);
    const std::size_t budget = keptBudget();
    do {
        if (taken >= budget) {
            return false;
        }
    } while (!keptFolders.compare_exchange_weak(taken, taken + 1, std::memory_order_relaxed));
    return true;
}

void giveKeptFolder() {
    keptFolders.fetch_sub(1, std::memory_order_relaxed);
}

bool isOutOfDescriptors(int error) {
    return error == EMFILE || error == ENFILE;
}

std::int64_t descriptorWaits() {
    return descriptorWaitCount.load(std::memory_order_relaxed);
}

void setPatience(std::chrono::milliseconds patience) {
    patienceLength.store(patience.count(), std::memory_order_relaxed);
}

int tryOpenFolderAt(int parentFd, const char* name) {
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

int tryDuplicate(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

Patience::Patience(std::stop_token stop)
    : m_stop(std::move(stop)),
      m_deadline(Clock::now() +
                 std::chrono::milliseconds(patienceLength.load(std::memory_order_relaxed))) {
    // The caller looks at errno next (patiently does): the first use of the count of closes can
    // wait for another thread's (one asking for the waits going on) and leave EAGAIN there.
    const int error = errno;
    m_closed = closes().count.load();
    errno = error;
}

bool Patience::wait() {
    const int error = errno;
    const auto now = Clock::now();
    if (m_stop.stop_requested() || now >= m_deadline) {
        errno = error;
        return false;
    }
    keepAgainAt.store((now + kKeepPause).time_since_epoch().count(), std::memory_order_relaxed);
    // The step only matters for descriptors closed by other means than UniqueFd.
    const auto step = std::min<Clock::duration>(
        std::chrono::microseconds(50L << std::min(m_round++, 6)), m_deadline - now);
    descriptorWaitCount.fetch_add(1, std::memory_order_relaxed);
    Closes& all = closes();
    {
        // A stop wakes the wait as a close does.
        const std::stop_callback onStop(m_stop, [&all] { all.wake(); });
        std::unique_lock lock(all.mutex);
        all.waiting.fetch_add(1);
        all.closed.wait_for(
            lock, step, [&] { return all.count.load() != m_closed || m_stop.stop_requested(); });
        all.waiting.fetch_sub(1);
    }
    m_closed = all.count.load();
    errno = error;
    return !m_stop.stop_requested();
}

void descriptorClosed() {
    Closes& all = closes();
    // Counted only while someone waits: every close of a walk comes here, and a count shared by
    // all threads costs the walks time. A close just before a wait begins is seen a step later.
    if (all.waiting.load() > 0) {
        all.count.fetch_add(1);
        all.wake();
    }
}

std::size_t waitsForDescriptorsNow() {
    return closes().waiting.load();
}

int openFolderAt(int parentFd, const char* name, const std::stop_token& stop) {
    return patiently([&] { return tryOpenFolderAt(parentFd, name); }, stop);
}

int openToRead(const char* path, const std::stop_token& stop) {
    return patiently([&] { return ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); },
                     stop);
}

} // namespace tarvik::platform::DescriptorBudget
