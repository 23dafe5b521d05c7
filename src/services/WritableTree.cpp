#include "services/WritableTree.h"

#include "platform/PathWalk.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvik::services {

namespace {

// chmod of the very entry at path, never of a link's target: opened without following, checked,
// then changed through the descriptor.
bool changeMode(const std::string& path, dev_t device, ino_t inode, mode_t mode) {
    platform::UniqueFd fd(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || status.st_dev != device ||
        status.st_ino != inode || !(S_ISDIR(status.st_mode) || S_ISREG(status.st_mode))) {
        return false;
    }
    // fchmod refuses O_PATH descriptors; the descriptor's own /proc entry reaches the same inode.
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    return ::chmod(self.c_str(), mode) == 0;
}

} // namespace

WritableTree WritableTree::make(const std::string& root, std::stop_token stop) {
    WritableTree tree;
    platform::PathWalk walk(root, stop);
    if (!walk.isOpen()) {
        return tree;
    }
    while (const platform::WalkEntry* entry = walk.next()) {
        if (stop.stop_requested()) {
            break;
        }
        using Kind = platform::WalkEntry::Kind;
        if (entry->kind != Kind::folder && entry->kind != Kind::regularFile) {
            continue; // links, unreadable entries
        }
        const struct stat& status = *entry->status;
        const std::string path(entry->path);
        if ((status.st_mode & S_IWUSR) != 0) {
            continue;
        }
        const mode_t mode = status.st_mode & 07777;
        if (changeMode(path, status.st_dev, status.st_ino, mode | S_IWUSR)) {
            tree.m_changes.push_back({path, status.st_dev, status.st_ino, mode});
        }
    }
    return tree;
}

void WritableTree::restore() {
    for (auto change = m_changes.rbegin(); change != m_changes.rend(); ++change) {
        changeMode(change->path, change->device, change->inode, change->mode);
    }
    m_changes.clear();
}

} // namespace tarvik::services
