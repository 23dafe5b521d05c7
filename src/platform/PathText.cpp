/*
 * Builds and splits path text using strings alone, without touching the file system, except
 * realPath, which asks the system to resolve the path.
 */
#include "platform/PathText.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tarvik::platform {

bool isPlainAbsolutePath(std::string_view path) {
    // Rejects "/" itself, relative paths and any trailing slash before checking the pieces.
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') {
        return false;
    }
    std::size_t start = 1;
    // The last piece ends at size(), which moves start past the end. An empty piece, such as the
    // one between the slashes of "/a//b", fails the check.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view piece = path.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Gives "b" for "/a/b", an empty string for "/", and the whole text when there is no slash.
std::string lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string parentFolder(std::string_view path) {
    const auto slash = path.rfind('/');
    // Text without a slash is its own parent. A single leading slash, as in "/a", gives "/".
    if (slash == std::string_view::npos) {
        return std::string(path);
    }
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

std::string standardizedPath(std::string_view path) {
    // Relative paths give an empty string. For example "/../a/./b/" becomes "/a/b", because a ".."
    // at the top is dropped.
    if (!path.starts_with('/')) {
        return {};
    }
    std::vector<std::string_view> pieces;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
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

std::string childPath(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    // Avoids a double slash under "/", so "/" and "x" give "/x".
    if (!folder.ends_with('/')) {
        path += '/';
    }
    path.append(name);
    return path;
}

std::optional<std::string> realPath(const std::string& path) {
    // With a null buffer, realpath allocates the result with malloc, so it is freed with
    // std::free. Links are followed, and a failure gives nothing.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

} // namespace tarvik::platform
