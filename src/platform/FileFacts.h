#pragma once
// What the file system tells about one file beyond lstat: when it was created, whether it may
// share its stored blocks with another file (a clone), whether its content lives only in a
// cloud service, and when it was added to its folder or last opened.

#include <chrono>
#include <optional>
#include <string>

namespace tarvik::platform {

// The answers of this platform. Tests derive from it to inject values; every call is safe from
// any thread and never follows a symbolic link at the path itself.
class FileFacts {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    virtual ~FileFacts() = default;

    // The birth time, when the file system records one; nothing otherwise or on any error.
    virtual std::optional<TimePoint> creationTime(const std::string& path) const;

    // True when the file system reports that some block of this regular file is shared with
    // another file. False when it shares none, when the file system can't tell, for anything
    // that is not a regular file, and on any error.
    virtual bool mayShareBlocks(const std::string& path) const;

    // Placeholders whose content lives only in a cloud service don't exist here: always false.
    virtual bool isDataless(const std::string& path) const;

    // Not recorded here: always nothing, so callers use their documented fallbacks.
    virtual std::optional<TimePoint> dateAdded(const std::string& path) const;
    virtual std::optional<TimePoint> lastUsed(const std::string& path) const;
};

} // namespace tarvik::platform
