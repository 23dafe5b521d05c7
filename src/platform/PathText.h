#pragma once
// Path text that several places share: checks, and the pieces of a path.

#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform {

// Absolute, not "/", and every piece a plain name: no empty, "." or ".." piece, so no "//",
// no trailing "/" and no way to climb out of a folder.
bool isPlainAbsolutePath(std::string_view path);

// What follows the last "/" of path; all of path when it holds none.
std::string lastComponent(std::string_view path);

// path up to its last "/": "/" for an entry of the root, and path itself when it holds no "/".
std::string parentFolder(std::string_view path);

// name inside folder: "/" joins them, not doubled after a folder whose path ends in "/" (the
// root's).
std::string childPath(std::string_view folder, std::string_view name);

// An absolute path with empty and "." pieces dropped, each ".." taking back the piece before
// it (above "/" it stays at "/"), and no trailing "/"; "/" stays "/". Done on the text alone:
// nothing on disk is looked at. A path that is not absolute ("~" included: it is a name here,
// not the home folder) gives an empty text.
std::string standardizedPath(std::string_view path);

// path with every link and "." or ".." piece resolved, as the file system has it now; nothing
// when a piece of it can't be looked at.
std::optional<std::string> realPath(const std::string& path);

} // namespace tarvik::platform
