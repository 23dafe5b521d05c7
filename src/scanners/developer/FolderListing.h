#pragma once
// Listing a folder while telling "absent" from "there but unreadable", for the checks that must
// not take a folder they could not read for an empty one.

#include <string>
#include <vector>

namespace tarvik::scanners {

struct FolderListing {
    std::vector<std::string> names; // entry names, hidden ones included, "." and ".." not
    bool isWhole = true;            // false when the folder exists but could not be listed whole
};

// A path that does not exist (or is not a folder) lists as empty and whole.
FolderListing listFolder(const std::string& path);

} // namespace tarvik::scanners
