#include "platform/DirectoryWalk.h"

#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>

namespace tarvik::platform {

namespace {

// One read of a folder's listing: as large as the C library's own directory buffer.
constexpr std::size_t kBufferSize = 32 * 1024;

// Folders reopened together when the walk climbs back into closed ones, so that the climb costs
// one reopen per this many levels.
constexpr std::size_t kReopenedTogether = DirectoryWalk::kMaxOpenFolders / 2;

bool isDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool isOutOfDescriptors() {
    return errno == EMFILE || errno == ENFILE;
}

int openFolderAt(int parentFd, const char* name) {
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

} // namespace

// One open (or closed and kept in memory) folder of the walk's stack.
class DirectoryWalk::Folder {
public:
    void start(UniqueFd fd, const struct stat& status, std::string_view name,
               std::unique_ptr<std::byte[]> buffer) {
        m_fd = std::move(fd);
        m_device = status.st_dev;
        m_inode = status.st_ino;
        m_name.assign(name);
        m_buffer = std::move(buffer);
        m_used = 0;
        m_position = 0;
        m_atEnd = false;
        m_isBroken = false;
        m_isKept = false;
        m_kept.clear();
        m_nextKept = 0;
    }

    int fd() const { return m_fd.get(); }
    bool isOpen() const { return m_fd.isValid(); }
    bool isBroken() const { return m_isBroken; }
    bool isSameFolder(const struct stat& status) const {
        return status.st_dev == m_device && status.st_ino == m_inode;
    }
    const std::string& name() const { return m_name; }
    bool hasKeptEntries() const { return m_isKept && m_nextKept < m_kept.size(); }

    // The next name of the listing without "." and "..", or nullptr at its end. Valid until the
    // next call.
    const char* nextName() {
        if (m_isKept) {
            return m_nextKept < m_kept.size() ? m_kept[m_nextKept++].c_str() : nullptr;
        }
        for (;;) {
            if (m_position < m_used) {
                const std::byte* record = m_buffer.get() + m_position;
                unsigned short length = 0;
                std::memcpy(&length, record + offsetof(struct dirent64, d_reclen), sizeof length);
                if (length == 0) {
                    m_used = 0;
                    m_atEnd = true;
                    m_isBroken = true;
                    return nullptr;
                }
                m_position += length;
                const char* name =
                    reinterpret_cast<const char*>(record + offsetof(struct dirent64, d_name));
                if (!isDotEntry(name)) {
                    return name;
                }
                continue;
            }
            if (m_atEnd || !fill()) {
                return nullptr;
            }
        }
    }

    // Reads the rest of the listing into memory and closes the folder; hands back its buffer.
    std::unique_ptr<std::byte[]> keepRestAndClose() {
        std::vector<std::string> rest;
        while (const char* name = nextName()) {
            rest.emplace_back(name);
        }
        m_kept = std::move(rest);
        m_nextKept = 0;
        m_isKept = true;
        m_fd.reset();
        return std::move(m_buffer);
    }

    void reopened(UniqueFd fd) { m_fd = std::move(fd); }

    // The rest of the listing can't be reached any more.
    void abandon() {
        m_isBroken = true;
        m_kept.clear();
        m_nextKept = 0;
    }

    std::unique_ptr<std::byte[]> finish() {
        m_fd.reset();
        m_kept.clear();
        return std::move(m_buffer);
    }

private:
    bool fill() {
        ssize_t count = 0;
        do {
            count = ::getdents64(m_fd.get(), m_buffer.get(), kBufferSize);
        } while (count < 0 && errno == EINTR);
        if (count <= 0) {
            m_atEnd = true;
            m_isBroken = count < 0;
            return false;
        }
        m_used = static_cast<std::size_t>(count);
        m_position = 0;
        return true;
    }

