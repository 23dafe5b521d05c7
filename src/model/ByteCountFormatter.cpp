#include "model/ByteCountFormatter.h"

#include "model/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace tarvik::model {

namespace {

struct Unit {
    Text::Key text; // "%@ KB": some languages write the units their own way ("Ko", "КБ")
    int fractionDigits;
};

constexpr std::array<Unit, 6> kUnits{{
    {Text::textKey("%@ KB", "A file size in kilobytes; %@ is the number"), 0},
    {Text::textKey("%@ MB", "A file size in megabytes; %@ is the number"), 1},
    {Text::textKey("%@ GB", "A file size in gigabytes; %@ is the number"), 2},
    {Text::textKey("%@ TB", "A file size in terabytes; %@ is the number"), 2},
    {Text::textKey("%@ PB", "A file size in petabytes; %@ is the number"), 2},
    {Text::textKey("%@ EB", "A file size in exabytes; %@ is the number"), 2},
}};

// "1234567" → "1,234,567", with the interface language's group mark.
std::string grouped(std::string digits, const std::string& mark) {
    std::string out;
    const std::size_t length = digits.size();
    for (std::size_t index = 0; index < length; ++index) {
        if (index > 0 && (length - index) % 3 == 0) {
            out += mark;
        }
        out += digits[index];
    }
    return out;
}

// value rounded half away from zero to the unit's digits, trailing zeros dropped.
std::string number(double value, int fractionDigits) {
    // to_chars, not printf: the C locale a GUI process sets may write "1,5", which this
    // function would then group as a whole number.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::fixed, fractionDigits);
    std::string text(buffer, written.ptr);
    std::string whole = text;
    std::string fraction;
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        whole = text.substr(0, dot);
        fraction = text.substr(dot + 1);
        while (!fraction.empty() && fraction.back() == '0') {
            fraction.pop_back();
        }
    }
    const Text::NumberMarks marks = Text::numberMarks();
    std::string out = grouped(whole, marks.group);
    if (!fraction.empty()) {
        out += marks.decimal + fraction;
    }
    return out;
}

double roundedTo(double value, int fractionDigits) {
    const double scale = std::pow(10.0, fractionDigits);
    return std::round(value * scale) / scale;
}

// A byte count, and the unit formatBytes() writes it in (an index of kUnits; -1 for bytes).
struct Written {
    bool negative = false;
    std::uint64_t magnitude = 0;
    int unit = -1;
};

Written written(std::int64_t bytes) {
    const bool negative = bytes < 0;
    // Magnitude as unsigned so that INT64_MIN is not negated in signed arithmetic.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);
    Written out{negative, magnitude, -1};
    if (magnitude < 1000) {
        return out;
    }
    double value = static_cast<double>(magnitude);
    for (std::size_t index = 0; index < kUnits.size(); ++index) {
        value /= 1000.0;
        const double rounded = roundedTo(value, kUnits[index].fractionDigits);
        if (rounded < 1000.0 || index + 1 == kUnits.size()) {
            out.unit = static_cast<int>(index);
            return out;
        }
    }
    return out;
}

// size in unit with exactly fractionDigits decimals, rounded half away from zero by long
// division: a double holds only 15 or 16 digits, too few for the bytes of petabytes.
std::string exactNumber(std::uint64_t magnitude, int unit, int fractionDigits) {
    std::uint64_t perUnit = 1;
    for (int step = 0; step <= unit; ++step) {
        perUnit *= 1000; // at most 10^18
    }
    std::uint64_t whole = magnitude / perUnit;
    std::uint64_t rest = magnitude % perUnit;
    std::string fraction;
    for (int digit = 0; digit < fractionDigits; ++digit) {
        rest *= 10; // below 10^19
        fraction += static_cast<char>('0' + rest / perUnit);
        rest %= perUnit;
    }
    if (rest >= perUnit - rest) {
        auto position = fraction.rbegin();
        for (; position != fraction.rend() && *position == '9'; ++position) {
            *position = '0';
        }
        if (position == fraction.rend()) {
            ++whole;
        } else {
            ++*position;
        }
    }
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    const Text::NumberMarks marks = Text::numberMarks();
    return grouped(std::to_string(whole), marks.group) +
           (fraction.empty() ? "" : marks.decimal + fraction);
}

// size in unit with fractionDigits decimals at most.
std::string text(const Written& size, int unit, int fractionDigits) {
    const std::string sign = size.negative ? "-" : "";
    if (unit < 0) {
        const auto count = static_cast<std::int64_t>(size.magnitude);
        return Text::keptTogether(sign + Text::localizedCount("%lld bytes", "%lld byte",
                                                              "A file size in bytes", count,
                                                              {count}));
    }
    const Unit& chosen = kUnits[static_cast<std::size_t>(unit)];
    std::string digits;
    if (fractionDigits > chosen.fractionDigits) {
        digits = exactNumber(size.magnitude, unit, fractionDigits);
    } else {
        double value = static_cast<double>(size.magnitude);
        for (int step = 0; step <= unit; ++step) {
            value /= 1000.0;
        }
        digits = number(roundedTo(value, fractionDigits), fractionDigits);
    }
    // A size never wraps between its number and its unit.
    return Text::keptTogether(Text::localized(chosen.text.key, chosen.text.note, {sign + digits}));
}

} // namespace

std::string formatBytes(std::int64_t bytes) {
    const Written size = written(bytes);
    return text(size, size.unit,
                size.unit < 0 ? 0 : kUnits[static_cast<std::size_t>(size.unit)].fractionDigits);
}

std::pair<std::string, std::string> formatBytesApart(std::int64_t first, std::int64_t second) {
    std::pair<std::string, std::string> texts{formatBytes(first), formatBytes(second)};
    if (first == second || texts.first != texts.second) {
        return texts;
    }
    const Written a = written(first);
    const Written b = written(second);
    const int unit = std::max(a.unit, b.unit);
    if (unit < 0) {
        return texts;
    }
    // With three decimals a unit the count is exact, down to the byte.
    const int exact = 3 * (unit + 1);
    for (int digits = kUnits[static_cast<std::size_t>(unit)].fractionDigits + 1; digits <= exact;
         ++digits) {
        texts = {text(a, unit, digits), text(b, unit, digits)};
        if (texts.first != texts.second) {
            break;
        }
    }
    return texts;
}

} // namespace tarvik::model
