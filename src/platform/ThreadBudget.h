#pragma once
// The threads of this process: one count of the walks' helper threads, so that walks started side
// by side (the scanners of one scan, each measuring several items at once) don't multiply them,
// the one way any part starts a thread, and the cap on what each thread reserves. What they share
// of descriptors is DescriptorBudget's.

#include <cstddef>
#include <system_error>
#include <thread>
#include <utility>

namespace tarvik::platform::ThreadBudget {

// Helper threads of all walks at once: twice the walk threads of one walk.
bool takeHelper();
void giveHelper();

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

} // namespace tarvik::platform::ThreadBudget
