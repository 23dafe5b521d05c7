/*
 * Decides without starting git whether a repository's index lists any of a set of paths, answering
 * false whenever that can't be told for certain. The folder overload first rules out environment
 * variables that redirect git, a ".git" that is not a real folder, and a config that mentions a
 * moving setting. Only then does it read the index and hand the bytes to the byte overload. The
 * byte overload walks the header, each entry's fixed part and name, and the extensions, and gives
 * up on any shape it does not fully know.
 */
#include "scanners/developer/GitIndex.h"

#include "platform/SafeFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace tarvik::scanners::GitIndex {

namespace {

// Larger indexes are left to git (a repository of millions of files).
constexpr std::size_t kIndexCap = 256ull * 1024 * 1024;
// A config larger than this can't be read, and the folder overload then answers false.
constexpr std::size_t kConfigCap = 1024 * 1024;
// Four bytes each for the "DIRC" signature, the version and the entry count, all big-endian.
constexpr std::size_t kHeaderSize = 12;
// The SHA-1 checksum that closes the file; entries and extensions must end before it.
constexpr std::size_t kHashSize = 20;
// Times, device, inode, mode, uid, gid, size, object name and flags.
constexpr std::size_t kEntryFixedSize = 62;
// Set in the flags that end an entry's fixed part when two more flag bytes come before the name,
// which only version 3 allows.
constexpr std::uint16_t kExtendedFlag = 0x4000;

// Variables that point git at another index, folder or configuration.
constexpr std::array<const char*, 6> kMovingVariables = {
    "GIT_DIR",        "GIT_INDEX_FILE",        "GIT_WORK_TREE",
    "GIT_COMMON_DIR", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT"};

// Settings under which the index's paths may not be what ls-files run in root matches.
constexpr std::array<std::string_view, 2> kMovingSettings = {"worktree", "objectformat"};

// The caller must keep at + 3 inside bytes; for example, bytes 00 00 00 03 give 3.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t index) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + index]));
    };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

std::uint16_t bigEndian16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

// A path matches itself and what lies below it, not a sibling sharing its start: with "build", the
// names "build" and "build/a" match but "builder" does not.
bool isBelowOneOf(std::string_view name, const std::vector<std::string>& paths) {
    return std::any_of(paths.begin(), paths.end(), [name](const std::string& path) {
        return name.starts_with(path) && (name.size() == path.size() || name[path.size()] == '/');
    });
}

// A plain substring search on the lower-cased copy, so a word counts wherever it stands; a match
// only makes the caller answer false.
bool mentionsAny(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(
        kMovingSettings.begin(), kMovingSettings.end(),
        [&text](std::string_view word) { return text.find(word) != std::string::npos; });
}

} // namespace

bool listsNoneOf(std::string_view index, const std::vector<std::string>& paths) {
    if (index.size() < kHeaderSize + kHashSize || index.substr(0, 4) != "DIRC") {
        return false;
    }
    const std::uint32_t version = bigEndian32(index, 4);
    if (version != 2 && version != 3) {
        return false;
    }
    // The count is read from the file, but each entry is checked against end, so a wrong count
    // ends in false rather than a read past the data.
    const std::uint32_t entries = bigEndian32(index, 8);
    const std::size_t end = index.size() - kHashSize;
    std::size_t at = kHeaderSize;
    for (std::uint32_t entry = 0; entry < entries; ++entry) {
        if (at + kEntryFixedSize > end) {
            return false;
        }
        std::size_t nameAt = at + kEntryFixedSize;
        // The flags are the last two bytes of the 62-byte fixed part.
        if ((bigEndian16(index, at + kEntryFixedSize - 2) & kExtendedFlag) != 0) {
            if (version < 3) {
                return false;
            }
            nameAt += 2;
        }
        const std::size_t nul = index.find('\0', nameAt);
        if (nul == std::string_view::npos || nul >= end) {
            return false;
        }
        // Otherwise the name is padded on to the next entry. For an entry at 12 with a one-byte
        // name, the NUL is at 75, and (75 - 12 + 8) & ~7 = 64 moves at to 76.
        if (isBelowOneOf(index.substr(nameAt, nul - nameAt), paths)) {
            return false;
        }
        // Padded with 1 to 8 NUL bytes to a multiple of eight from the entry's start.
        at += (nul - at + 8) & ~std::size_t{7};
    }
    // Extensions: a split index keeps further entries in another file.
    while (at + 8 <= end) {
        if (index.substr(at, 4) == "link") {
            return false;
        }
        const std::size_t size = bigEndian32(index, at + 4);
        // Written as a subtraction so a huge size can't overflow; the loop condition keeps end -
        // at - 8 from going below zero.
        if (size > end - at - 8) {
            return false;
        }
        at += 8 + size;
    }
    // Leftover bytes too few for an extension header mean an unknown layout.
    return at == end;
}

bool listsNoneOf(const std::string& root, const std::vector<std::string>& paths) {
    // A variable that is set counts even when it is empty.
    if (std::any_of(kMovingVariables.begin(), kMovingVariables.end(),
                    [](const char* name) { return std::getenv(name) != nullptr; })) {
        return false;
    }
    const std::string gitFolder = root + "/.git";
    struct stat status {};
    // lstat does not follow links, so a ".git" that is a symbolic link or a plain file (as in
    // linked work trees and submodules) answers false.
    if (::lstat(gitFolder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    // A config missing, unreadable or over the cap also gives false.
    const auto config = platform::readSmallFile(gitFolder + "/config", kConfigCap);
    if (!config || mentionsAny(*config)) {
        return false;
    }
    const auto index = platform::readSmallFile(gitFolder + "/index", kIndexCap);
    return index && listsNoneOf(std::string_view(*index), paths);
}

} // namespace tarvik::scanners::GitIndex
