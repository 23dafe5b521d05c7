#pragma once
// Writing files: a whole buffer to a file descriptor, the folders a file goes in.

#include <string>
#include <string_view>

namespace tarvik::platform {

// Writes all of text, retrying after interruptions. False on any error or a zero-byte write.
bool writeAll(int fd, std::string_view text);

// Creates the missing folders of path (absolute), each with mode 0700; existing ones are left as
// they are. True when path is then a folder; false for a relative path.
bool makeFolders(const std::string& path);

} // namespace tarvik::platform
