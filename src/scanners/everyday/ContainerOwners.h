#pragma once
// The application that owns a sandbox container or an application-group container, from the
// container folder's name.

#include <string>
#include <string_view>

namespace tarvik::scanners::ContainerOwners {

// The bundle identifier behind a container or group name: a leading "group." and a leading
// ten-character team identifier ("ABCDE12345.") are taken off, and a "group." behind the team
// identifier too. Anything else comes back unchanged (case kept); never fails.
std::string appID(std::string_view groupName);

// True when name can stand as one folder name: not empty, not "." or "..", without "/" or NUL.
bool isPlainName(std::string_view name);

} // namespace tarvik::scanners::ContainerOwners
