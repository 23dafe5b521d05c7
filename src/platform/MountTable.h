#pragma once
// The mount points the kernel lists in /proc/<pid>/mountinfo.

#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform::MountTable {

// The mount points of a mountinfo text (fifth field, octal escapes decoded), in its order.
std::vector<std::string> pointsIn(std::string_view mountInfo);

// The mount points of this process's mount namespace; empty when they can't be read.
std::vector<std::string> points();

} // namespace tarvik::platform::MountTable
