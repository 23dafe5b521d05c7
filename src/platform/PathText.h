#pragma once
// Checks on path text that several places share.

#include <string_view>

namespace tarvik::platform {

// Absolute, not "/", and every piece a plain name: no empty, "." or ".." piece, so no "//",
// no trailing "/" and no way to climb out of a folder.
bool isPlainAbsolutePath(std::string_view path);

} // namespace tarvik::platform
