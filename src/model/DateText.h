#pragma once
// Dates and times as the interface language writes them: the abbreviated date ("Dec 15, 2026")
// and the short time without seconds ("3:07 PM"). Each language's catalog gives the patterns and
// the month names, so a date reads the same in the window, the rows and the AI question.

#include <chrono>
#include <string>
#include <string_view>

namespace tarvik::model::DateText {

using Clock = std::chrono::system_clock;

// "Dec 15, 2026" in local time; empty for a time the calendar can't show.
std::string abbreviatedDate(Clock::time_point date);

// "3:07 PM" in local time, without seconds.
std::string shortTime(Clock::time_point time);

// "Dec 15, 2026 at 3:07 PM".
std::string dateAndTime(Clock::time_point time);

// A pattern filled in from the parts of a local time: d, dd (day), M, MM, MMM (month: number,
// two digits, abbreviated name), y, yyyy (year), h, hh (12-hour clock), H, HH (24-hour clock),
// mm (minute), a (AM or PM); text between single quotes and every other character as it stands.
std::string formatted(std::string_view pattern, Clock::time_point time);

} // namespace tarvik::model::DateText
