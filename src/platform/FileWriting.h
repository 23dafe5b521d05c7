#pragma once
// Writing files: a whole buffer to a file descriptor, the folders a file goes in, and making
// what was written stay on disk.

#include <string>
#include <string_view>

namespace tarvik::platform {

// Writes all of text, retrying after interruptions. False on any error or a zero-byte write.
bool writeAll(int fd, std::string_view text);

// Creates the missing folders of path (absolute), each with mode 0700; existing ones are left as
// they are. True when path is then a folder; false for a relative path.
bool makeFolders(const std::string& path);

// fsync of a folder, so that names made, renamed or removed in it are on disk. The folder is held
// by any descriptor (O_PATH will do) or named by path. 0, or the errno of the open or the sync.
int syncFolder(int folder);
int syncFolder(const std::string& path);

// syncfs of the whole file system that holds path (links followed): every file and name written
// there is on disk when it answers 0; else the errno.
int syncFileSystem(const std::string& path);

} // namespace tarvik::platform