    UniqueFd m_fd;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::string m_name;
    std::unique_ptr<std::byte[]> m_buffer;
    std::size_t m_used = 0;
    std::size_t m_position = 0;
    bool m_atEnd = false;
    bool m_isBroken = false;
    bool m_isKept = false;
    std::vector<std::string> m_kept;
    std::size_t m_nextKept = 0;
};

DirectoryWalk::DirectoryWalk(std::string root) : m_root(std::move(root)) {}

DirectoryWalk::~DirectoryWalk() = default;

const DirectoryWalk::Entry* DirectoryWalk::next() {
    if (!isOpen()) {
        return nullptr;
    }
    if (!m_started) {
        m_started = true;
        return visitRoot();
    }
    while (m_depth > 0) {
        Folder& top = *m_stack[m_depth - 1];
        if (!top.isOpen()) {
            // Closed to keep descriptors bounded: reach it again only when names are left.
            if (!top.hasKeptEntries()) {
                leave();
                continue;
            }
            if (!reopenTop()) {
                top.abandon();
                leave();
                continue;
            }
        }
        if (const char* name = top.nextName()) {
            return visit(top, name);
        }
        leave();
    }
    return nullptr;
}

const DirectoryWalk::Entry* DirectoryWalk::visitRoot() {
    m_entry = {Kind::noStatus, 0, m_root, nullptr};
    if (::lstat(m_root.c_str(), &m_status) != 0) {
        return &m_entry;
    }
    m_entry.status = &m_status;
    m_rootDevice = m_status.st_dev;
    classify(m_status);
    if (m_entry.kind == Kind::folder && !enter(AT_FDCWD, m_root.c_str(), m_status)) {
        m_entry.kind = Kind::unreadableFolder;
    }
    return &m_entry;
}

const DirectoryWalk::Entry* DirectoryWalk::visit(Folder& parent, const char* name) {
    m_entry = {Kind::noStatus, static_cast<int>(m_depth), name, nullptr};
    if (::fstatat(parent.fd(), name, &m_status, AT_SYMLINK_NOFOLLOW) != 0) {
        return &m_entry;
    }
    m_entry.status = &m_status;
    classify(m_status);
    if (m_entry.kind == Kind::folder && !enter(parent.fd(), name, m_status)) {
        m_entry.kind = Kind::unreadableFolder;
    }
    return &m_entry;
}

void DirectoryWalk::classify(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) {
        if (status.st_dev != m_rootDevice) {
            m_entry.kind = Kind::otherDeviceFolder;
        } else if (isCycle(status)) {
            m_entry.kind = Kind::cycleFolder;
        } else {
            m_entry.kind = Kind::folder;
        }
    } else if (S_ISLNK(status.st_mode)) {
        m_entry.kind = Kind::symbolicLink;
    } else if (S_ISREG(status.st_mode)) {
        m_entry.kind = Kind::regularFile;
    } else {
        m_entry.kind = Kind::otherFile;
    }
}

bool DirectoryWalk::isCycle(const struct stat& status) const {
    return std::any_of(m_stack.begin(), m_stack.begin() + static_cast<std::ptrdiff_t>(m_depth),
                       [&](const auto& folder) { return folder->isSameFolder(status); });
}

// Opens the folder just visited and puts it on the stack; false when it can't be opened.
bool DirectoryWalk::enter(int parentFd, const char* name, const struct stat& status) {
    if (m_depth > 0 && 1 + m_depth - m_firstOpen >= kMaxOpenFolders) {
        releaseOldest();
    }
    int fd = openFolderAt(parentFd, name);
    while (fd < 0 && isOutOfDescriptors() && releaseOldest()) {
        fd = openFolderAt(parentFd, name);
    }
    if (fd < 0) {
        return false;
    }
    if (m_depth == m_stack.size()) {
        m_stack.push_back(std::make_unique<Folder>());
    }
    std::unique_ptr<std::byte[]> buffer;
    if (m_spareBuffers.empty()) {
        buffer = std::make_unique_for_overwrite<std::byte[]>(kBufferSize);
    } else {
        buffer = std::move(m_spareBuffers.back());
        m_spareBuffers.pop_back();
    }
    m_stack[m_depth++]->start(UniqueFd(fd), status, name, std::move(buffer));
    return true;
}

void DirectoryWalk::leave() {
    Folder& top = *m_stack[--m_depth];
    if (top.isBroken()) {
        ++m_brokenListings;
    }
    if (auto buffer = top.finish()) {
        m_spareBuffers.push_back(std::move(buffer));
    }
    m_firstOpen = std::min(m_firstOpen, std::max<std::size_t>(m_depth, 1));
}

// Closes the open folder nearest the root (never the root, never the folder being listed),
// keeping the rest of its listing in memory.
bool DirectoryWalk::releaseOldest() {
    if (m_firstOpen + 1 >= m_depth) {
        return false;
    }
    if (auto buffer = m_stack[m_firstOpen]->keepRestAndClose()) {
        m_spareBuffers.push_back(std::move(buffer));
    }
    ++m_firstOpen;
    return true;
}

// Opens the closed folders from the root down to the top of the stack again, by name and without
// following links, each checked to be the folder seen before. The last few stay open, fewer when
// the process runs short of descriptors.
bool DirectoryWalk::reopenTop() {
    const std::size_t top = m_depth - 1;
    std::size_t firstKept = top + 1 > kReopenedTogether ? top + 1 - kReopenedTogether : 1;
    UniqueFd passage;
    int parentFd = m_stack[0]->fd();
    for (std::size_t index = 1; index <= top; ++index) {
        Folder& folder = *m_stack[index];
        UniqueFd opened(openFolderAt(parentFd, folder.name().c_str()));
        while (!opened.isValid() && isOutOfDescriptors() && firstKept + 1 < index) {
            m_stack[firstKept++]->reopened(UniqueFd());
            opened.reset(openFolderAt(parentFd, folder.name().c_str()));
        }
        struct stat status {};
        if (!opened.isValid() || ::fstat(opened.get(), &status) != 0 ||
            !folder.isSameFolder(status)) {
            for (std::size_t undo = firstKept; undo < index; ++undo) {
                m_stack[undo]->reopened(UniqueFd());
            }
            return false;
        }
        parentFd = opened.get();
        if (index >= firstKept) {
            folder.reopened(std::move(opened));
            passage.reset();
        } else {
            passage = std::move(opened);
        }
    }
    m_firstOpen = firstKept;
    return true;
}

} // namespace tarvik::platform
