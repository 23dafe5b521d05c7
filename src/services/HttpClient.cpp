/*
 * Fetches an HTTPS URL with libcurl, making one request per hop and following redirects by hand,
 * so each target can be checked for the same origin before it is requested. perform drives the
 * loop and writes the body through a Sink. The Sink counts bytes against the cap and is emptied
 * before every hop, so only the final response's body remains. get keeps that body in memory;
 * download streams it into a new file and syncs it. The deadline is set once, and each hop gets
 * only the time that is left.
 */
#include "services/HttpClient.h"

#include "model/Text.h"
#include "platform/FileWriting.h"
#include "platform/UniqueFd.h"

#include <cstring>
#include <memory>
#include <mutex>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

namespace tarvik::services {

namespace {

// At most five redirects are followed; a sixth redirect response is refused.
constexpr int kMaxRedirects = 5;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

void initialiseOnce() {
    // call_once makes curl_global_init run a single time, before the first handle, even when
    // called from several threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string tooLargeMessage() {
    return model::Text::localized("The server sent more data than expected.",
                                  "Reason an update check or download stopped");
}

std::string refusedRedirectMessage() {
    return model::Text::localized("The server redirected to another site.",
                                  "Reason an update check or download stopped");
}

// Where the body goes: a text in memory or a file. The body of a redirect is thrown away.
class Sink {
public:
    virtual ~Sink() = default;
    virtual bool append(const char* data, std::size_t size) = 0;
    virtual bool restart() = 0;

    bool accept(const char* data, std::size_t size) {
        // received is the total for the current hop. For example, with a cap of 65536 and chunks
        // of 40000, the second chunk brings the total to 80000, sets tooLarge and makes the write
        // callback fail.
        received += static_cast<std::int64_t>(size);
        if (received > maxBytes) {
            tooLarge = true;
            return false;
        }
        return append(data, size);
    }

    std::int64_t maxBytes = 0;
    std::int64_t received = 0;
    bool tooLarge = false;
};

class TextSink final : public Sink {
public:
    bool append(const char* data, std::size_t size) override {
        body.append(data, size);
        return true;
    }
    bool restart() override {
        body.clear();
        return true;
    }
    std::string body;
};

class FileSink final : public Sink {
public:
    explicit FileSink(int fd) : m_fd(fd) {}
    bool append(const char* data, std::size_t size) override {
        return platform::writeAll(m_fd, std::string_view(data, size));
    }
    // Empties and rewinds the file, so a redirect's body is not left in front of the final one.
    bool restart() override { return ftruncate(m_fd, 0) == 0 && lseek(m_fd, 0, SEEK_SET) == 0; }

private:
    int m_fd;
};

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto* sink = static_cast<Sink*>(context);
    // libcurl treats a returned count smaller than size × count as a write error and ends the
    // transfer.
    return sink->accept(data, size * count) ? size * count : 0;
}

bool isRedirect(long status) {
    // Only these five codes are followed; any other status, 404 or 304 included, comes back as the
    // response.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Transfer {
    long status = 0;
    std::optional<HttpClient::Failure> failure;
};

// Runs the GET, following a redirect only to the same origin; the sink holds the final body.
Transfer perform(const Url& start, const HttpClient::Options& options,
                 const HttpClient::Limits& limits, Sink& sink) {
    initialiseOnce();
    const std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        return {0, HttpClient::Failure{curl_easy_strerror(CURLE_FAILED_INIT)}};
    }
    sink.maxBytes = limits.maxBytes;
    const auto deadline = std::chrono::steady_clock::now() + limits.total;
    Url current = start;
    for (int hop = 0;; ++hop) {
        if (current.scheme != "https" || current.host.empty()) {
            return {0, HttpClient::Failure{curl_easy_strerror(CURLE_UNSUPPORTED_PROTOCOL)}};
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return {0, HttpClient::Failure{curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)}};
        }
        char error[CURL_ERROR_SIZE] = {};
        CURL* handle = curl.get();
        // reset clears every option left by the previous hop before all options are set again.
        curl_easy_reset(handle);
        curl_easy_setopt(handle, CURLOPT_URL, current.text.c_str());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
        // Following by libcurl itself is off, so every redirect goes through the origin check
        // below.
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(
            handle, CURLOPT_CONNECTTIMEOUT_MS,
            static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(limits.connect).count()));
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Less than one byte per second for idle seconds ends the transfer.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.idle.count()));
        // This refuses a body whose announced size is too large before it arrives; the Sink's
        // count also catches bodies with no announced size.
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(limits.maxBytes));
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        if (options.certificateAuthorities) {
            curl_easy_setopt(handle, CURLOPT_CAINFO, options.certificateAuthorities->c_str());
            // With a given file, the system's folder of authorities is cleared, so that file alone
            // is used.
            curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
        }
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);

        if (!sink.restart()) {
            return {0, HttpClient::Failure{curl_easy_strerror(CURLE_WRITE_ERROR)}};
        }
        // The count restarts on each hop, so a redirect's body does not eat into the final body's
        // cap.
        sink.received = 0;
        const CURLcode code = curl_easy_perform(handle);
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            return {status, HttpClient::Failure{tooLargeMessage()}};
        }
        if (code != CURLE_OK) {
            // libcurl's detailed error buffer is preferred over the generic text for the code.
            const std::string message = error[0] != '\0' ? error : curl_easy_strerror(code);
            return {status, HttpClient::Failure{message}};
        }
        if (!isRedirect(status)) {
            return {status, std::nullopt};
        }
        char* location = nullptr;
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location);
        const std::optional<Url> next = location ? Url::parse(location) : std::nullopt;
        // A missing or unparsable Location header is refused in the same way as a redirect to
        // another origin.
        if (!next || !next->isSameOrigin(current)) {
            return {status, HttpClient::Failure{refusedRedirectMessage()}};
        }
        if (hop + 1 > kMaxRedirects) {
            return {status, HttpClient::Failure{curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS)}};
        }
        current = *next;
    }
}

} // namespace

HttpClient::HttpClient(Options options) : m_options(std::move(options)) {}

std::variant<HttpClient::Response, HttpClient::Failure>
HttpClient::get(const Url& url, const Limits& limits) const {
    TextSink sink;
    const Transfer transfer = perform(url, m_options, limits, sink);
    if (transfer.failure) {
        return *transfer.failure;
    }
    return Response{transfer.status, std::move(sink.body)};
}

std::variant<long, HttpClient::Failure>
HttpClient::download(const Url& url, const std::string& path, const Limits& limits) const {
    const platform::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        return Failure{std::strerror(errno)};
    }
    FileSink sink(fd.get());
    const Transfer transfer = perform(url, m_options, limits, sink);
    if (transfer.failure) {
        return *transfer.failure;
    }
    // The file is synced so the body is on disk before the status is returned.
    if (fsync(fd.get()) != 0) {
        return Failure{std::strerror(errno)};
    }
    return transfer.status;
}

} // namespace tarvik::services
