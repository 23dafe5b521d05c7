#include "model/ByteCountFormatter.h"

#include "model/Text.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace tarvik::model {

namespace {

struct Unit {
    std::string_view name;
    int fractionDigits;
};

constexpr std::array<Unit, 6> kUnits{{
    {"KB", 0},
    {"MB", 1},
    {"GB", 2},
    {"TB", 2},
    {"PB", 2},
    {"EB", 2},
}};

// "1234567" → "1,234,567".
std::string grouped(std::string digits) {
    std::string out;
    const std::size_t length = digits.size();
    for (std::size_t index = 0; index < length; ++index) {
        if (index > 0 && (length - index) % 3 == 0) {
            out += ',';
        }
        out += digits[index];
    }
    return out;
}

// value rounded half away from zero to the unit's digits, trailing zeros dropped.
std::string number(double value, int fractionDigits) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", fractionDigits, value);
    std::string text(buffer);
    std::string whole = text;
    std::string fraction;
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        whole = text.substr(0, dot);
        fraction = text.substr(dot + 1);
        while (!fraction.empty() && fraction.back() == '0') {
            fraction.pop_back();
        }
    }
    std::string out = grouped(whole);
    if (!fraction.empty()) {
        out += '.' + fraction;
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
        return sign + Text::localizedCount("%lld bytes", "%lld byte", "A file size in bytes", count,
                                           {count});
    }
    double value = static_cast<double>(magnitude);
    for (std::size_t index = 0; index < kUnits.size(); ++index) {
        value /= 1000.0;
        const Unit& unit = kUnits[index];
        const double rounded = roundedTo(value, unit.fractionDigits);
        if (rounded < 1000.0 || index + 1 == kUnits.size()) {
            return sign + number(rounded, unit.fractionDigits) + " " + std::string(unit.name);
        }
    }
    return {};
}

} // namespace tarvik::model
