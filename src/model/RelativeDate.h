#pragma once
// "just now", "3 months ago", "in 2 days": how dates appear in detail lines.

#include <chrono>
#include <string>

namespace tarvik::model {

using Clock = std::chrono::system_clock;

// "just now" when date and now are less than 60 seconds apart, in either direction;
// otherwise the full relative form in the largest whole unit ("1 hour ago", "in 2 days",
// "3 months ago", "2 years ago").
std::string relativeDescription(Clock::time_point date, Clock::time_point now = Clock::now());

} // namespace tarvik::model
