#pragma once
// Whether a newer version is offered: fetches the update manifest from the maker's web site,
// decodes it strictly and compares its build number with this build's.

#include "services/HttpClient.h"
#include "services/Url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarvik::services {

class UpdateChecker {
public:
    // One release as the manifest describes it.
    struct Release {
        std::string version;
        std::int64_t build = 0;
        std::optional<Url> url;
        std::optional<Url> dmg;
        std::optional<std::string> sha256;
        friend bool operator==(const Release&, const Release&) = default;
    };

    struct Available {
        Release release;
        friend bool operator==(const Available&, const Available&) = default;
    };
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct UpToDate {
        friend bool operator==(const UpToDate&, const UpToDate&) = default;
    };
    using Result = std::variant<Available, Failed, UpToDate>;

    struct Settings {
        std::string host; // the maker's web site: a host name, optionally with ":port"
        std::int64_t currentBuild = 0;
        std::string currentVersion;
        HttpClient::Options http;

        // This build's: the host, build number and version it was built with.
        static Settings fromBuild();
    };

    explicit UpdateChecker(Settings settings = Settings::fromBuild());

    // Fetches and decodes the manifest. Never fails: every failure is Failed with the message
    // to show. Blocks (up to about 15 seconds): call it off the interface thread.
    Result check() const;

    std::int64_t currentBuild() const { return m_settings.currentBuild; }
    const std::string& currentVersion() const { return m_settings.currentVersion; }
    const Url& pageURL() const { return m_pageURL; }
    const Url& manifestURL() const { return m_manifestURL; }
    const HttpClient::Options& httpOptions() const { return m_settings.http; }

    // The web page to open for release: its own page when that is on the maker's site over
    // https, else the product page.
    Url downloadURL(const Release& release) const;

    // The manifest's JSON decoded strictly; the failure is the decoder's message.
    static std::variant<Release, std::string> decode(std::string_view json);

    // A decimal integer with an optional sign, within the signed 64-bit range; nothing for
    // anything else (empty, a sign alone, other characters).
    static std::optional<std::int64_t> parseBuildNumber(std::string_view text);

private:
    Settings m_settings;
    Url m_pageURL;
    Url m_manifestURL;
};

} // namespace tarvik::services
