#pragma once
// The signature of an application bundle: "Contents/_CodeSignature/signature.json" lists the
// bundle identifier, the team identifier, the build number and every entry of the bundle
// (relative path, kind, mode, SHA-256 of a file, target of a link); "signature.json.sig" beside
// it holds the Ed25519 signature of that file's bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::services::BundleSignature {

inline constexpr std::string_view kFolder = "Contents/_CodeSignature";
inline constexpr std::string_view kListName = "signature.json";
inline constexpr std::string_view kSignatureName = "signature.json.sig";

struct Entry {
    enum class Kind { file, folder, link };
    std::string path; // relative to the bundle, "/"-separated
    Kind kind = Kind::file;
    unsigned mode = 0;  // permission bits (files and folders)
    std::string sha256; // files: 64 lower-case hexadecimal digits
    std::string target; // links: the link's text
    friend bool operator==(const Entry&, const Entry&) = default;
};

struct Contents {
    std::string bundleIdentifier;
    std::string teamIdentifier;
    std::int64_t build = 0;
    std::vector<Entry> entries;
    friend bool operator==(const Contents&, const Contents&) = default;
};

// Every entry of the bundle at path, sorted by path, without the two signature files; nothing
// when an entry is neither file, folder nor link, can't be read, or the bundle is too large to
// be an application (more than 200,000 entries).
std::optional<std::vector<Entry>> listing(const std::string& bundle);

std::string toJson(const Contents& contents);
// Strict: every field present with its type; nothing otherwise.
std::optional<Contents> fromJson(std::string_view json);

// The 32 raw bytes of an Ed25519 public key written as 64 hexadecimal digits; nothing for
// anything else.
std::optional<std::string> publicKeyFromHex(std::string_view hex);

// The signed list of the bundle when its signature verifies with publicKey (32 raw bytes).
// Only the list is checked, not the files: enough to read who signed it.
std::optional<Contents> signedContents(const std::string& bundle, const std::string& publicKey);

// The signature verifies, names team and bundleID, its build is the bundle's Info.plist build,
// and the bundle holds exactly the listed entries: same kinds, files with those checksums,
// links with those targets, and the same permission bits apart from the write bits.
bool isGenuine(const std::string& bundle, const std::string& team, const std::string& bundleID,
               const std::string& publicKey);

} // namespace tarvik::services::BundleSignature
