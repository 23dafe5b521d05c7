#pragma once
// A web address read from outside (the update manifest) with the parts the update checks compare.

#include <optional>
#include <string>
#include <string_view>

namespace tarvik::services {

struct Url {
    std::string text;   // the address to fetch: absolute, with "." and ".." path pieces resolved
    std::string scheme; // as written (not lower-cased), empty for a relative reference
    std::string host;   // as written, empty when there is none
    std::optional<int> port; // only when written
    std::string path;        // percent-encoded as written, "" when there is none

    // An absolute address, or a relative reference or other address that holds only the
    // characters an address may hold (kept, but without a host it fails every later test).
    // Nothing for text that is no address at all (empty, spaces, control characters).
    static std::optional<Url> parse(std::string_view text);

    // The last piece of the path after its last ".", "" when there is none.
    std::string pathExtension() const;
    // scheme, host and port (the scheme's default when not written) are the same.
    bool isSameOrigin(const Url& other) const;

    friend bool operator==(const Url&, const Url&) = default;
};

} // namespace tarvik::services
