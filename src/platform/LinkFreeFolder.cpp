/*
 * Opens a folder path one component at a time from "/", each with O_NOFOLLOW, so a symbolic link
 * anywhere on the path stops the walk. The result is an O_PATH descriptor for the final folder, or
 * an error that says whether a link was the cause.
 */
#include "platform/LinkFreeFolder.h"

#include "platform/PathText.h"

#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvik::platform {

std::variant<UniqueFd, LinkFreeFolderError> openLinkFreeFolder(const std::string& path) {
    if (path != "/" && !isPlainAbsolutePath(path)) {
        return LinkFreeFolderError{false, EINVAL};
    }
    UniqueFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        return LinkFreeFolderError{false, errno};
    }
    // "/a/b" is taken as the pieces "a", then "b"; "/" leaves nothing and returns the root
    // descriptor.
    std::string_view rest = std::string_view(path).substr(1);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string piece(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        UniqueFd next(
            ::openat(folder.get(), piece.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // Saved first, since fstatat may overwrite errno.
            const int error = errno;
            struct stat status {};
            // O_DIRECTORY with O_NOFOLLOW refuses a link with ENOTDIR (or ELOOP): tell it apart.
            const bool isLink =
                ::fstatat(folder.get(), piece.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode);
            return LinkFreeFolderError{isLink, error};
        }
        // Each step replaces the descriptor, closing the parent.
        folder = std::move(next);
    }
    return folder;
}

} // namespace tarvik::platform
