/*
 * Fills a date pattern from the parts of a local time, letter run by letter run, and takes the
 * month names, AM and PM from the language catalog. abbreviatedDate and shortTime only supply
 * catalog patterns to formatted, and dateAndTime joins their two results. Every path ends in
 * formatted, which gives an empty string when the local calendar can't take the time.
 */
#include "model/DateText.h"

#include "model/Text.h"

#include <array>
#include <ctime>
#include <utility>

namespace tarvik::model::DateText {

namespace {

// month is tm_mon, so 0 is January. Any value outside 0 to 10 falls to the default, December;
// localParts lets only 0 to 11 through.
std::string monthName(int month) {
    switch (month) {
    case 0:
        return Text::localized("Jan",
                               "Abbreviated month name, the MMM of dates such as \"Dec 15, 2026\"");
    case 1:
        return Text::localized("Feb",
                               "Abbreviated month name, the MMM of dates such as \"Dec 15, 2026\"");
    case 2:
        return Text::localized("Mar",
                               "Abbreviated month name, the MMM of dates such as \"Dec 15, 2026\"");
    case 3:
        return Text::localized("Apr",
                               "Abbreviated month name, the MMM of dates such as \"Dec 15, 2026\"");
    case 4:
        return Text::localized("May",
                               "Abbreviated month name, the MMM of dates such as \"Dec 15, 2026\"");
    case 5:
        return Text::localized("Jun",
                               "Abbreviated month name, the MMM of dates such as \"Dec 15, 2026\"");
    case 6:
        return Text::localized("Jul",
                               "Abbreviated month name, the MMM of dates such as \"Dec 15, 2026\"");
    case 7:
        return Text::localized("Aug",
                               "Abbreviated month name, the MMM of dates such as \"Dec 15, 2026\"");
    case 8:
        return Text::localized("Sep",
                               "Abbreviated month name, the MMM of dates such as \"Dec 15, 2026\"");
    case 9:
        return Text::localized("Oct",
                               "Abbreviated month name, the MMM of dates such as \"Dec 15, 2026\"");
    case 10:
        return Text::localized("Nov",
                               "Abbreviated month name, the MMM of dates such as \"Dec 15, 2026\"");
    default:
        return Text::localized("Dec",
                               "Abbreviated month name, the MMM of dates such as \"Dec 15, 2026\"");
    }
}

// Pads only values below 10: 7 gives "07", 15 gives "15".
std::string twoDigits(int value) {
    std::string digits = value < 10 ? "0" : "";
    digits += std::to_string(value);
    return digits;
}

// Flooring to whole seconds keeps a time just before a second boundary in the second it belongs
// to. The month check guards the one table lookup that depends on tm_mon.
bool localParts(Clock::time_point time, std::tm& parts) {
    const std::time_t seconds = Clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    return ::localtime_r(&seconds, &parts) != nullptr && parts.tm_mon >= 0 && parts.tm_mon <= 11;
}

} // namespace

std::string formatted(std::string_view pattern, Clock::time_point time) {
    std::tm parts{};
    if (!localParts(time, parts)) {
        return {};
    }
    // Maps the 24-hour clock to a 12-hour one: hour 0 gives 12, 12 stays 12, 13 gives 1.
    const int hour12 = parts.tm_hour % 12 == 0 ? 12 : parts.tm_hour % 12;
    std::string out;
    std::size_t position = 0;
    while (position < pattern.size()) {
        const char letter = pattern[position];
        // Everything up to the next quote is copied as it stands, and a quote with no closing
        // partner runs to the end of the pattern. For example "'at' h" gives "at 3". Two quotes
        // side by side copy nothing.
        if (letter == '\'') {
            const auto end = pattern.find('\'', position + 1);
            const auto stop = end == std::string_view::npos ? pattern.size() : end;
            out += pattern.substr(position + 1, stop - position - 1);
            position = stop == pattern.size() ? stop : stop + 1;
            continue;
        }
        // Counts how often the letter repeats, so "MMM" is one run of 3 and selects the month
        // name; four or more M's also give the name.
        std::size_t run = 1;
        while (position + run < pattern.size() && pattern[position + run] == letter) {
            ++run;
        }
        switch (letter) {
        case 'd':
            out += run >= 2 ? twoDigits(parts.tm_mday) : std::to_string(parts.tm_mday);
            break;
        case 'M':
            out += run >= 3   ? monthName(parts.tm_mon)
                   : run == 2 ? twoDigits(parts.tm_mon + 1)
                              : std::to_string(parts.tm_mon + 1);
            break;
        // Any run of y gives the full year, for example tm_year 126 + 1900 = 2026.
        case 'y':
            out += std::to_string(parts.tm_year + 1900);
            break;
        case 'h':
            out += run >= 2 ? twoDigits(hour12) : std::to_string(hour12);
            break;
        case 'H':
            out += run >= 2 ? twoDigits(parts.tm_hour) : std::to_string(parts.tm_hour);
            break;
        // Minutes are always two digits, whatever the run length.
        case 'm':
            out += twoDigits(parts.tm_min);
            break;
        case 'a':
            out += parts.tm_hour < 12
                       ? Text::localized("AM", "Before noon, the a of times such as \"3:07 AM\"")
                       : Text::localized("PM", "After noon, the a of times such as \"3:07 PM\"");
            break;
        // Letters the switch doesn't know, and punctuation such as ", ", are copied as often as
        // they repeat.
        default:
            out.append(run, letter);
            break;
        }
        position += run;
    }
    // A date or a time never wraps inside itself.
    return Text::keptTogether(std::move(out));
}

std::string abbreviatedDate(Clock::time_point date) {
    return formatted(
        Text::localized("MMM d, y", "Pattern of the abbreviated date (\"Dec 15, 2026\"): d day, "
                                    "dd two-digit day, MMM abbreviated month name, M month number, "
                                    "MM two-digit month, y year; text in 'single quotes' stays "
                                    "as it is. Use the language's usual abbreviated date."),
        date);
}

std::string shortTime(Clock::time_point time) {
    return formatted(Text::localized("h:mm a",
                                     "Pattern of the short time (\"3:07 PM\"): h hour of a 12-hour "
                                     "clock, hh the same with two digits, H or HH hour of a "
                                     "24-hour clock, mm minute, a AM or PM; text in 'single "
                                     "quotes' stays as it is. Use the language's usual clock."),
                     time);
}

// Both halves read the same time, so an empty date is taken to mean the time can't be shown, and
// then nothing is joined.
std::string dateAndTime(Clock::time_point time) {
    const std::string date = abbreviatedDate(time);
    if (date.empty()) {
        return {};
    }
    return Text::localized("%@ at %@",
                           "A date followed by a time of day: \"Dec 15, 2026 at 3:07 PM\"",
                           {date, shortTime(time)});
}

} // namespace tarvik::model::DateText
