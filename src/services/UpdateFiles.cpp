/*
 * Supports installing an update by hashing a downloaded file with OpenSSL's SHA-256, reading a
 * bundle's version and identifier from its Contents/Info.plist, renaming without replacing an
 * existing target, and changing write bits across a tree. The two mode functions share one
 * recursive walker, changeModes, which takes a function that turns old permission bits into new
 * ones and times each folder's own chmod against its entries. uuidText draws 16 random bytes from
 * OpenSSL, reading /dev/urandom when that fails, and formats them as a UUID. No function keeps
 * state between calls.
 */
#include "services/UpdateFiles.h"

#include "model/PropertyList.h"
#include "platform/FolderReader.h"
#include "platform/TreeRemoval.h"
#include "platform/UniqueFd.h"
#include "services/UpdateChecker.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::services::UpdateFiles {

namespace {

// Size of each read in sha256: 1024 * 1024 = 1 048 576 bytes, so a 5 MiB file takes five full
// reads and then a read returning 0.
constexpr std::size_t kPiece = 1024 * 1024;

// Lets std::unique_ptr free the OpenSSL digest context on every return path of sha256.
struct DigestDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Both build and bundleIdentifier come through here, and nothing is cached, so each call reads the
// file again.
std::optional<model::PropertyList> infoList(const std::string& bundle) {
    return model::PropertyList::read(bundle + "/Contents/Info.plist");
}

// Applies change to the mode of every file and folder in the tree (links left alone).
template <typename Change> bool changeModes(const std::string& path, Change change) {
    struct stat info {};
    // lstat rather than stat, so a link is seen as a link and its target is never changed; an
    // entry that can't be examined makes its branch count as failed.
    if (lstat(path.c_str(), &info) != 0) {
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        return true;
    }
    // Only the permission, set-id and sticky bits are given to change, so the file-type bits never
    // reach chmod.
    const mode_t mode = change(info.st_mode & 07777);
    // A folder gets its new bits after its entries when they take rights away, before when
    // they add them, so it can be entered and changed throughout.
    const bool adds = (mode & ~(info.st_mode & 07777)) != 0;
    bool ok = true;
    if (adds && chmod(path.c_str(), mode) != 0) {
        ok = false;
    }
    if (S_ISDIR(info.st_mode)) {
        const platform::FolderNames listing =
            platform::readFolderNames(path, platform::FolderReader::FinalLink::refuse);
        // An unlistable folder stops its branch at once with false: if rights were being added it
        // was already changed above, if removed it keeps its old mode.
        if (listing.openError != 0) {
            return false;
        }
        for (const std::string& name : listing.names) {
            // ok is evaluated second, so a failed entry does not stop the remaining siblings from
            // being visited.
            ok = changeModes(path + "/" + name, change) && ok;
        }
    }
    // Example: removeWriteBits on a 0755 folder computes 0555; adds is false, so the folder loses
    // its write bits only after all its entries were handled.
    if (!adds && chmod(path.c_str(), mode) != 0) {
        ok = false;
    }
    return ok;
}

} // namespace

std::optional<std::string> sha256(const std::string& path) {
    // O_NOFOLLOW makes open fail when path itself is a link, so a link yields nothing instead of
    // its target's digest.
    const platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return std::nullopt;
    }
    const std::unique_ptr<EVP_MD_CTX, DigestDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return std::nullopt;
    }
    std::vector<unsigned char> piece(kPiece);
    for (;;) {
        const ssize_t count = read(fd.get(), piece.data(), piece.size());
        // A read interrupted by a signal is retried rather than taken as the end of the file.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), piece.data(), static_cast<std::size_t>(count));
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        return std::nullopt;
    }
    std::string text;
    // Two lower-case digits per byte: the 32 bytes of SHA-256 give the 64 characters that install
    // compares with the published checksum.
    for (unsigned int i = 0; i < length; ++i) {
        std::array<char, 3> pair{};
        std::snprintf(pair.data(), pair.size(), "%02x", digest[i]);
        text += pair.data();
    }
    return text;
}

std::optional<std::int64_t> build(const std::string& bundle) {
    const auto list = infoList(bundle);
    const auto version = list ? list->stringAt("CFBundleVersion") : std::nullopt;
    // The version is parsed by UpdateChecker's own rule, so the result compares directly with a
    // release's build number.
    return version ? UpdateChecker::parseBuildNumber(*version) : std::nullopt;
}

std::optional<std::string> bundleIdentifier(const std::string& bundle) {
    const auto list = infoList(bundle);
    return list ? list->stringAt("CFBundleIdentifier") : std::nullopt;
}

int renameExclusively(const std::string& from, const std::string& to) {
    // With RENAME_NOREPLACE the kernel itself refuses an existing target with EEXIST, leaving no
    // gap between the check and the rename.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // These three errors mean the flag is not supported here; any other error, EEXIST included, is
    // returned as it is.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    // This file system can't rename exclusively: look first, accepting the short gap.
    struct stat info {};
    if (lstat(to.c_str(), &info) == 0) {
        return EEXIST;
    }
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void removeTree(const std::string& path) {
    // The removal's result is discarded, so callers learn nothing of a partial removal.
    static_cast<void>(platform::TreeRemoval::remove(path));
}

bool addOwnerWriteBit(const std::string& path) {
    // Example: 0444 becomes 0644 and 0555 becomes 0755.
    return changeModes(path, [](mode_t mode) { return mode | S_IWUSR; });
}

bool removeWriteBits(const std::string& path) {
    // Example: 0755 becomes 0555 and 0644 becomes 0444.
    return changeModes(path, [](mode_t mode) { return mode & ~mode_t{0222}; });
}

std::string uuidText() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        // The generator is seeded from the kernel; fall back to it directly.
        const platform::UniqueFd random(open("/dev/urandom", O_RDONLY | O_CLOEXEC));
        if (!random ||
            read(random.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            bytes.fill(0);
        }
    }
    // Sets the version nibble to 4 and the top two bits of byte 8 to binary 10, the marks of a
    // random UUID.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of the 32 upper-case
        // digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        std::array<char, 3> pair{};
        std::snprintf(pair.data(), pair.size(), "%02X", bytes[i]);
        text += pair.data();
    }
    return text;
}

} // namespace tarvik::services::UpdateFiles
