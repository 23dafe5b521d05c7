/*
 * Tests UpdateChecker against the shared local HTTPS server and tests its static parsing helpers.
 * Each parameterized check writes the server's routes, builds settings that point at the server,
 * and compares check() with the expected Available, UpToDate or Failed result, including the exact
 * user-facing text. Further tests cover the body size cap, an untrusted certificate, strict
 * manifest decoding, build number parsing, and which release page address is shown to the user.
 */
#include "services/UpdateChecker.h"

#include "services/UpdateServer.h"

#include <gtest/gtest.h>

namespace tarvik::services {
namespace {

using testing::sharedUpdateServer;

// Points the checker at the shared server and trusts only that server's certificate.
// currentVersion is fixed at 1.0, so in these cases currentBuild is what varies the outcome.
UpdateChecker::Settings settingsFor(std::int64_t currentBuild) {
    const auto& server = sharedUpdateServer();
    UpdateChecker::Settings settings;
    settings.host = server.host();
    settings.currentBuild = currentBuild;
    settings.currentVersion = "1.0";
    settings.http = server.clientOptions();
    return settings;
}

// This text is expected both for a missing manifest and for a server error.
const std::string kUnavailable =
    "The update information isn't available right now. Try again later.";
const std::string kNotFormatted = "Couldn't check for updates: The data couldn't be read because "
                                  "it isn't in the correct format.";

struct CheckCase {
    std::string name;
    std::string routes; // what the server answers for the manifest
    std::int64_t currentBuild;
    UpdateChecker::Result expected;
    friend void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }
};

class UpdateCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(UpdateCheck, ComparesTheManifestsBuildWithOursOrSaysWhyItFailed) {
    const CheckCase& c = GetParam();
    ASSERT_TRUE(sharedUpdateServer().isListening());
    // Setting routes replaces whatever an earlier test set, so each case depends only on its own
    // routes.
    sharedUpdateServer().setRoutes(c.routes);
    EXPECT_EQ(UpdateChecker(settingsFor(c.currentBuild)).check(), c.expected);
}

// The three nullopts are url, dmg and sha256, in that order, as the Release built in the decoding
// cases shows.
UpdateChecker::Release release(std::string version, std::int64_t build) {
    return {std::move(version), build, std::nullopt, std::nullopt, std::nullopt};
}

INSTANTIATE_TEST_SUITE_P(
    Manifests, UpdateCheck,
    ::testing::Values(
        CheckCase{
            "NewerBuild",
            R"({"/tarvik-mac/version.json": {"body": "{\"version\": \"2.0\", \"build\": 7, \"extra\": [1]}"}})",
            6, UpdateChecker::Available{release("2.0", 7)}},
        CheckCase{
            "SameBuild",
            R"({"/tarvik-mac/version.json": {"body": "{\"version\": \"2.0\", \"build\": 7}"}})", 7,
            UpdateChecker::UpToDate{}},
        CheckCase{
            "OlderBuildWhateverTheVersion",
            R"({"/tarvik-mac/version.json": {"body": "{\"version\": \"99.0\", \"build\": 3}"}})", 7,
            UpdateChecker::UpToDate{}},
        CheckCase{"NotFound", R"({})", 7, UpdateChecker::Failed{kUnavailable}},
        CheckCase{
            "ServerError",
            R"({"/tarvik-mac/version.json": {"status": 500, "body": "{\"version\": \"2.0\", \"build\": 9}"}})",
            7, UpdateChecker::Failed{kUnavailable}},
        CheckCase{"HtmlPage",
                  R"({"/tarvik-mac/version.json": {"body": "<html><body>Hello</body></html>"}})", 7,
                  UpdateChecker::Failed{kNotFormatted}},
        CheckCase{
            "BuildAsText",
            R"({"/tarvik-mac/version.json": {"body": "{\"version\": \"2.0\", \"build\": \"12\"}"}})",
            7, UpdateChecker::Failed{kNotFormatted}},
        CheckCase{
            "SameSiteRedirectFollowed",
            R"({"/tarvik-mac/version.json": {"status": 302, "headers": {"Location": "/tarvik-mac/v2.json"}},
                      "/tarvik-mac/v2.json": {"body": "{\"version\": \"2.0\", \"build\": 8}"}})",
            7, UpdateChecker::Available{release("2.0", 8)}},
        CheckCase{
            "RedirectToAnotherHostRefused",
            R"({"/tarvik-mac/version.json": {"status": 301, "headers": {"Location": "https://localhost:PORT/tarvik-mac/v2.json"}},
                      "/tarvik-mac/v2.json": {"body": "{\"version\": \"2.0\", \"build\": 8}"}})",
            7,
            UpdateChecker::Failed{
                "Couldn't check for updates: The server redirected to another site."}}),
    [](const auto& testInfo) { return testInfo.param.name; });

TEST(UpdateCheck, ABodyLargerThanTheCapFails) {
    ASSERT_TRUE(sharedUpdateServer().isListening());
    // 70 KiB of spaces after a valid manifest keep the body well-formed JSON, so the failure comes
    // from the size alone. The cap therefore lies below that size.
    const std::string padding(70 * 1024, ' ');
    sharedUpdateServer().setRoutes(
        R"({"/tarvik-mac/version.json": {"body": "{\"version\": \"2.0\", \"build\": 8})" + padding +
        R"("}})");
    EXPECT_EQ(UpdateChecker(settingsFor(1)).check(),
              UpdateChecker::Result(UpdateChecker::Failed{
                  "Couldn't check for updates: The server sent more data than expected."}));
}

