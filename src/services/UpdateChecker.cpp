/*
 * Checks whether a newer build is offered. The constructor derives the product page and manifest
 * addresses from the configured host. check() fetches the manifest with a body limit, and turns
 * transport failures, statuses other than 200 and decode errors into localized Failed messages. A
 * decoded build above the current one gives Available. decode() reads each manifest member
 * strictly, and downloadURL() follows a release's own page only when it is on the same host and
 * port over https.
 */
#include "services/UpdateChecker.h"

#include "model/Text.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>

namespace tarvik::services {

namespace {

constexpr const char* kManifestPath = "/tarvik-mac/version.json";
constexpr const char* kPagePath = "/tarvik-mac/";
// 64 * 1024 = 65,536 bytes, passed to the client as maxBytes.
constexpr std::int64_t kManifestLimit = 64 * 1024;

std::string notCorrectFormat() {
    return model::Text::localized(
        "The data couldn't be read because it isn't in the correct format.",
        "Reason the update information couldn't be read");
}

std::string missing() {
    return model::Text::localized("The data couldn't be read because it is missing.",
                                  "Reason the update information couldn't be read");
}

Url siteAddress(const std::string& host, const char* path) {
    // The host comes from the build, so this can't fail for a sensible build; an unusable host
    // gives an address without a host, which every fetch and comparison refuses.
    std::optional<Url> url = Url::parse("https://" + host + path);
    return url ? *url : Url{};
}

// An optional address field: missing and null leave it empty, a string must parse.
bool readAddress(const nlohmann::json& object, const char* key, std::optional<Url>& field,
                 std::string& error) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return true;
    }
    if (!found->is_string()) {
        error = notCorrectFormat();
        return false;
    }
    // A text that doesn't parse leaves field empty and fails the read with the format message.
    field = Url::parse(found->get_ref<const std::string&>());
    if (!field) {
        error = notCorrectFormat();
        return false;
    }
    return true;
}

} // namespace

// m_settings is declared first, so it is moved in before the address members read m_settings.host;
// reordering the members would read a moved-from host.
UpdateChecker::UpdateChecker(Settings settings)
    : m_settings(std::move(settings)), m_pageURL(siteAddress(m_settings.host, kPagePath)),
      m_manifestURL(siteAddress(m_settings.host, kManifestPath)) {}

UpdateChecker::Result UpdateChecker::check() const {
    const HttpClient client(m_settings.http);
    HttpClient::Limits limits;
    limits.maxBytes = kManifestLimit;
    const auto answer = client.get(m_manifestURL, limits);
    if (const auto* failure = std::get_if<HttpClient::Failure>(&answer)) {
        return Failed{model::Text::localized("Couldn't check for updates: %@",
                                             "Update check failed; the argument is the reason",
                                             {failure->message})};
    }
    const auto& response = std::get<HttpClient::Response>(answer);
    // Any other status, a redirect or 204 included, is reported as information unavailable.
    if (response.status != 200) {
        return Failed{model::Text::localized(
            "The update information isn't available right now. Try again later.",
            "Update check failed: the server had no update information")};
    }
    auto decoded = decode(response.body);
    if (const auto* error = std::get_if<std::string>(&decoded)) {
        return Failed{model::Text::localized("Couldn't check for updates: %@",
                                             "Update check failed; the argument is the reason",
                                             {*error})};
    }
    Release release = std::get<Release>(std::move(decoded));
    // Only a strictly greater build counts: with 120 current, 121 is Available and 120 or lower is
    // UpToDate; version strings aren't compared.
    if (m_settings.currentBuild < release.build) {
        return Available{std::move(release)};
    }
    return UpToDate{};
}

Url UpdateChecker::downloadURL(const Release& release) const {
    // The non-empty check matters because an unusable configured host leaves the page host empty,
    // which would otherwise match a release address without a host; an http address on the same
    // host still falls back.
    if (release.url && release.url->scheme == "https" && !release.url->host.empty() &&
        release.url->host == m_pageURL.host && release.url->port == m_pageURL.port) {
        return *release.url;
    }
    return m_pageURL;
}

std::variant<UpdateChecker::Release, std::string> UpdateChecker::decode(std::string_view json) {
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return notCorrectFormat();
    }
    Release release;
    const auto version = document.find("version");
    const auto build = document.find("build");
    // Absence is reported before types, so a missing member gets the missing message and a wrong
    // type the format message.
    if (version == document.end() || build == document.end()) {
        return missing();
    }
    if (!version->is_string()) {
        return notCorrectFormat();
    }
    release.version = version->get<std::string>();
    // Signed integers pass; unsigned ones only up to the int64 maximum; floats such as 12.0 and
    // strings are refused.
    if (build->is_number_integer() && !build->is_number_unsigned()) {
        release.build = build->get<std::int64_t>();
    } else if (build->is_number_unsigned() &&
               build->get<std::uint64_t>() <=
                   static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        release.build = static_cast<std::int64_t>(build->get<std::uint64_t>());
    } else {
        return notCorrectFormat();
    }
    std::string error;
    // Short-circuits, so url is read first and error holds the first failure.
    if (!readAddress(document, "url", release.url, error) ||
        !readAddress(document, "dmg", release.dmg, error)) {
        return error;
    }
    // sha256 may be missing or null; its content is not checked here.
    if (const auto sha = document.find("sha256"); sha != document.end() && !sha->is_null()) {
        if (!sha->is_string()) {
            return notCorrectFormat();
        }
        release.sha256 = sha->get<std::string>();
    }
    return release;
}

std::optional<std::int64_t> UpdateChecker::parseBuildNumber(std::string_view text) {
    // from_chars rejects a leading '+', so it is stripped here; "+-5" stays refused.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty() || text == "-") {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow fails with result_out_of_range, and trailing characters such as "12a" fail the end
    // check.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

UpdateChecker::Settings UpdateChecker::Settings::fromBuild() {
    Settings settings;
    settings.host = TARVIK_UPDATE_HOST;
    // A build number that doesn't parse becomes 0, so any manifest with a positive build then
    // counts as newer.
    settings.currentBuild = parseBuildNumber(TARVIK_BUILD_NUMBER).value_or(0);
    settings.currentVersion = TARVIK_VERSION;
    return settings;
}

} // namespace tarvik::services
