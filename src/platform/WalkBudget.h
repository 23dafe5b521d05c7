#pragma once
// What the walks of this process share, so that walks started side by side (the scanners of one
// scan, each measuring several items at once) neither multiply their threads nor run the process
// out of descriptors: one count of helper threads, one of folder descriptors kept open for later
// use, the one way a walk opens a folder, and the one way it starts a thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

namespace tarvik::platform::WalkBudget {

// Helper threads of all walks at once: twice the walk threads of one walk.
bool takeHelper();
void giveHelper();

// A folder descriptor kept open past its listing (for opening its subfolders). The budget is a
// quarter of the process's descriptor limit, at most 256, and nothing for a short while after
// a walk found the process out of descriptors.
bool takeKeptFolder();
void giveKeptFolder();

// How long one open waits in all for descriptors to come back before it gives up.
inline constexpr std::chrono::milliseconds kPatience{5'000};

// One caller's wait for descriptors, over as many attempts as it needs, kPatience in all. A
// descriptor this process closes (through UniqueFd) while it waits ends the wait at once; one
// closed just before, or some other way, is seen within a few milliseconds.
class Patience {
public:
    explicit Patience(std::stop_token stop);

    // Waits until a descriptor was closed since the last wait (since the start for the first),
    // then true: try again. False at once when patience ran out or stop is requested; a stop
    // ends the wait at once. errno is kept.
    bool wait();

private:
    std::stop_token m_stop;
    std::chrono::steady_clock::time_point m_deadline;
    std::uint64_t m_closed = 0;
    int m_round = 0;
};

// Wakes the waits for descriptors: one was closed.
void descriptorClosed();

// For tests: the waits for descriptors going on at this moment.
std::size_t waitsForDescriptorsNow();

// Opens the folder name in parentFd for listing: links not followed, never a FIFO or device.
// When the process is out of descriptors it waits (Patience) and tries again. -1 with errno set
// when the open failed; EMFILE or ENFILE then means the folder exists but no descriptor could
// be had.
int openFolderAt(int parentFd, const char* name, const std::stop_token& stop = {});
// The same for a file to read: links not followed, never blocking (a FIFO).
int openToRead(const char* path, const std::stop_token& stop = {});

// Runs attempt (an open or copy: a descriptor, or -1 with errno set) and, while the process is out
// of descriptors, again after each wait (Patience). The last attempt's answer.
template <typename Attempt> int patiently(Attempt attempt, const std::stop_token& stop = {});

// For a caller that must give back what it holds before it waits: one open or copy, no waiting.
int tryOpenFolderAt(int parentFd, const char* name);
int tryDuplicate(int fd);

bool isOutOfDescriptors(int error);

// For tests: how many times this process has waited for descriptors to come back, in all.
std::int64_t descriptorWaits();

// Starts work on a new thread in thread; false when the system can't start one (out of memory
// or threads): work was not run, and the caller does it some other way.
template <typename Thread, typename Work> bool tryStart(Thread& thread, Work&& work);

// For tests: while true, every tryStart fails as a system out of threads makes it fail.
void refuseThreadStarts(bool refuse);
bool areThreadStartsRefused();

// Makes threads started from now on reserve at most bytes of stack (the default is the stack
// limit of the process, often 8 MB), and keeps the memory allocator to a few arenas (by default
// it reserves 64 MB of address space for each of up to eight per core): many threads at once
// otherwise take a large share of a limited address space. Call once, early in main.
void capThreadReservations(std::size_t bytes);
// Enough for every thread of the engine and the window: none of them recurses deeply.
inline constexpr std::size_t kThreadStack = 2 * 1024 * 1024;

template <typename Attempt> int patiently(Attempt attempt, const std::stop_token& stop) {
    int fd = attempt();
    if (fd >= 0 || !isOutOfDescriptors(errno)) {
        return fd;
    }
    Patience patience(stop);
    while (fd < 0 && isOutOfDescriptors(errno) && patience.wait()) {
        fd = attempt();
    }
    return fd;
}

template <typename Thread, typename Work> bool tryStart(Thread& thread, Work&& work) {
    if (areThreadStartsRefused()) {
        return false;
    }
    try {
        thread = Thread(std::forward<Work>(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace tarvik::platform::WalkBudget
