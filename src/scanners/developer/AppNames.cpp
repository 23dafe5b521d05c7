/*
 * Maps a folder named like a bundle identifier to the display name of its installed application,
 * and leaves other names and unknown identifiers unchanged.
 */
#include "scanners/developer/AppNames.h"

#include "scanners/developer/InstalledApps.h"

namespace tarvik::scanners::AppNames {

std::string name(const std::string& folder, const InstalledApps& apps) {
    if (folder.find('.') == std::string::npos || folder.find(' ') != std::string::npos) {
        return folder;
    }
    const auto bundle = apps.find(folder);
    return bundle ? InstalledApps::displayName(*bundle) : folder;
}

} // namespace tarvik::scanners::AppNames
