/*
 * Builds a map from relative path to a content tag for one tree, so two trees can be compared
 * later: "f" and the raw SHA-256 bytes for a regular file, "l" and the target for a link. of walks
 * the tree with FtsWalk, keeping link targets at once and collecting files, then hashes the files
 * in parallel, largest first. compare counts matching and differing paths between two results. The
 * prefixes keep a file from matching a link whose target equals its digest bytes.
 */
#include "services/ContentDigests.h"

#include "model/Concurrency.h"
#include "platform/FtsWalk.h"
#include "platform/UniqueFd.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::services {

namespace {

constexpr std::size_t kReadSize = 1024 * 1024;

// relative is the map key, path the one opened, and size only orders the reading.
struct FileToRead {
    std::string relative;
    std::string path;
    std::int64_t size = 0;
};

// "f" and the digest, or nothing when the file can't be read as a regular file to its end.
std::optional<std::string> fileDigest(const std::string& path, const std::stop_token& stop) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free};
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    // One buffer per worker thread, reused for every file it hashes.
    thread_local std::vector<unsigned char> buffer(kReadSize);
    while (true) {
        // Checked before each read, so a stopped hash gives nothing and counts as unreadable.
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(count)) != 1) {
            return std::nullopt;
        }
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return std::nullopt;
    }
    // Raw digest bytes, not hex: 32 for SHA-256, so the tag is 33 bytes.
    return "f" + std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string relativeTo(const std::string& root, const char* path) {
    const std::string full(path);
    return full.size() > root.size() ? full.substr(root.size() + 1) : std::string();
}

} // namespace

ContentDigests ContentDigests::of(const std::string& root, int threads, std::stop_token stop) {
    ContentDigests digests;
    std::vector<FileToRead> files;
    {
        // The enclosing block ends the walk before any file is hashed.
        platform::FtsWalk walk(root);
        if (!walk.isOpen()) {
            digests.unreadable = 1;
            return digests;
        }
        while (FTSENT* entry = walk.next()) {
            if (stop.stop_requested()) {
                digests.unreadable += 1;
                return digests;
            }
            switch (entry->fts_info) {
            case FTS_F:
                files.push_back({relativeTo(root, entry->fts_path), entry->fts_path,
                                 static_cast<std::int64_t>(entry->fts_statp->st_size)});
                break;
            // A dangling link (FTS_SLNONE) is recorded by its target like any other.
            case FTS_SL:
            case FTS_SLNONE: {
                std::string target(static_cast<std::size_t>(entry->fts_statp->st_size) + 1, '\0');
                const ssize_t length = ::readlink(entry->fts_accpath, target.data(), target.size());
                if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
                    digests.unreadable += 1;
                } else {
                    target.resize(static_cast<std::size_t>(length));
                    digests.entries[relativeTo(root, entry->fts_path)] = "l" + target;
                }
                break;
            }
            // An unreadable folder, an error or a failed stat each count once.
            case FTS_DNR:
            case FTS_ERR:
            case FTS_NS:
                digests.unreadable += 1;
                break;
            // Folders and other kinds aren't entries.
            default:
                break;
            }
        }
        // A walk ending in error adds one more.
        if (walk.end() == platform::FtsWalk::End::error) {
            digests.unreadable += 1;
        }
    }
    // The largest first, so one big file read last doesn't leave the other threads idle.
    std::stable_sort(files.begin(), files.end(),
                     [](const FileToRead& a, const FileToRead& b) { return a.size > b.size; });
    const auto results =
        model::Concurrency::map(files, std::max(threads, 1), stop, [&stop](const FileToRead& file) {
            return fileDigest(file.path, stop);
        });
    for (std::size_t index = 0; index < files.size(); ++index) {
        // A file with no result, or whose digest failed, counts as unreadable.
        if (index < results.size() && results[index]) {
            digests.entries[files[index].relative] = *results[index];
        } else {
            digests.unreadable += 1;
        }
    }
    // A stop adds one, so a stopped result always compares with at least one differing.
    if (stop.stop_requested()) {
        digests.unreadable += 1;
    }
    return digests;
}

ContentDigests::Comparison ContentDigests::compare(const ContentDigests& original,
                                                   const ContentDigests& copy) {
    Comparison comparison;
    for (const auto& [relative, content] : original.entries) {
        const auto found = copy.entries.find(relative);
        if (found != copy.entries.end() && found->second == content) {
            comparison.matching += 1;
        } else {
            // Missing from the copy, or different content.
            comparison.differing += 1;
        }
    }
    for (const auto& [relative, content] : copy.entries) {
        if (!original.entries.contains(relative)) {
            comparison.differing += 1;
        }
    }
    // Each unreadable entry of either side counts as differing, since it can't be matched by path.
    comparison.differing += original.unreadable + copy.unreadable;
    return comparison;
}

} // namespace tarvik::services