TEST(UpdateCheck, AServerWithoutATrustedCertificateFails) {
    ASSERT_TRUE(sharedUpdateServer().isListening());
    sharedUpdateServer().setRoutes(
        R"({"/tarvik-mac/version.json": {"body": "{\"version\": \"2.0\", \"build\": 8}"}})");
    UpdateChecker::Settings settings = settingsFor(1);
    // Empty options drop the trust in the test certificate. Only the start of the message is fixed
    // by this test.
    settings.http = {};
    const auto result = UpdateChecker(settings).check();
    const auto* failed = std::get_if<UpdateChecker::Failed>(&result);
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->message.starts_with("Couldn't check for updates: ")) << failed->message;
}

struct DecodeCase {
    std::string json;
    std::optional<UpdateChecker::Release> release; // nothing: a decoding failure
    friend void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.json; }
};

class ManifestDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ManifestDecoding, IsStrict) {
    // decode answers either a Release or an error text held as a std::string.
    const auto decoded = UpdateChecker::decode(GetParam().json);
    if (GetParam().release) {
        ASSERT_TRUE(std::holds_alternative<UpdateChecker::Release>(decoded)) << GetParam().json;
        EXPECT_EQ(std::get<UpdateChecker::Release>(decoded), *GetParam().release);
    } else {
        EXPECT_TRUE(std::holds_alternative<std::string>(decoded)) << GetParam().json;
    }
}

// Accepted documents include null optional fields and negative builds. Refused documents are: a
// missing field, a non-object, a numeric version, a fractional build, 9223372036854775808 (one
// past INT64_MAX), an unparseable dmg, and wrong types for url or sha256.
INSTANTIATE_TEST_SUITE_P(
    Documents, ManifestDecoding,
    ::testing::Values(
        DecodeCase{R"({"version": "2.0", "build": 9})", release("2.0", 9)},
        DecodeCase{R"({"version": "2.0", "build": 9, "url": null, "dmg": null, "sha256": null})",
                   release("2.0", 9)},
        DecodeCase{
            R"({"version": "2.0", "build": 9, "sha256": "ABC", "url": "https://h/x"})",
            UpdateChecker::Release{"2.0", 9, Url::parse("https://h/x"), std::nullopt, "ABC"}},
        DecodeCase{R"({"version": "2.0", "build": -4})", release("2.0", -4)},
        DecodeCase{R"({"version": "2.0"})", std::nullopt},
        DecodeCase{R"({"build": 9})", std::nullopt}, DecodeCase{R"([1, 2])", std::nullopt},
        DecodeCase{R"({"version": 2, "build": 9})", std::nullopt},
        DecodeCase{R"({"version": "2.0", "build": 9.5})", std::nullopt},
        DecodeCase{R"({"version": "2.0", "build": 9223372036854775808})", std::nullopt},
        DecodeCase{R"({"version": "2.0", "build": 9, "dmg": "not an address"})", std::nullopt},
        DecodeCase{R"({"version": "2.0", "build": 9, "url": 5})", std::nullopt},
        DecodeCase{R"({"version": "2.0", "build": 9, "sha256": 5})", std::nullopt}));

TEST(BuildNumber, ParsesSignedDecimalsOnly) {
    EXPECT_EQ(UpdateChecker::parseBuildNumber("42"), 42);
    EXPECT_EQ(UpdateChecker::parseBuildNumber("+42"), 42);
    EXPECT_EQ(UpdateChecker::parseBuildNumber("-42"), -42);
    EXPECT_EQ(UpdateChecker::parseBuildNumber("9223372036854775807"), INT64_MAX);
    // A number may have one optional sign, followed by decimal digits only. 9223372036854775808
    // exceeds int64 by one, and it is refused rather than wrapped.
    for (const char* bad : {"", "+", "-", "+-1", "4 2", "42a", "0x10", "9223372036854775808"}) {
        EXPECT_EQ(UpdateChecker::parseBuildNumber(bad), std::nullopt) << bad;
    }
}

// pageURL and manifestURL are built from the host alone.
TEST(DownloadPage, IsTheReleasePageOnlyOnTheMakersSiteOverHttps) {
    UpdateChecker::Settings settings;
    settings.host = "updates.tarvik.invalid";
    const UpdateChecker checker(settings);
    EXPECT_EQ(checker.pageURL().text, "https://updates.tarvik.invalid/tarvik-mac/");
    EXPECT_EQ(checker.manifestURL().text, "https://updates.tarvik.invalid/tarvik-mac/version.json");
    const auto pageFor = [&](std::optional<std::string> url) {
        UpdateChecker::Release release{"2", 2, url ? Url::parse(*url) : std::nullopt, {}, {}};
        return checker.downloadURL(release).text;
    };
    EXPECT_EQ(pageFor("https://updates.tarvik.invalid/tarvik-mac/2.html"),
              "https://updates.tarvik.invalid/tarvik-mac/2.html");
    // Any release url that doesn't match the scheme and host exactly falls back to the release
    // page. This covers a missing url, plain http, an upper-case scheme or host, another host, and
    // a relative path.
    for (const auto& other : std::vector<std::optional<std::string>>{
             std::nullopt, "http://updates.tarvik.invalid/x", "HTTPS://updates.tarvik.invalid/x",
             "https://elsewhere.invalid/x", "https://UPDATES.tarvik.invalid/x", "/relative"}) {
        EXPECT_EQ(pageFor(other), checker.pageURL().text) << other.value_or("none");
    }
}

} // namespace
} // namespace tarvik::services
