/*
 * Turns paths under the home folder into the "~" form; when no home folder is known, every path
 * stays as it is.
 */
#include "model/PathDisplay.h"

#include "platform/Home.h"

namespace tarvik::model::PathDisplay {

const std::string& home() {
    return platform::homeDirectory();
}

std::string abbreviated(const std::string& path) {
    return abbreviated(path, home());
}

std::string abbreviated(const std::string& path, const std::string& home) {
    if (home.empty()) {
        return path;
    }
    if (path == home) {
        return "~";
    }
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
        path[home.size()] == '/') {
        return std::string("~").append(path, home.size());
    }
    return path;
}

} // namespace tarvik::model::PathDisplay
