#pragma once
// The places where files and folders may be removed: inside the home folder, an application in
// an applications folder (or in a folder directly inside one), inside the system temporary
// folders, and inside a scan folder the user chose on another disk.

#include "platform/SystemPaths.h"

#include <mutex>
#include <string>
#include <vector>

namespace tarvik::model::AllowedPlaces {

// The scan folders on other disks that removals may reach into, replaced by the application
// before each cleanup and move; read as a copy from any thread.
class ScanFoldersOnOtherDisks {
public:
    void set(std::vector<std::string> folders);
    std::vector<std::string> get() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_folders;
};

// The scan folders that lie on other disks: those strictly inside one of the mount roots of
// other disks (SystemPaths::kOtherDiskRoots), in their order.
std::vector<std::string> foldersOnOtherDisks(const std::vector<std::string>& scanFolders,
                                             const platform::SystemPaths& paths);

// An application bundle (a path ending ".app") directly in one of the applications folders or
// in a folder directly inside one; the bundle and that folder must be real folders, not links.
bool isApplicationsApp(const std::string& path, const platform::SystemPaths& paths);

// Whether path lies strictly inside an allowed place: the home folder, an applications bundle
// (isApplicationsApp), a system temporary folder, or one of scanFoldersOnOtherDisks (absolute,
// without a trailing "/") that lies on another disk. The places themselves are never allowed.
// The test is made on the text (case-sensitive, links not resolved, so a place written through
// a link is not recognised), plus lstat for applications. A path that is not absolute or holds
// an empty, "." or ".." piece is never allowed. The home folder is the platform's.
bool isInAllowedPlace(const std::string& path,
                      const std::vector<std::string>& scanFoldersOnOtherDisks,
                      const platform::SystemPaths& paths);

// The same with the home folder given. A home that is empty, not absolute, "/", ends in "/"
// or holds an empty, "." or ".." piece allows nothing at all.
bool isInAllowedPlace(const std::string& path,
                      const std::vector<std::string>& scanFoldersOnOtherDisks,
                      const platform::SystemPaths& paths, const std::string& home);

} // namespace tarvik::model::AllowedPlaces
