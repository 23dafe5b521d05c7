/*
 * Keeps process-wide thread limits in two atomics: a count of helper threads checked against a
 * budget from the core count, and a switch that makes thread starts fail. capThreadReservations
 * changes allocator and default stack settings for threads started later.
 */
#include "platform/ThreadBudget.h"

#include <algorithm>
#include <atomic>

#include <malloc.h>
#include <pthread.h>

namespace tarvik::platform::ThreadBudget {

namespace {

std::atomic<std::size_t> helpersRunning{0};
std::atomic<bool> startsRefused{false};

std::size_t helperBudget() {
    const unsigned cores = std::thread::hardware_concurrency();
    // An unknown core count (0) counts as one, giving 2 helpers; 4 cores give 8, and 16 cores stop
    // at 16.
    return 2 * std::clamp<std::size_t>(cores, 1, 8);
}

} // namespace

bool takeHelper() {
    const std::size_t budget = helperBudget();
    std::size_t taken = helpersRunning.load(std::memory_order_relaxed);
    // A failed exchange reloads taken, so the budget check runs again and the count never passes
    // the budget.
    do {
        if (taken >= budget) {
            return false;
        }
    } while (!helpersRunning.compare_exchange_weak(taken, taken + 1, std::memory_order_relaxed));
    return true;
}

void giveHelper() {
    helpersRunning.fetch_sub(1, std::memory_order_relaxed);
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
    if (::pthread_attr_getstacksize(&attributes, &current) == 0 &&
        (current == 0 || current > bytes)) {
        ::pthread_attr_setstacksize(&attributes, bytes);
        ::pthread_setattr_default_np(&attributes);
    }
    ::pthread_attr_destroy(&attributes);
}

} // namespace tarvik::platform::ThreadBudget
