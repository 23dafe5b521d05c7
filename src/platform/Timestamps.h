#pragma once
// Nanosecond time stamps that saturate instead of overflowing for times past the year 2262.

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

} // namespace tarvik::platform
