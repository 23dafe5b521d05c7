/*
 * Builds FileTarget records from lstat, so a final link is described by itself rather than by its
 * target, and hashes them for use as keys. identity and watching share identityOf for path, device
 * and inode. watching adds a folder's fingerprint or, for any other entry, a size and modification
 * stamp. The hash feeds every field, so targets that compare equal also hash equal.
 */
#include "model/FileTarget.h"

#include "model/Hashing.h"
#include "platform/Timestamps.h"

#include <sys/stat.h>

namespace tarvik::model {

namespace {

FileTarget identityOf(const std::string& path, const struct stat& status) {
    FileTarget target;
    target.path = path;
    target.device = platform::DeviceID::of(status);
    target.inode = static_cast<std::uint64_t>(status.st_ino);
    return target;
}

} // namespace

std::optional<FileTarget> FileTarget::identity(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return identityOf(path, status);
}

std::optional<FileTarget> FileTarget::watching(const std::string& path, std::stop_token stop) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    FileTarget target = identityOf(path, status);
    if (S_ISDIR(status.st_mode)) {
        FolderFingerprint::Fingerprint tree = FolderFingerprint::fingerprint(
            path, FolderFingerprint::Stoppable::yes, std::move(stop));
        // A requested stop also ends up here, because the fingerprint counts it as an unreadable
        // entry.
        if (tree.unreadable > 0) {
            return std::nullopt;
        }
        target.tree = tree;
    } else {
        target.content =
            ContentStamp{status.st_size, platform::saturatingNanoseconds(status.st_mtim)};
    }
    return target;
}

} // namespace tarvik::model

std::size_t std::hash<tarvik::model::FileTarget>::operator()(
    const tarvik::model::FileTarget& target) const noexcept {
    tarvik::model::Hasher hasher;
    hasher.add(std::string_view(target.path));
    hasher.add(target.device.value());
    hasher.add(target.inode);
    // The presence flag goes in first, so an absent stamp and a zeroed one hash apart.
    hasher.add(target.content.has_value());
    if (target.content) {
        hasher.add(target.content->size);
        hasher.add(target.content->modified);
    }
    hasher.add(target.tree.has_value());
    if (target.tree) {
        // hashValue leaves out statusStamps, just as the fingerprint's == does, which keeps this
        // hash consistent with FileTarget's ==.
        hasher.add(target.tree->hashValue());
    }
    hasher.add(target.quietForADay);
    hasher.add(target.projectQuietForADay);
    hasher.add(target.gitLockFile);
    hasher.add(target.usedWhileRunning);
    return static_cast<std::size_t>(hasher.value());
}
