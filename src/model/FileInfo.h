#pragma once
// Listing the entries of one folder.

#include <string>
#include <vector>

namespace tarvik::model::FileInfo {

// The names (not full paths) of the folder's entries, hidden ones included, "." and ".." not,
// in no promised order. Empty when the folder can't be listed.
std::vector<std::string> children(const std::string& path);

} // namespace tarvik::model::FileInfo
