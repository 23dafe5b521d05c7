/*
 * Turns the distance between a date and now into a localized phrase in its largest whole unit.
 * Years and months come from local calendar fields through wholeMonths; weeks, days, hours and
 * minutes come from whole seconds. The chosen Unit indexes kTexts, and the direction picks the
 * past or future count key. The formatted phrase then gets no-break spaces around its number and
 * goes through Text::joinedIdeographs.
 */
#include "model/RelativeDate.h"

#include "model/Text.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

namespace tarvik::model {

namespace {

// The order must match the rows of kTexts, because relativeDescription casts a Unit straight to a
// row index.
enum class Unit { second, minute, hour, day, week, month, year };

struct UnitTexts {
    Text::CountKey past, future;
};

// One row per Unit, in enum order. Each key pairs the general form with the singular "one" form
// and a note for translators.
constexpr std::array<UnitTexts, 7> kTexts{{
    {Text::countKey("%lld seconds ago", "%lld second ago",
                    "Relative date, as in \"changed 3 months ago\""),
     Text::countKey("in %lld seconds", "in %lld second",
                    "Relative date, as in \"changed 3 months ago\"")},
    {Text::countKey("%lld minutes ago", "%lld minute ago",
                    "Relative date, as in \"changed 3 months ago\""),
     Text::countKey("in %lld minutes", "in %lld minute",
                    "Relative date, as in \"changed 3 months ago\"")},
    {Text::countKey("%lld hours ago", "%lld hour ago",
                    "Relative date, as in \"changed 3 months ago\""),
     Text::countKey("in %lld hours", "in %lld hour",
                    "Relative date, as in \"changed 3 months ago\"")},
    {Text::countKey("%lld days ago", "%lld day ago",
                    "Relative date, as in \"changed 3 months ago\""),
     Text::countKey("in %lld days", "in %lld day",
                    "Relative date, as in \"changed 3 months ago\"")},
    {Text::countKey("%lld weeks ago", "%lld week ago",
                    "Relative date, as in \"changed 3 months ago\""),
     Text::countKey("in %lld weeks", "in %lld week",
                    "Relative date, as in \"changed 3 months ago\"")},
    {Text::countKey("%lld months ago", "%lld month ago",
                    "Relative date, as in \"changed 3 months ago\""),
     Text::countKey("in %lld months", "in %lld month",
                    "Relative date, as in \"changed 3 months ago\"")},
    {Text::countKey("%lld years ago", "%lld year ago",
                    "Relative date, as in \"changed 3 months ago\""),
     Text::countKey("in %lld years", "in %lld year",
                    "Relative date, as in \"changed 3 months ago\"")},
}};

// localtime_r fills the caller's own tm rather than a shared static buffer.
std::tm localTime(Clock::time_point point) {
    const std::time_t seconds = Clock::to_time_t(point);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

// Whole calendar months from earlier to later.
std::int64_t wholeMonths(Clock::time_point earlier, Clock::time_point later) {
    const std::tm from = localTime(earlier);
    const std::tm to = localTime(later);
    // Example: from 31 January to 1 March this first gives 2 months. The check below then finds
    // day 1 earlier than day 31 and counts 1 month.
    std::int64_t months =
        (static_cast<std::int64_t>(to.tm_year) - from.tm_year) * 12 + (to.tm_mon - from.tm_mon);
    const auto dayAndTime = [](const std::tm& t) {
        return ((static_cast<std::int64_t>(t.tm_mday) * 24 + t.tm_hour) * 60 + t.tm_min) * 60 +
               t.tm_sec;
    };
    // A later day and time in the starting month means the last month is not complete yet.
    if (months > 0 && dayAndTime(to) < dayAndTime(from)) {
        --months;
    }
    return months;
}

// "2 minutes ago" never wraps between the number and its unit: the spaces next to the number
// don't break (the rest of the phrase may).
std::string numberHeldToUnit(std::string text, const std::string& number) {
    const auto at = text.find(number);
    // The text stays as it is when display typesetting is off or the number does not appear in it.
    if (!Text::displayTypesetting() || at == std::string::npos) {
        return text;
    }
    const std::string noBreak(Text::kNoBreakSpace);
    const std::size_t end = at + number.size();
    std::string out = text.substr(0, at);
    // Example: "in 2 days" becomes "in", a no-break space, "2", a no-break space, then "days".
    // Only a single space on each side is replaced.
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
        out += noBreak;
    }
    out += number;
    if (end < text.size() && text[end] == ' ') {
        out += noBreak;
        out += text.substr(end + 1);
    } else {
        out += text.substr(end);
    }
    return out;
}

} // namespace

std::string relativeDescription(Clock::time_point date, Clock::time_point now) {
    // In whole seconds first: the clock's far ends are apart by more than it can hold.
    const auto distance = (std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()) -
                           std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()))
                              .count();
    // A distance of zero counts as past, but it is under a minute anyway.
    const bool future = distance > 0;
    const std::int64_t seconds = future ? distance : -distance;
    if (seconds < 60) {
        return Text::localized("just now",
                               "Relative time under a minute, used mid-sentence like \"3 months "
                               "ago\"");
    }
    // wholeMonths expects the earlier point first, so the arguments swap with the direction.
    const std::int64_t months = future ? wholeMonths(now, date) : wholeMonths(date, now);
    const std::int64_t days = seconds / 86'400;
    Unit unit = Unit::second;
    std::int64_t value = seconds;
    // Calendar months take precedence over days. From 10 January to 12 February is "1 month". From
    // 31 January 12:00 to 29 February 10:00 is 0 months and 28 days, so it reads "4 weeks".
    if (months >= 12) {
        unit = Unit::year;
        value = months / 12;
    } else if (months >= 1) {
        unit = Unit::month;
        value = months;
    } else if (days >= 7) {
        unit = Unit::week;
        value = days / 7;
    } else if (days >= 1) {
        unit = Unit::day;
        value = days;
    } else if (seconds >= 3'600) {
        unit = Unit::hour;
        value = seconds / 3'600;
    } else {
        unit = Unit::minute;
        value = seconds / 60;
    }
    const UnitTexts& texts = kTexts[static_cast<std::size_t>(unit)];
    const Text::CountKey& text = future ? texts.future : texts.past;
    // value both selects the plural form and fills the %lld.
    std::string described = Text::localizedCount(text.key, text.one, text.note, value, {value});
    // The number is searched for in the phrase as Text::wholeNumber writes it, so that it matches
    // the form localizedCount put there.
    return Text::joinedIdeographs(numberHeldToUnit(std::move(described), Text::wholeNumber(value)));
}

} // namespace tarvik::model
