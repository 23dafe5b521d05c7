/*
 * Converts user-defaults values to and from JSON and reads and writes the whole document. encode
 * picks a JSON shape from the value's alternative, with bytes going through base64Encode. decode
 * accepts only those shapes and turns any other into nothing. parseDocument checks the nesting
 * depth before parsing, and documentText gives the text that is written.
 */
#include "platform/DefaultsJson.h"

#include "platform/JsonNesting.h"

#include <cstdint>
#include <limits>

namespace tarvik::platform::DefaultsJson {

namespace {

constexpr const char* kBytesMember = "base64";
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every three bytes become four characters. A last group of one or two bytes is zero-filled and
// padded with "==" or "=", so 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
std::string base64Encode(const Bytes& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const std::uint32_t chunk = (std::uint32_t{bytes[i]} << 16) |
                                    (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
        text += kAlphabet[(chunk >> 18) & 63];
        text += kAlphabet[(chunk >> 12) & 63];
        text += left > 1 ? kAlphabet[(chunk >> 6) & 63] : '=';
        text += left > 2 ? kAlphabet[chunk & 63] : '=';
    }
    return text;
}

std::optional<Bytes> base64Decode(const std::string& text) {
    // Only whole groups of four characters are accepted, so the empty string decodes to no bytes.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    Bytes bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t chunk = 0;
        int padding = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            std::uint32_t sextet = 0;
            // '=' is accepted only in the third or fourth place of the last group. Once padding
            // has begun, any alphabet character fails, so "QQ=A" and "Q===" are rejected.
            if (c == '=' && j >= 2 && i + 4 == text.size()) {
                ++padding;
            } else if (const auto at = kAlphabet.find(c);
                       at != std::string_view::npos && padding == 0) {
                sextet = static_cast<std::uint32_t>(at);
            } else {
                return std::nullopt;
            }
            // Padding adds a zero sextet, so the chunk keeps its 24-bit layout.
            chunk = (chunk << 6) | sextet;
        }
        bytes.push_back(static_cast<std::uint8_t>(chunk >> 16));
        // Each '=' drops one trailing byte: "QQ==" yields one byte and "QUI=" yields two.
        if (padding < 2) {
            bytes.push_back(static_cast<std::uint8_t>(chunk >> 8));
        }
        if (padding < 1) {
            bytes.push_back(static_cast<std::uint8_t>(chunk));
        }
    }
    return bytes;
}

} // namespace

Json encode(const UserDefaults::Value& value) {
    if (const auto* list = std::get_if<StringList>(&value)) {
        Json array = Json::array();
        for (const auto& entry : *list) {
            array.push_back(entry);
        }
        return array;
    }
    if (const auto* text = std::get_if<std::string>(&value)) {
        return Json(*text);
    }
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return Json(*integer);
    }
    // Any value that is not a list, string or integer is encoded as a single-member object holding
    // the bytes.
    return Json{{kBytesMember, base64Encode(std::get<Bytes>(value))}};
}

std::optional<UserDefaults::Value> decode(const Json& json) {
    if (json.is_array()) {
        StringList list;
        for (const auto& entry : json) {
            if (!entry.is_string()) {
                return std::nullopt;
            }
            list.push_back(entry.get_ref<const std::string&>());
        }
        return list;
    }
    if (json.is_string()) {
        return json.get_ref<const std::string&>();
    }
    // Signed integers pass as they are. Unsigned ones above the int64 maximum (2^63 and up) are
    // refused, and fractions fall through to nothing.
    if (json.is_number_integer() && !json.is_number_unsigned()) {
        return json.get<std::int64_t>();
    }
    if (json.is_number_unsigned()) {
        const auto number = json.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    // The object must hold exactly the bytes member, so extra members make the value undecodable.
    if (json.is_object() && json.size() == 1 && json.contains(kBytesMember) &&
        json[kBytesMember].is_string()) {
        if (auto bytes = base64Decode(json[kBytesMember].get_ref<const std::string&>())) {
            return std::move(*bytes);
        }
    }
    return std::nullopt;
}

std::optional<Json> parseDocument(std::string_view text) {
    if (!nestsWithin(text, JsonFileUserDefaults::kDepthLimit)) {
        return std::nullopt;
    }
    // A parse failure yields a discarded value, which is not an object and so is refused below.
    Json parsed = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        return std::nullopt;
    }
    return parsed;
}

std::string documentText(const Json& document) {
    // Invalid UTF-8 in strings is replaced rather than thrown on.
    return document.dump(4, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace tarvik::platform::DefaultsJson
