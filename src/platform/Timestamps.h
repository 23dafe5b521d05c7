#pragma once
// Nanosecond time stamps and dates that saturate instead of overflowing for times past the year
// 2262.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>

namespace tarvik::platform {

// seconds × 1,000,000,000 + nanoseconds, clamped to the range of int64_t.
constexpr std::int64_t saturatingNanoseconds(std::int64_t seconds, std::int64_t nanoseconds) {
    constexpr std::int64_t kPerSecond = 1'000'000'000;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    if (seconds > kMax / kPerSecond) {
        return kMax;
    }
    if (seconds < kMin / kPerSecond) {
        return kMin;
    }
    const std::int64_t whole = seconds * kPerSecond;
    if (nanoseconds > 0 && whole > kMax - nanoseconds) {
        return kMax;
    }
    if (nanoseconds < 0 && whole < kMin - nanoseconds) {
        return kMin;
    }
    return whole + nanoseconds;
}

constexpr std::int64_t saturatingNanoseconds(const timespec& time) {
    return saturatingNanoseconds(static_cast<std::int64_t>(time.tv_sec),
                                 static_cast<std::int64_t>(time.tv_nsec));
}

// A file time (whole seconds since 1970) as a date; times past the clock's range stop at its
// ends instead of wrapping, so a far-future time stays in the future.
constexpr std::chrono::system_clock::time_point saturatingDate(std::int64_t seconds) {
    using Clock = std::chrono::system_clock;
    constexpr std::int64_t kLatest =
        std::chrono::floor<std::chrono::seconds>(Clock::duration::max()).count();
    constexpr std::int64_t kEarliest =
        std::chrono::ceil<std::chrono::seconds>(Clock::duration::min()).count();
    return Clock::time_point(std::chrono::seconds(std::clamp(seconds, kEarliest, kLatest)));
}

constexpr std::chrono::system_clock::time_point saturatingDate(const timespec& time) {
    return saturatingDate(static_cast<std::int64_t>(time.tv_sec));
}

} // namespace tarvik::platform
