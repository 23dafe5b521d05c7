#pragma once
// The "~" form in which every path reaches the user.

#include <string>

namespace tarvik::model::PathDisplay {

// The home folder, read once.
const std::string& home();

// "~" for the home folder itself, "~/rest" inside it, any other path unchanged.
std::string abbreviated(const std::string& path);
std::string abbreviated(const std::string& path, const std::string& home);

} // namespace tarvik::model::PathDisplay
