/*
 * Decides whether a removal target lies in a place where removing is allowed, by comparing path
 * text against the home folder, the applications folders, the system temporary folders and the
 * mount roots of other disks from SystemPaths. The applications check also uses lstat on the
 * bundle and its folder. ScanFoldersOnOtherDisks holds, under a mutex, the list that
 * isInAllowedPlace is later given, and foldersOnOtherDisks picks that list from the scan folders.
 */
#include "model/AllowedPlaces.h"

#include "model/TemporaryFolders.h"
#include "platform/Home.h"
#include "platform/PathText.h"

#include <algorithm>
#include <string_view>

#include <sys/stat.h>

namespace tarvik::model::AllowedPlaces {

namespace {

using platform::SystemPaths;

// path begins with folder followed by "/" and continues after it.
bool isStrictlyInside(std::string_view path, std::string_view folder) {
    // For folder "/home/a", "/home/a/x" passes; "/home/ab" fails on the '/' test, and "/home/a/"
    // and "/home/a" fail on length, so the folder itself never counts.
    return !folder.empty() && path.size() > folder.size() + 1 && path.starts_with(folder) &&
           path[folder.size()] == '/';
}

bool isRealFolder(const std::string& path) {
    struct stat status {};
    // lstat, not stat, so a symbolic link to a folder is not taken as a folder.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isOnOtherDisk(const std::string& path, const std::vector<std::string>& scanFolders,
                   const SystemPaths& paths) {
    for (const std::string& root : paths.get(SystemPaths::kOtherDiskRoots)) {
        if (!isStrictlyInside(path, root)) {
            continue;
        }
        // The scan folder must itself be strictly inside the same root, so a scan folder that is
        // the mount root, or lies elsewhere, never opens a disk.
        for (const std::string& folder : scanFolders) {
            if (isStrictlyInside(folder, root) && isStrictlyInside(path, folder)) {
                return true;
            }
        }
    }
    return false;
}

bool isInTemporaryFolder(const std::string& path, const SystemPaths& paths) {
    const auto roots = TemporaryFolders::systemRoots(paths);
    return std::any_of(roots.begin(), roots.end(),
                       [&path](const std::string& root) { return isStrictlyInside(path, root); });
}

} // namespace

void ScanFoldersOnOtherDisks::set(std::vector<std::string> folders) {
    const std::lock_guard lock(m_mutex);
    m_folders = std::move(folders);
}

std::vector<std::string> ScanFoldersOnOtherDisks::get() const {
    const std::lock_guard lock(m_mutex);
    return m_folders;
}

std::vector<std::string> foldersOnOtherDisks(const std::vector<std::string>& scanFolders,
                                             const SystemPaths& paths) {
    const auto& roots = paths.get(SystemPaths::kOtherDiskRoots);
    std::vector<std::string> found;
    for (const std::string& folder : scanFolders) {
        if (std::any_of(roots.begin(), roots.end(), [&folder](const std::string& root) {
                return isStrictlyInside(folder, root);
            })) {
            found.push_back(folder);
        }
    }
    return found;
}

bool isApplicationsApp(const std::string& path, const SystemPaths& paths) {
    if (!platform::isPlainAbsolutePath(path) || !path.ends_with(".app")) {
        return false;
    }
    for (const std::string& folder : paths.get(SystemPaths::kApplications)) {
        if (!isStrictlyInside(path, folder)) {
            continue;
        }
        // rest is what follows the applications folder and its "/", such as "Foo.app" or
        // "Utilities/Foo.app".
        const std::string_view rest = std::string_view(path).substr(folder.size() + 1);
        const auto slash = rest.find('/');
        if (slash != std::string_view::npos &&
            rest.find('/', slash + 1) != std::string_view::npos) {
            continue; // two or more folders below the applications folder
        }
        // A link in either place could lead anywhere.
        if (slash != std::string_view::npos &&
            !isRealFolder(folder + "/" + std::string(rest.substr(0, slash)))) {
            continue;
        }
        // The path already ends in ".app", so only the bundle's own path can pass here.
        if (isRealFolder(path)) {
            return true;
        }
    }
    return false;
}

bool isInAllowedPlace(const std::string& path,
                      const std::vector<std::string>& scanFoldersOnOtherDisks,
                      const SystemPaths& paths) {
    // The home folder comes from platform::homeDirectory() at each call.
    return isInAllowedPlace(path, scanFoldersOnOtherDisks, paths, platform::homeDirectory());
}

bool isInAllowedPlace(const std::string& path,
                      const std::vector<std::string>& scanFoldersOnOtherDisks,
                      const SystemPaths& paths, const std::string& home) {
    // A home or path with an empty, "." or ".." piece could reach outside an allowed place while
    // still matching its text, so both are refused first.
    if (!platform::isPlainAbsolutePath(home) || !platform::isPlainAbsolutePath(path)) {
        return false;
    }
    return isStrictlyInside(path, home) || isApplicationsApp(path, paths) ||
           isInTemporaryFolder(path, paths) || isOnOtherDisk(path, scanFoldersOnOtherDisks, paths);
}

} // namespace tarvik::model::AllowedPlaces
