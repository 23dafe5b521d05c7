/*
 * Standardizes an absolute path from its text alone: it splits at each "/", keeps a stack of
 * pieces that empty and "." pieces leave alone and ".." pops, then joins the stack with "/".
 */
#include "services/PathStandard.h"

#include <vector>

namespace tarvik::services {

std::string standardizedPath(std::string_view path) {
    if (!path.starts_with('/')) {
        return {};
    }
    std::vector<std::string_view> pieces;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        // A last piece with no slash after it empties rest and ends the loop.
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (piece.empty() || piece == ".") {
            continue;
        }
        if (piece == "..") {
            if (!pieces.empty()) {
                pieces.pop_back();
            }
            continue;
        }
        pieces.push_back(piece);
    }
    // Example: "/a/./b/../c//" leaves a and c and gives "/a/c"; "/.." leaves nothing and gives
    // "/".
    if (pieces.empty()) {
        return "/";
    }
    std::string result;
    for (const std::string_view piece : pieces) {
        result += '/';
        result += piece;
    }
    return result;
}

} // namespace tarvik::services
