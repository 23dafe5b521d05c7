/*
 * Turns each entry of a DirectoryWalk into a WalkEntry named by its whole path, building that path
 * in one reused buffer. m_lengths keeps, for each level, the length of the path of the folder at
 * that level. An entry's path is made by cutting m_path back to its parent's length and appending
 * the entry's name. A folder the walk reports as unreadable is returned twice: the second time
 * comes from the pending flag m_isUnreadableNext without asking the walk again, and skipLast() can
 * drop that second showing.
 */
#include "platform/PathWalk.h"

#include <utility>

namespace tarvik::platform {

namespace {

// The root's name: its path after the last "/" ("/" alone is its own name).
std::string_view rootName(std::string_view path) {
    // "/" and an empty path are their own name; otherwise the name is the text after the last "/",
    // so "/home/a" gives "a".
    if (path.size() <= 1) {
        return path;
    }
    return path.substr(path.rfind('/') + 1);
}

} // namespace

WalkEntry::Kind firstShownKind(DirectoryWalk::Kind kind) {
    using Kind = DirectoryWalk::Kind;
    switch (kind) {
    case Kind::regularFile:
        return WalkEntry::Kind::regularFile;
    case Kind::symbolicLink:
        return WalkEntry::Kind::symbolicLink;
    case Kind::otherFile:
        return WalkEntry::Kind::otherFile;
    case Kind::otherDeviceFile:
        return WalkEntry::Kind::otherDiskFile;
    case Kind::folder:
    case Kind::otherDeviceFolder: // shown, then not entered
    case Kind::unreadableFolder:  // shown, then shown again as unreadable
        return WalkEntry::Kind::folder;
    case Kind::cycleFolder:
        return WalkEntry::Kind::cycleFolder;
    case Kind::noStatus:
        break;
    }
    // noStatus, and any value not listed above, ends here.
    return WalkEntry::Kind::noStatus;
}

bool isOtherDisk(DirectoryWalk::Kind kind) {
    return kind == DirectoryWalk::Kind::otherDeviceFolder ||
           kind == DirectoryWalk::Kind::otherDeviceFile;
}

PathWalk::PathWalk(std::string root, std::stop_token stop)
    : m_walk(std::move(root), std::move(stop)) {}

const WalkEntry* PathWalk::next() {
    // The second showing reuses the entry just returned; its path, name and level still hold,
    // because m_path is untouched until the walk is asked again.
    if (m_isUnreadableNext) {
        m_isUnreadableNext = false;
        m_entry.kind = WalkEntry::Kind::unreadableFolder;
        return &m_entry;
    }
    const DirectoryWalk::Entry* found = m_walk.next();
    if (found == nullptr) {
        return nullptr;
    }
    const auto level = static_cast<std::size_t>(found->level);
    std::string_view name = found->name;
    if (level == 0) {
        m_path.assign(found->name);
        name = rootName(m_path);
    } else {
        // The folder's path and the name, one "/" between them (a "/" that ends the root's path
        // is not doubled).
        m_path.resize(m_lengths[level - 1]);
        // Example: root "/r" leaves lengths [2]; "a" at level 1 gives "/r/a" and [2, 4]; a later
        // "c" at level 1 cuts back to 2 and gives "/r/c". With root "/" the kept length is 1 and
        // "x" gives "/x".
        if (m_path.empty() || m_path.back() != '/') {
            m_path += '/';
        }
        m_path += found->name;
        // name points into m_path, so it lasts only until the next call, like the path.
        name = std::string_view(m_path).substr(m_path.size() - found->name.size());
    }
    // Drops the lengths of deeper levels left over from the folder just finished.
    m_lengths.resize(level + 1);
    m_lengths[level] = m_path.size();
    m_entry = {firstShownKind(found->kind), found->level, m_path, name, found->status,
               isOtherDisk(found->kind)};
    m_isUnreadableNext = found->kind == DirectoryWalk::Kind::unreadableFolder;
    return &m_entry;
}

void PathWalk::skipLast() {
    // While the second showing is still pending, skipping only cancels it and the walk itself is
    // not told.
    if (m_isUnreadableNext) {
        m_isUnreadableNext = false;
        return;
    }
    m_walk.skip();
}

} // namespace tarvik::platform
