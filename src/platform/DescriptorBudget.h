#pragma once
// The process's descriptors as all its parts share them: how many folder descriptors the walks
// may keep open for later use, the one wait for descriptors to come back when the process is out
// of them (which a stop ends at once), and the opens that wait so.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stop_token>

namespace tarvik::platform::DescriptorBudget {

// A folder descriptor kept open past its listing (for opening its subfolders). The budget is a
// quarter of the process's descriptor limit, at most 256, and nothing for a short while after
// a wait for descriptors began.
bool takeKeptFolder();
void giveKeptFolder();

// How long one open waits in all for descriptors to come back before it gives up.
inline constexpr std::chrono::milliseconds kPatience{5'000};

// One caller's wait for descriptors, over as many attempts as it needs, kPatience in all. A
// descriptor this process closes (through UniqueFd) while it waits ends the wait at once (the
// close itself never waits for that); one closed as the wait begins, or some other way, is seen
// within a few milliseconds.
class Patience {
public:
    // errno is kept.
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

// For tests: how many times this process has waited for descriptors to come back, in all.
std::int64_t descriptorWaits();

// For tests: how long a wait for descriptors begun from now on lasts at most (kPatience unless
// set), so that a test can tell a wait a stop ended from one that ran out of patience.
void setPatience(std::chrono::milliseconds patience);

bool isOutOfDescriptors(int error);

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

} // namespace tarvik::platform::DescriptorBudget
