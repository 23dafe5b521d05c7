#include "model/FileInfo.h"

#include "platform/FolderReader.h"

#include <sys/stat.h>

namespace tarvik::model::FileInfo {

namespace {} // namespace

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::vector<std::string> children(const std::string& path) {
    // Only a folder is opened (a FIFO never for reading); a final link to a folder is followed,
    // as a file manager lists it. A listing that broke off part-way is no listing: callers get
    // all or nothing.
    platform::FolderNames listing =
        platform::readFolderNames(path, platform::FolderReader::FinalLink::follow);
    return listing.isWhole ? std::move(listing.names) : std::vector<std::string>{};
}

} // namespace tarvik::model::FileInfo
