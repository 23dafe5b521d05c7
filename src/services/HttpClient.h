#pragma once
// HTTPS GET for the update check and download: no cookies, no cache, the system's certificate
// authorities (or a given file), a time-out, a cap on the body, and redirects followed only
// when they stay on the same scheme, host and port.

#include "services/Url.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tarvik::services {

class HttpClient {
public:
    struct Options {
        // Certificate authorities to trust in place of the system's store (tests).
        std::optional<std::string> certificateAuthorities;
    };

    struct Limits {
        std::chrono::seconds connect{15};
        std::chrono::seconds idle{15};  // no data for this long ends the transfer
        std::chrono::seconds total{15}; // the whole transfer, redirects included
        std::int64_t maxBytes = 64 * 1024;
    };

    // The transfer did not complete; message is a sentence for the user.
    struct Failure {
        std::string message;
        friend bool operator==(const Failure&, const Failure&) = default;
    };

    struct Response {
        long status = 0;
        std::string body;
    };

    explicit HttpClient(Options options = {});

    // The body of url (https only) in memory.
    std::variant<Response, Failure> get(const Url& url, const Limits& limits) const;

    // Streams the body of url into a new file at path (created with O_EXCL, mode 0600) and
    // answers the status. The file may hold a partial body after a Failure; the caller removes
    // it.
    std::variant<long, Failure> download(const Url& url, const std::string& path,
                                         const Limits& limits) const;

private:
    Options m_options;
};

} // namespace tarvik::services
