#pragma once
// One file or folder a removal would move, with what the scan saw of it.

#include "model/FolderFingerprint.h"
#include "platform/DeviceID.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::model {

struct ContentStamp {
    std::int64_t size = 0;     // lstat size
    std::int64_t modified = 0; // lstat modification time, nanoseconds since 1970 (saturating)
    friend bool operator==(const ContentStamp&, const ContentStamp&) = default;
};

struct FileTarget {
    std::string path;
    platform::DeviceID device; // st_dev in full, so that no two file systems are confused
    std::uint64_t inode = 0;
    std::optional<ContentStamp> content;                // anything that is not a folder
    std::optional<FolderFingerprint::Fingerprint> tree; // a folder
    bool quietForADay = false;                 // refuse while its tree changed in the last day
    bool projectQuietForADay = false;          // refuse while its project changed in the last day
    std::optional<std::string> gitLockFile;    // refuse while this file exists
    std::vector<std::string> usedWhileRunning; // bundle ids or lower-cased app names

    friend bool operator==(const FileTarget&, const FileTarget&) = default;

    // Identity only: lstat of path (a final link is not followed); nothing when lstat fails.
    static std::optional<FileTarget> identity(const std::string& path);

    // Identity plus what the removal engine compares later: a folder's fingerprint (nothing
    // when any entry is unreadable or the stop was requested), otherwise the content stamp of
    // the entry itself (a link gets its own stamp, never its target's fingerprint).
    static std::optional<FileTarget> watching(const std::string& path, std::stop_token stop = {});
};

} // namespace tarvik::model

// Over all nine fields in order; a folder's fingerprint through its own hash (layout and stamps).
namespace std {
template <> struct hash<tarvik::model::FileTarget> {
    size_t operator()(const tarvik::model::FileTarget& target) const noexcept;
};
} // namespace std
