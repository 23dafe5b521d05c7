#pragma once
// Writing a whole buffer to a file descriptor.

#include <string_view>

namespace tarvik::platform {

// Writes all of text, retrying after interruptions. False on any error or a zero-byte write.
bool writeAll(int fd, std::string_view text);

} // namespace tarvik::platform
