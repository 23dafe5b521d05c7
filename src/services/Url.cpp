/*
 * Parses an address with libcurl's URL API after a character check of its own, storing the
 * resolved text with host, path and written port, while the scheme is taken straight from the
 * input so its case is kept. Text that passes the character check but that libcurl refuses is kept
 * as text with empty scheme, host and path. pathExtension and isSameOrigin work only on the stored
 * fields.
 */
#include "services/Url.h"

#include <memory>

#include <curl/curl.h>

namespace tarvik::services {

namespace {

// Frees the URL handle with libcurl's own function.
struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// Strings returned by curl_url_get must be freed with curl_free.
struct CurlTextDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// Returns "" for any part libcurl can't give, e.g. an unwritten port, so callers test for
// emptiness instead of error codes.
std::string part(CURLU* handle, CURLUPart which) {
    char* raw = nullptr;
    if (curl_url_get(handle, which, &raw, 0) != CURLUE_OK || raw == nullptr) {
        return {};
    }
    // Owns the curl string so it is freed once copied into the returned std::string.
    const std::unique_ptr<char, CurlTextDeleter> owned(raw);
    return raw;
}

bool isSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // The first character must be a letter; later ones may also be digits, '+', '-' or '.'.
    return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// The scheme exactly as written, or "" when the text does not start with one.
std::string writtenScheme(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(text[i], i == 0)) {
            return {};
        }
    }
    return std::string(text.substr(0, colon));
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only the characters of an address (RFC 3986), with every "%" starting an escape.
bool holdsOnlyAddressCharacters(std::string_view text) {
    static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (c == '%') {
            // Example: "%2F" passes and its two digits are skipped; "%2" at the end or "%zz" fails
            // the whole text.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) {
                return false;
            }
            i += 2;
        } else if (!alphanumeric && kAllowed.find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

int defaultPort(const std::string& scheme) {
    if (scheme == "https") {
        return 443;
    }
    if (scheme == "http") {
        return 80;
    }
    // -1 for any other scheme, so two such addresses with no written ports still agree on their
    // port in isSameOrigin.
    return -1;
}

} // namespace

std::optional<Url> Url::parse(std::string_view text) {
    if (text.empty() || !holdsOnlyAddressCharacters(text)) {
        return std::nullopt;
    }
    Url url;
    url.scheme = writtenScheme(text);
    const std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    const std::string copy(text);
    // CURLU_NON_SUPPORT_SCHEME lets libcurl accept schemes it can't fetch; text without a scheme
    // is refused and goes to the else branch.
    if (handle && curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(),
                               CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        url.text = part(handle.get(), CURLUPART_URL);
        url.host = part(handle.get(), CURLUPART_HOST);
        url.path = part(handle.get(), CURLUPART_PATH);
        const std::string port = part(handle.get(), CURLUPART_PORT);
        if (!port.empty()) {
            // Filled only for a written port, since the part is requested without
            // CURLU_DEFAULT_PORT.
            url.port = std::stoi(port);
        }
    } else {
        url.text = copy;
    }
    return url;
}

std::string Url::pathExtension() const {
    const auto slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = last.rfind('.');
    // Example: "/downloads/app.dmg" gives "dmg", while "/x/.dmg" and "/x/app" give "".
    return dot == std::string::npos || dot == 0 ? std::string() : last.substr(dot + 1);
}

bool Url::isSameOrigin(const Url& other) const {
    return !host.empty() && scheme == other.scheme && host == other.host &&
           port.value_or(defaultPort(scheme)) == other.port.value_or(defaultPort(other.scheme));
}

} // namespace tarvik::services
