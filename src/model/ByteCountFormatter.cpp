#include "model/ByteCountFormatter.h"

#include "model/Text.h"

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

} // namespace

std::string formatBytes(std::int64_t bytes) {
    const bool negative = bytes < 0;
    // Magnitude as unsigned so that INT64_MIN is not negated in signed arithmetic.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);
    const std::string sign = negative ? "-" : "";
    if (magnitude < 1000) {
        const auto count = static_cast<std::int64_t>(magnitude);
        return Text::keptTogether(sign + Text::localizedCount("%lld bytes", "%lld byte",
                                                              "A file size in bytes", count,
                                                              {count}));
    }
    double value = static_cast<double>(magnitude);
    for (std::size_t index = 0; index < kUnits.size(); ++index) {
        value /= 1000.0;
        const Unit& unit = kUnits[index];
        const double rounded = roundedTo(value, unit.fractionDigits);
        if (rounded < 1000.0 || index + 1 == kUnits.size()) {
            // A size never wraps between its number and its unit.
            return Text::keptTogether(Text::localized(
                unit.text.key, unit.text.note, {sign + number(rounded, unit.fractionDigits)}));
        }
    }
    return {};
}

} // namespace tarvik::model
