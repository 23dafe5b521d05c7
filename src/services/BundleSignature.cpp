/*
 * Checks an application bundle against a signed list of its entries. walk recurses through the
 * bundle with lstat, recording each entry's path, kind, permission bits, SHA-256 or link target,
 * and listing sorts the result by path. toJson and fromJson convert Contents to JSON text and
 * back. signedContents verifies the list file's Ed25519 signature before parsing it. isGenuine
 * adds identifier and build checks, then compares the signed entries one by one with a fresh
 * listing.
 */
#include "services/BundleSignature.h"

#include "platform/FolderReader.h"
#include "platform/UniqueFd.h"
#include "services/UpdateFiles.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::services::BundleSignature {

namespace {

// walk fails once this many entries are collected, so an oversized tree is refused before all of
// it is hashed.
constexpr std::size_t kMaxEntries = 200'000;
constexpr std::size_t kMaxListBytes = 64 * 1024 * 1024;
constexpr std::size_t kSignatureBytes = 64;
constexpr std::size_t kKeyBytes = 32;

// Deleters so the OpenSSL key and context in verifies are freed on every return path.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct VerifyDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string signatureFolder(const std::string& bundle) {
    return bundle + "/" + std::string(kFolder);
}

// The whole file at path (no link followed, a regular file only), up to limit bytes.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
    // O_NOFOLLOW fails on a link as the last component, and O_NONBLOCK keeps the open of a FIFO
    // from waiting for a writer. fstat then refuses anything but a regular file.
    const platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > limit) {
        return std::nullopt;
    }
    std::string bytes;
    std::array<char, 65536> piece{};
    for (;;) {
        const ssize_t count = read(fd.get(), piece.data(), piece.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        bytes.append(piece.data(), static_cast<std::size_t>(count));
        if (bytes.size() > limit) {
            return std::nullopt;
        }
    }
    return bytes;
}

// Appends the entries under relative ("" for the bundle itself), each folder before its contents.
// The first entry that can't be listed, measured or hashed returns false with entries partly
// filled, and listing discards them.
bool walk(const std::string& bundle, const std::string& relative, std::vector<Entry>& entries) {
    const std::string folderPath = relative.empty() ? bundle : bundle + "/" + relative;
    const platform::FolderNames listing =
        platform::readFolderNames(folderPath, platform::FolderReader::FinalLink::refuse);
    // A folder not listed entirely fails the walk, so a partial read can't pass as a bundle with
    // fewer entries.
    if (!listing.isWhole) {
        return false;
    }
    for (const std::string& name : listing.names) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        // Only the two signature files are skipped, since the list can't hold its own checksum.
        // The _CodeSignature folder itself and anything else in it are listed.
        if (path == std::string(kFolder) + "/" + std::string(kListName) ||
            path == std::string(kFolder) + "/" + std::string(kSignatureName)) {
            continue;
        }
        if (entries.size() >= kMaxEntries) {
            return false;
        }
        const std::string full = bundle + "/" + path;
        struct stat info {};
        // lstat, so a link is recorded as a link and its target is never entered.
        if (lstat(full.c_str(), &info) != 0) {
            return false;
        }
        Entry entry;
        entry.path = path;
        entry.mode = info.st_mode & 07777;
        if (S_ISREG(info.st_mode)) {
            const auto checksum = UpdateFiles::sha256(full);
            if (!checksum) {
                return false;
            }
            entry.kind = Entry::Kind::file;
            entry.sha256 = *checksum;
            entries.push_back(std::move(entry));
        } else if (S_ISLNK(info.st_mode)) {
            std::array<char, 4096> target{};
            const ssize_t length = readlink(full.c_str(), target.data(), target.size());
            // readlink truncates silently, so a length that fills the buffer may be cut and fails.
            if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
                return false;
            }
            entry.kind = Entry::Kind::link;
            // Link permissions aren't recorded: toJson writes no mode for a link and fromJson
            // leaves it 0.
            entry.mode = 0;
            entry.target.assign(target.data(), static_cast<std::size_t>(length));
            entries.push_back(std::move(entry));
        } else if (S_ISDIR(info.st_mode)) {
            entry.kind = Entry::Kind::folder;
            entries.push_back(std::move(entry));
            if (!walk(bundle, path, entries)) {
                return false;
            }
        } else {
            // Sockets, FIFOs and device files fail the whole listing.
            return false;
        }
    }
    return true;
}

const char* kindName(Entry::Kind kind) {
    switch (kind) {
    case Entry::Kind::file:
        return "file";
    case Entry::Kind::folder:
        return "folder";
    case Entry::Kind::link:
        return "link";
    }
    return "file";
}

// Write bits don't change what the code is or does, and the unpacked update is read-only.
bool sameEntry(const Entry& signedEntry, const Entry& found) {
    // 07555 is 07777 without the write bits 0222. Signed 0755 and found 0555 both mask to 0555 and
    // match, while 0755 and 0744 give 0555 and 0544 and don't. Links skip the mode test.
    constexpr unsigned kCompared = 07555;
    return signedEntry.path == found.path && signedEntry.kind == found.kind &&
           (signedEntry.kind == Entry::Kind::link ||
            (signedEntry.mode & kCompared) == (found.mode & kCompared)) &&
           signedEntry.sha256 == found.sha256 && signedEntry.target == found.target;
}

bool verifies(const std::string& message, const std::string& signature,
              const std::string& publicKey) {
    if (publicKey.size() != kKeyBytes || signature.size() != kSignatureBytes) {
        return false;
    }
    const std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
        publicKey.size()));
    const std::unique_ptr<EVP_MD_CTX, VerifyDeleter> context(EVP_MD_CTX_new());
    // Ed25519 takes no digest and is verified in one call over the whole message.
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return false;
    }
    // Only 1 is success; 0 for a mismatch and negative values for errors both give false.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

} // namespace

