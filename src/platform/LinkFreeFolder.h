#pragma once
// Opening a folder by a path that must not pass through any symbolic link.

#include "platform/UniqueFd.h"

#include <string>
#include <variant>

namespace tarvik::platform {

// Why the folder could not be opened: a piece of the path is a symbolic link, or the system's
// error number (ENOENT when a piece is gone, ENOTDIR when one is not a folder).
struct LinkFreeFolderError {
    bool passesThroughLink = false;
    int error = 0;
};

// Opens the folder at path (absolute, no ".", ".." or empty piece) one piece at a time from "/",
// each with O_PATH | O_DIRECTORY | O_NOFOLLOW relative to the one before, so a link anywhere on
// the way, the folder itself included, is refused instead of followed. The descriptor is O_PATH:
// good for fstat, *at calls and renameat2, not for reading.
std::variant<UniqueFd, LinkFreeFolderError> openLinkFreeFolder(const std::string& path);

} // namespace tarvik::platform
