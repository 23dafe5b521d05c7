/*
 * Turns docker's printed output into typed values. Containers, images and disk-usage rows arrive
 * as one JSON object per line, and volumes as one JSON array. Sizes such as "1.2GB" become byte
 * counts, and creation stamps become time points. lines splits text at every kind of line break.
 * decodeLines parses each line with exceptions off and keeps the records whose fields decode. The
 * shape checks at the end decide which identifiers may be passed back to docker as arguments.
 */
#include "scanners/developer/DockerRecords.h"

#include "model/Graphemes.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>

namespace tarvik::scanners::DockerRecords {

namespace {

using Json = nlohmann::json;

// Reads one string field: false when the record must fail (a required key missing or null, or
// a value that is not a string).
bool readRequired(const Json& object, const char* key, std::string& field) {
    const auto found = object.find(key);
    // A number, boolean or object here fails the whole record, not just the field, because decode
    // chains every read with &&.
    if (found == object.end() || !found->is_string()) {
        return false;
    }
    field = found->get<std::string>();
    return true;
}

bool readOptional(const Json& object, const char* key, std::optional<std::string>& field) {
    const auto found = object.find(key);
    // An absent key and an explicit null are treated alike: the field is emptied and decoding goes
    // on.
    if (found == object.end() || found->is_null()) {
        field.reset();
        return true;
    }
    if (!found->is_string()) {
        return false;
    }
    field = found->get<std::string>();
    return true;
}

bool decode(const Json& json, Container& record) {
    // The && chain stops at the first bad field and leaves later fields unset, but decodeLines
    // then throws the whole record away.
    return json.is_object() && readRequired(json, "ID", record.ID) &&
           readRequired(json, "Names", record.Names) && readRequired(json, "Image", record.Image) &&
           readRequired(json, "Status", record.Status) && readOptional(json, "Size", record.Size);
}

bool decode(const Json& json, Image& record) {
    return json.is_object() && readRequired(json, "ID", record.ID) &&
           readRequired(json, "Repository", record.Repository) &&
           readRequired(json, "Tag", record.Tag) && readOptional(json, "Size", record.Size) &&
           readOptional(json, "CreatedSince", record.CreatedSince) &&
           readOptional(json, "CreatedAt", record.CreatedAt);
}

bool decode(const Json& json, Volume& record) {
    return json.is_object() && readRequired(json, "Name", record.Name) &&
           readOptional(json, "Links", record.Links) && readOptional(json, "Size", record.Size) &&
           readOptional(json, "Labels", record.Labels);
}

bool decode(const Json& json, DiskUsageRow& record) {
    return json.is_object() && readRequired(json, "Type", record.TypeName) &&
           readOptional(json, "Size", record.Size) &&
           readOptional(json, "Reclaimable", record.Reclaimable);
}

template <typename Record> std::vector<Record> decodeLines(std::string_view text) {
    std::vector<Record> records;
    for (const std::string& line : lines(text)) {
        // Parsing without exceptions yields a discarded value for a malformed line, so one bad
        // line is skipped instead of ending the whole list.
        const Json json = Json::parse(line, nullptr, false);
        Record record;
        if (!json.is_discarded() && decode(json, record)) {
            records.push_back(std::move(record));
        }
    }
    return records;
}

// The length of the line break that starts at position, or 0.
std::size_t lineBreakLength(std::string_view text, std::size_t position) {
    // Past the end the lambda gives 0, which matches no case, so a multibyte sequence cut off at
    // the end of text is not taken as a break.
    const auto byte = [&](std::size_t offset) {
        return position + offset < text.size() ? static_cast<unsigned char>(text[position + offset])
                                               : 0U;
    };
    // CR LF is seen as two one-byte breaks, and lines drops the empty piece between them, so
    // "a\r\nb" still splits into "a" and "b".
    switch (byte(0)) {
    case '\n':
    case '\r':
    case '\v':
    case '\f':
        return 1;
    // These are the UTF-8 encodings: C2 85 for U+0085, and E2 80 A8 or A9 for U+2028 and U+2029.
    case 0xC2:
        return byte(1) == 0x85 ? 2 : 0;
    case 0xE2:
        return byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9) ? 3 : 0;
    default:
        return 0;
    }
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// Only lower-case letters count, so an identifier printed in upper-case hex fails isLowerHex64 and
// is never offered.
bool isLowerHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f');
}
bool isAlphanumeric(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isLowerHex64(std::string_view text) {
    if (text.size() != 64) {
        return false;
    }
    for (char c : text) {
        if (!isLowerHex(c)) {
            return false;
        }
    }
    return true;
}

std::string lowercased(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// The keys are lower-case and the unit is lowered before lookup. So "kB", "KB" and "kb" all mean
// 1000, while "KiB" means 1024. An empty or unknown unit, such as "B", multiplies by 1.
double multiplier(std::string_view unit) {
    static const std::map<std::string, double, std::less<>> kMultipliers = {
        {"kb", 1e3},     {"mb", 1e6},        {"gb", 1e9},           {"tb", 1e12},
        {"kib", 1024.0}, {"mib", 1048576.0}, {"gib", 1073741824.0}, {"tib", 1099511627776.0},
    };
    const auto found = kMultipliers.find(lowercased(unit));
    return found == kMultipliers.end() ? 1.0 : found->second;
}

// Nine billion seconds is about 285 years on either side of 1970, inside the span the existing
// note below describes.
constexpr std::int64_t kClockRange = 9'000'000'000;

// Reads exactly count digits at position; nothing when any is not a digit.
std::optional<int> digits(std::string_view text, std::size_t position, std::size_t count) {
    // The caller must keep position + count within text; parseLayout does so by first requiring
    // exactly 25 bytes.
    int value = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const char c = text[position + index];
        if (!isDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Counting the year from March puts the leap day at its end. Trace for 1970-01-01: year
    // becomes 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 × 146097 + 135080
    // − 719468 = 0.
    year -= month <= 2 ? 1 : 0;
    // Subtracting 399 from a negative year makes the division round down, so year −1 falls in era
    // −1 rather than era 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

unsigned daysInMonth(int year, int month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // This is the Gregorian rule: 2000 is a leap year and 1900 is not, so "1900-02-29" is rejected
    // below.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// "yyyy-MM-dd HH:mm:ss Z" with a numeric offset of exactly "+HHMM" or "-HHMM".
std::optional<std::chrono::system_clock::time_point> parseLayout(std::string_view text) {
    // Fixed positions for a text like "2024-01-15 10:30:45 +0000": dashes at 4 and 7, spaces at 10
    // and 19, colons at 13 and 16, and the offset's sign at 20.
    if (text.size() != 25 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':' || text[19] != ' ' ||
        (text[20] != '+' && text[20] != '-')) {
        return std::nullopt;
    }
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    const auto offsetHours = digits(text, 21, 2);
    const auto offsetMinutes = digits(text, 23, 2);
    // The day is checked against its month, so "2023-02-29" gives nothing instead of rolling over
    // to March 1.
    if (!year || !month || !day || !hour || !minute || !second || !offsetHours || !offsetMinutes ||
        *month < 1 || *month > 12 || *day < 1 ||
        static_cast<unsigned>(*day) > daysInMonth(*year, *month) || *hour > 23 || *minute > 59 ||
        *second > 59 || *offsetHours > 23 || *offsetMinutes > 59) {
        return std::nullopt;
    }
    const std::int64_t days =
        daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    // The offset is subtracted to reach UTC: "10:00:00 +0200" gives offset +7200 seconds, which is
    // 08:00 UTC.
    const std::int64_t offset =
        (*offsetHours * 3600 + *offsetMinutes * 60) * (text[20] == '-' ? -1 : 1);
    const std::int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
    // The clock holds about 292 years around 1970; a date beyond that is no date.
    if (seconds < -kClockRange || seconds > kClockRange) {
        return std::nullopt;
    }
    return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

} // namespace

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t length = lineBreakLength(text, position);
        if (length == 0) {
            ++position;
            continue;
        }
        // An empty piece between two breaks is never added, so blank lines don't reach the JSON
        // parser.
        if (position > start) {
            result.emplace_back(text.substr(start, position - start));
        }
        position += length;
        start = position;
    }
    // The last piece needs no break after it to count as a line.
    if (start < text.size()) {
        result.emplace_back(text.substr(start));
    }
    return result;
}

std::vector<Container> containers(std::string_view text) {
    return decodeLines<Container>(text);
}
std::vector<Image> images(std::string_view text) {
    return decodeLines<Image>(text);
}
std::vector<DiskUsageRow> diskUsageRows(std::string_view text) {
    return decodeLines<DiskUsageRow>(text);
}

std::optional<std::vector<Volume>> volumes(std::string_view text) {
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) {
        return std::nullopt;
    }
    std::vector<Volume> result;
    result.reserve(json.size());
    for (const Json& element : json) {
        Volume volume;
        // One bad element rejects the whole array, unlike the line lists, so the volume list is
        // either complete or absent.
        if (!decode(element, volume)) {
            return std::nullopt;
        }
        result.push_back(std::move(volume));
    }
    return result;
}

std::int64_t parseSize(std::string_view text) {
    // The first word: pieces between U+0020 characters, empty ones dropped.
    const std::size_t begin = text.find_first_not_of(' ');
    std::string_view word;
    if (begin != std::string_view::npos) {
        const std::size_t end = text.find(' ', begin);
        word = text.substr(begin,
                           end == std::string_view::npos ? std::string_view::npos : end - begin);
    }
    // The number is the leading run of digits and dots: "1.5KiB" gives "1.5" with unit "KiB",
    // while "KB" gives an empty run and so 0.
    std::size_t runLength = 0;
    while (runLength < word.size() && (isDigit(word[runLength]) || word[runLength] == '.')) {
        ++runLength;
    }
    const std::string_view number = word.substr(0, runLength);
    double value = 0;
    // The fixed format takes no sign and no exponent. A run like "1.2.3" stops parsing at its
    // second dot, so end falls short of the run and the size is 0.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                              std::chars_format::fixed);
    if (number.empty() || end != number.data() + number.size()) {
        return 0;
    }
    if (error == std::errc::result_out_of_range) {
        // Too large for a double when a non-zero digit comes before the point, else too small.
        const std::string_view whole = number.substr(0, number.find('.'));
        if (whole.find_first_not_of('0') == std::string_view::npos) {
            return 0;
        }
        // Infinity carries through the multiplication and is caught by the isfinite test below,
        // which gives the largest 64-bit count.
        value = std::numeric_limits<double>::infinity();
    } else if (error != std::errc()) {
        return 0;
    }
    // For example, "1.5KiB" is 1.5 × 1024 = 1536 bytes and "512kB" is 512 × 1000 = 512000 bytes.
    const double product = value * multiplier(word.substr(runLength));
    // 2^63 is exactly representable; anything at or above it doesn't fit.
    constexpr double kLimit = 9223372036854775808.0;
    if (!std::isfinite(product) || product >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // The cast truncates toward zero, so any fraction of a byte is dropped: "1.5B" gives 1.
    return static_cast<std::int64_t>(product);
}

std::optional<std::chrono::system_clock::time_point> date(const std::optional<std::string>& text) {
    // Whatever follows the first 25 characters, such as " UTC", is ignored. parseLayout then needs
    // that prefix to be exactly 25 bytes in the fixed layout.
    if (!text || model::Graphemes::count(*text) < 25) {
        return std::nullopt;
    }
    return parseLayout(model::Graphemes::prefix(*text, 25));
}

bool isContainerID(std::string_view text) {
    return isLowerHex64(text);
}

bool isImageID(std::string_view text) {
    constexpr std::string_view kPrefix = "sha256:";
    return text.starts_with(kPrefix) && isLowerHex64(text.substr(kPrefix.size()));
}

bool isVolumeName(std::string_view text) {
    // Both conditions must hold: at least two characters, and a letter or digit first. So "a"
    // fails, and so does any name that starts with "-" and could read as an option, while
    // "db_data" passes.
    if (text.size() < 2 || !isAlphanumeric(text.front())) {
        return false;
    }
    for (char c : text) {
        if (!isAlphanumeric(c) && c != '_' && c != '.' && c != '-') {
            return false;
        }
    }
    return true;
}

bool isReference(std::string_view text) {
    // The split is at the last colon, so "localhost:5000/app:1.0" gives repository
    // "localhost:5000/app" and tag "1.0". This is why the repository may itself contain ':'.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string_view repository = text.substr(0, colon);
    const std::string_view tag = text.substr(colon + 1);
    if (repository.empty() || !isAlphanumeric(repository.front()) || tag.empty() ||
        tag.size() > 128 || !(isAlphanumeric(tag.front()) || tag.front() == '_')) {
        return false;
    }
    for (char c : repository) {
        if (!isAlphanumeric(c) && c != '.' && c != '_' && c != '/' && c != ':' && c != '-') {
            return false;
        }
    }
    for (char c : tag) {
        if (!isAlphanumeric(c) && c != '_' && c != '.' && c != '-') {
            return false;
        }
    }
    return true;
}

} // namespace tarvik::scanners::DockerRecords
