#pragma once
// The display name of the application that a bundle-identifier folder name stands for.

#include <string>

namespace tarvik::scanners {

class InstalledApps;

namespace AppNames {

// For a name with a "." and no space that is the identifier of an installed application, that
// application's display name; any other name unchanged.
std::string name(const std::string& folder, const InstalledApps& apps);

} // namespace AppNames
} // namespace tarvik::scanners