std::optional<std::vector<Entry>> listing(const std::string& bundle) {
    std::vector<Entry> entries;
    if (!walk(bundle, "", entries)) {
        return std::nullopt;
    }
    // Sorted by plain string comparison, the same order isGenuine sorts the signed list into, so
    // the two can be compared position by position.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.path < b.path; });
    return entries;
}

std::string toJson(const Contents& contents) {
    // Links get a target and no mode, files and folders get a mode, and files also get a sha256:
    // the shape fromJson reads back.
    nlohmann::json files = nlohmann::json::array();
    for (const Entry& entry : contents.entries) {
        nlohmann::json item = {{"path", entry.path}, {"type", kindName(entry.kind)}};
        if (entry.kind == Entry::Kind::link) {
            item["target"] = entry.target;
        } else {
            item["mode"] = entry.mode;
        }
        if (entry.kind == Entry::Kind::file) {
            item["sha256"] = entry.sha256;
        }
        files.push_back(std::move(item));
    }
    const nlohmann::json document = {{"bundleIdentifier", contents.bundleIdentifier},
                                     {"teamIdentifier", contents.teamIdentifier},
                                     {"build", contents.build},
                                     {"files", std::move(files)}};
    return document.dump(1);
}

std::optional<Contents> fromJson(std::string_view json) {
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return std::nullopt;
    }
    // Points into document, or null when key is missing or not a string.
    const auto text = [](const nlohmann::json& object, const char* key) -> const std::string* {
        const auto found = object.find(key);
        return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                           : nullptr;
    };
    const std::string* identifier = text(document, "bundleIdentifier");
    const std::string* team = text(document, "teamIdentifier");
    const auto build = document.find("build");
    const auto files = document.find("files");
    if (!identifier || !team || build == document.end() || !build->is_number_integer() ||
        files == document.end() || !files->is_array()) {
        return std::nullopt;
    }
    Contents contents{*identifier, *team, build->get<std::int64_t>(), {}};
    for (const nlohmann::json& item : *files) {
        if (!item.is_object()) {
            return std::nullopt;
        }
        const std::string* path = text(item, "path");
        const std::string* type = text(item, "type");
        if (!path || !type) {
            return std::nullopt;
        }
        Entry entry;
        entry.path = *path;
        if (*type == "link") {
            const std::string* target = text(item, "target");
            if (!target) {
                return std::nullopt;
            }
            entry.kind = Entry::Kind::link;
            entry.target = *target;
        } else if (*type == "file" || *type == "folder") {
            const auto mode = item.find("mode");
            // A negative mode fails, since the parser keeps non-negative integers as unsigned.
            // Bits above 07777 are then dropped, not refused.
            if (mode == item.end() || !mode->is_number_unsigned()) {
                return std::nullopt;
            }
            entry.kind = *type == "file" ? Entry::Kind::file : Entry::Kind::folder;
            entry.mode = mode->get<unsigned>() & 07777;
            if (entry.kind == Entry::Kind::file) {
                // Only presence and type are tested here; the text is compared as it stands in
                // isGenuine.
                const std::string* sha = text(item, "sha256");
                if (!sha) {
                    return std::nullopt;
                }
                entry.sha256 = *sha;
            }
        } else {
            // An unknown type, like any bad item, refuses the whole document.
            return std::nullopt;
        }
        contents.entries.push_back(std::move(entry));
    }
    return contents;
}

std::optional<std::string> publicKeyFromHex(std::string_view hex) {
    if (hex.size() != kKeyBytes * 2) {
        return std::nullopt;
    }
    std::string key;
    // Each pair becomes one byte, first digit high: "0aFF" gives 0x0a and 0xff. Either case is
    // accepted; any other character refuses the key.
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const char c = hex[j];
            unsigned digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<unsigned>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
            value = value * 16 + digit;
        }
        key += static_cast<char>(value);
    }
    return key;
}

std::optional<Contents> signedContents(const std::string& bundle, const std::string& publicKey) {
    const std::string folder = signatureFolder(bundle);
    const auto list = readSmallFile(folder + "/" + std::string(kListName), kMaxListBytes);
    const auto signature =
        readSmallFile(folder + "/" + std::string(kSignatureName), kSignatureBytes);
    // The raw bytes are verified before any parsing, so unsigned JSON is never parsed. A verified
    // list that fromJson refuses still gives nothing.
    if (!list || !signature || !verifies(*list, *signature, publicKey)) {
        return std::nullopt;
    }
    return fromJson(*list);
}

bool isGenuine(const std::string& bundle, const std::string& team, const std::string& bundleID,
               const std::string& publicKey) {
    // The cheap checks on the signed list come before the whole bundle is walked and hashed.
    auto contents = signedContents(bundle, publicKey);
    if (!contents || contents->teamIdentifier != team || contents->bundleIdentifier != bundleID ||
        UpdateFiles::build(bundle) != contents->build) {
        return false;
    }
    const auto found = listing(bundle);
    // Equal counts also keep std::equal, given only found's start, from reading past its end.
    if (!found || found->size() != contents->entries.size()) {
        return false;
    }
    // The file's order isn't relied on. A path listed twice can't match, since the walked listing
    // holds each path once.
    std::sort(contents->entries.begin(), contents->entries.end(),
              [](const Entry& a, const Entry& b) { return a.path < b.path; });
    return std::equal(contents->entries.begin(), contents->entries.end(), found->begin(),
                      sameEntry);
}

} // namespace tarvik::services::BundleSignature
