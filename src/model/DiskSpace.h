#pragma once
// Total and available bytes of the disk that holds the user's home folder.

#include <cstdint>
#include <optional>
#include <string>

namespace tarvik::model {

struct DiskSpace {
    std::int64_t total = 0;
    std::int64_t available = 0; // what an ordinary user may still write

    friend bool operator==(const DiskSpace&, const DiskSpace&) = default;

    // The home folder's disk; nothing when there is no home folder or it can't be measured.
    static std::optional<DiskSpace> current();
    // The disk that holds path; nothing when it can't be measured.
    static std::optional<DiskSpace> of(const std::string& path);
};

} // namespace tarvik::model
