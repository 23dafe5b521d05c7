#include "scanners/KnownFolder.h"

#include <string_view>

#include <sys/stat.h>

namespace tarvik::scanners {

bool isKnownFolder(const std::string& home, const std::string& path) {
    if (home.empty() || !path.starts_with(home)) {
        return false;
    }
    if (path.size() == home.size()) {
        return true;
    }
    if (path[home.size()] != '/') {
        return false;
    }
    // Each piece in turn, so that a link anywhere on the way is seen, not only at the end.
    std::size_t start = home.size() + 1;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view piece = std::string_view(path).substr(
            start, slash == std::string::npos ? slash : slash - start);
        if (piece == "." || piece == "..") {
            return false;
        }
        struct stat status {};
        if (!piece.empty() &&
            (::lstat(path.substr(0, slash).c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

} // namespace tarvik::scanners
