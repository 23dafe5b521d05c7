#pragma once
// The mount points the kernel lists in /proc/<pid>/mountinfo, and the one reader of the calling
// thread's table that every question about mounts goes through.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform::MountTable {

// The mount points of a mountinfo text (fifth field, octal escapes decoded), in its order.
std::vector<std::string> pointsIn(std::string_view mountInfo);

// The mount points of the calling thread's mount namespace; empty when they can't be read.
std::vector<std::string> points();

// Whether something is mounted at path (absolute, as the table names it) in the calling thread's
// mount namespace; nothing when the table can't be read. Asked for every entry of a walk where
// the kernel marks no mount: the table is read again only when the kernel tells it changed.
std::optional<bool> isPoint(const std::string& path);

} // namespace tarvik::platform::MountTable
