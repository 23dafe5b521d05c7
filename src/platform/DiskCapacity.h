#pragma once
// How large the file system holding a path is, and how much of it an ordinary user may still
// write.

#include <cstdint>
#include <optional>
#include <string>

namespace tarvik::platform {

struct DiskCapacity {
    std::int64_t total = 0;     // bytes, saturating at the largest int64_t
    std::int64_t available = 0; // bytes free for an unprivileged user, saturating the same way
    friend bool operator==(const DiskCapacity&, const DiskCapacity&) = default;
};

// Nothing when path is empty or its file system can't be asked.
std::optional<DiskCapacity> diskCapacity(const std::string& path);

} // namespace tarvik::platform
