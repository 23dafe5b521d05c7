#pragma once
// How long a test waits for something it expects before it calls the wait a hang.

#include <chrono>

namespace tarvik::testing {

// A wait returns as soon as its condition holds, so its limit never decides a result on a working
// build: it only ends a test that hangs. Under the sanitizers on a loaded two-core machine a full
// scan of a fixture home takes many seconds, so the guard is minutes, not seconds.
inline constexpr std::chrono::milliseconds kHangGuard{120'000};
inline constexpr int kHangGuardMs = static_cast<int>(kHangGuard.count());

} // namespace tarvik::testing
