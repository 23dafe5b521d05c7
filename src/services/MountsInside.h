#pragma once
// Whether an item is a mount point or holds one. Neither may be moved: a rename into the Trash
// takes a mount along where no emptying can remove it, and a copy copies what is mounted instead
// of what it covers, which can't be read.

#include <stop_token>
#include <string>

namespace tarvik::services::MountsInside {

enum class Mount {
    none,
    otherDisk,  // another file system
    ofThisDisk, // a folder or file of the item's own file system bound there
};

// Whether something is mounted at path itself (not followed when it is a link); false when
// that can't be told or path can't be looked at.
bool isMountPoint(const std::string& path);

// The first mount below path that a walk of its metadata meets (one look at each entry, on
// several threads, ended at the first mount or a stop); none for a file. A folder bound inside
// itself is of this disk.
Mount below(const std::string& path, const std::stop_token& stop);

} // namespace tarvik::services::MountsInside
