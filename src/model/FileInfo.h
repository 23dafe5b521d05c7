#pragma once
// Facts about one entry, its link not followed, and listing the entries of one folder.

#include <string>
#include <vector>

namespace tarvik::model::FileInfo {

// The entry at path exists (a link counts, whatever it points to).
bool exists(const std::string& path);

// The entry at path is a folder, not a link to one.
bool isFolder(const std::string& path);

// The names (not full paths) of the folder's entries, hidden ones included, "." and ".." not,
// in no promised order. Empty when the folder can't be listed.
std::vector<std::string> children(const std::string& path);

} // namespace tarvik::model::FileInfo
