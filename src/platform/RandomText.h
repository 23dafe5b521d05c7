#pragma once
// Random names for our own work files and folders, from the system's random source.

#include <string>

namespace tarvik::platform {

// count upper-case hexadecimal digits.
std::string randomHexDigits(int count);

} // namespace tarvik::platform
