/*
 * Lists a folder through the platform reader, following a final link, and counts a missing path or
 * a non-folder as whole, so only a real read failure clears isWhole.
 */
#include "scanners/developer/FolderListing.h"

#include "platform/FolderReader.h"

#include <cerrno>

namespace tarvik::scanners {

FolderListing listFolder(const std::string& path) {
    platform::FolderNames read =
        platform::readFolderNames(path, platform::FolderReader::FinalLink::follow);
    FolderListing listing;
    listing.names = std::move(read.names);
    listing.isWhole = read.isWhole || read.openError == ENOENT || read.openError == ENOTDIR;
    return listing;
}

} // namespace tarvik::scanners
