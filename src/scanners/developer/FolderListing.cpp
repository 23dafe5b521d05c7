#include "scanners/developer/FolderListing.h"

#include <cerrno>

#include <dirent.h>

namespace tarvik::scanners {

FolderListing listFolder(const std::string& path) {
    FolderListing listing;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        listing.isWhole = errno == ENOENT || errno == ENOTDIR;
        return listing;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            listing.names.emplace_back(name);
        }
        errno = 0;
    }
    listing.isWhole = errno == 0;
    ::closedir(dir);
    return listing;
}

} // namespace tarvik::scanners
