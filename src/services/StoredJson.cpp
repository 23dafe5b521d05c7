/*
 * Converts values to and from the JSON kept in the user's defaults. Dates become fractional
 * seconds counted from the 2001 reference and are read back only inside a bounded range. UUIDs
 * come from a per-thread 64-bit Mersenne Twister and are read back in upper case. The member
 * readers all go through member(), so a non-object, a missing key or a wrong type yields an empty
 * optional rather than an exception. encode and decode move between JSON and bytes, checking
 * nesting depth before any parse.
 */
#include "services/StoredJson.h"

#include "platform/JsonNesting.h"

#include <cmath>
#include <random>

namespace tarvik::services::StoredJson {

namespace {

// 2001-01-01 00:00:00 UTC in seconds since 1970.
constexpr std::int64_t kReferenceDate = 978'307'200;
// Seconds since the reference date that still fit the clock's nanoseconds, with room to spare.
constexpr double kLatestSeconds = 8.0e9;
// The bounds keep seconds * 1e9 plus the reference inside int64 nanoseconds: 8e9 s gives about
// 8.98e18 and -9e9 s about -8.02e18, both under 9.22e18; the reference's positive offset is why
// the later bound is the smaller one.
constexpr double kEarliestSeconds = -9.0e9;

// Answers null for arrays and scalars too, so every reader treats a non-object like a missing
// member.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

Json date(Date value) {
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(value.time_since_epoch()).count();
    // Subtracts in integer nanoseconds before the single division, so the epoch itself gives
    // -978307200.0.
    const std::int64_t sinceReference = nanoseconds - kReferenceDate * 1'000'000'000;
    return static_cast<double>(sinceReference) / 1e9;
}

std::optional<Date> date(const Json& value) {
    if (!value.is_number()) {
        return std::nullopt;
    }
    const double seconds = value.get<double>();
    // NaN, infinities and out-of-range numbers are refused before multiplying, so the conversion
    // below can't overflow.
    if (!std::isfinite(seconds) || seconds < kEarliestSeconds || seconds > kLatestSeconds) {
        return std::nullopt;
    }
    // For example 1.5 becomes 1,500,000,000 ns past the reference; duration_cast truncates toward
    // zero if the clock is coarser than nanoseconds.
    const auto nanoseconds =
        static_cast<std::int64_t>(std::llround(seconds * 1e9)) + kReferenceDate * 1'000'000'000;
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(nanoseconds)));
}

std::string newUUID() {
    // Seeded once per thread from six random_device words, so threads never share generator state.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::array<std::uint8_t, 16> bytes{};
    // Two 64-bit draws fill the 16 bytes, lowest byte first.
    for (std::size_t index = 0; index < bytes.size(); index += 8) {
        const std::uint64_t random = generator();
        for (std::size_t offset = 0; offset < 8; ++offset) {
            bytes[index + offset] = static_cast<std::uint8_t>(random >> (8 * offset));
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout of 36 characters.
        if (index == 4 || index == 6 || index == 8 || index == 10) {
            text += '-';
        }
        text += kDigits[bytes[index] >> 4];
        text += kDigits[bytes[index] & 0x0F];
    }
    return text;
}

std::optional<std::string> uuid(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    std::string text = value.get<std::string>();
    if (text.size() != 36) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < text.size(); ++index) {
        // These text positions match the hyphens newUUID writes; version and variant bits are not
        // checked.
        const bool hyphen = index == 8 || index == 13 || index == 18 || index == 23;
        if (hyphen ? text[index] != '-' : !isHex(text[index])) {
            return std::nullopt;
        }
        // Lower-case hex is raised so the same UUID compares equal whatever case it was stored in.
        if (text[index] >= 'a' && text[index] <= 'f') {
            text[index] = static_cast<char>(text[index] - 'a' + 'A');
        }
    }
    return text;
}

std::optional<std::int64_t> integer(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_number_integer()) {
        return std::nullopt;
    }
    // Values held as unsigned above INT64_MAX are refused rather than wrapped.
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(unsignedValue);
    }
    return value->get<std::int64_t>();
}

std::optional<std::string> string(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return value->get<std::string>();
}

std::optional<std::vector<std::string>> strings(const Json& value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> list;
    list.reserve(value.size());
    // A single non-string element fails the whole list; an empty array gives an empty list.
    for (const Json& element : value) {
        if (!element.is_string()) {
            return std::nullopt;
        }
        list.push_back(element.get<std::string>());
    }
    return list;
}

std::optional<std::optional<std::string>> optionalString(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    // Missing or null gives an engaged outer holding an empty inner; only a present member of
    // another type empties the outer.
    if (value == nullptr || value->is_null()) {
        return std::optional<std::string>();
    }
    if (!value->is_string()) {
        return std::nullopt;
    }
    return std::optional<std::string>(value->get<std::string>());
}

std::optional<std::optional<std::vector<std::string>>> optionalStrings(const Json& object,
                                                                       std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || value->is_null()) {
        return std::optional<std::vector<std::string>>();
    }
    auto list = strings(*value);
    if (!list) {
        return std::nullopt;
    }
    return std::optional<std::vector<std::string>>(std::move(*list));
}

std::optional<std::vector<std::uint8_t>> encode(const Json& value) {
    // dump throws on text that isn't valid UTF-8, which becomes nothing here.
    try {
        const std::string text = value.dump();
        return std::vector<std::uint8_t>(text.begin(), text.end());
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

Json decode(const std::vector<std::uint8_t>& bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The depth check runs on the raw text, so a document nested past the limit is refused before
    // parsing; a syntax error gives a discarded value, which callers must test.
    if (!platform::nestsWithin(text)) {
        return Json(Json::value_t::discarded);
    }
    return Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
}

} // namespace tarvik::services::StoredJson
