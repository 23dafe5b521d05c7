#include "platform/DirectoryWalk.h"

#include "platform/DescriptorBudget.h"
#include "platform/FolderIdentity.h"
#include "platform/FolderReader.h"
#include "platform/RaceHooks.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>

namespace tarvik::platform {

namespace {

// Folders reopened together when the walk climbs back into closed ones, so that the climb costs
// one reopen per this many levels.
constexpr std::size_t kReopenedTogether = DirectoryWalk::kMaxOpenFolders / 2;

} // namespace

// One open (or closed and kept in memory) folder of the walk's stack.
class DirectoryWalk::Folder {
public:
    void start(UniqueFd fd, const struct stat& status, std::string_view name,
               std::unique_ptr<std::byte[]> buffer) {
        m_reader = FolderReader(std::move(fd), std::move(buffer));
        m_mount = {};
        m_device = DeviceID::of(status);
        m_inode = status.st_ino;
        m_name.assign(name);
        m_isBroken = false;
        m_isKept = false;
        m_kept.clear();
        m_nextKept = 0;
    }

    int fd() const { return m_isKept ? m_reopened.get() : m_reader.fd(); }
    // Goes with fd(): new whenever that changes.
    FolderMount& mount() { return m_mount; }
    bool isOpen() const { return fd() >= 0; }
    bool isBroken() const { return m_isBroken || m_reader.isBroken(); }
    bool isSameFolder(const struct stat& status) const {
        return m_device.isDeviceOf(status) && status.st_ino == m_inode;
    }
    const std::string& name() const { return m_name; }
    bool hasKeptEntries() const { return m_isKept && m_nextKept < m_kept.size(); }

    // The next name of the listing without "." and "..", or nullptr at its end. Valid until the
    // next call.
    const char* nextName() {
        if (m_isKept) {
            return m_nextKept < m_kept.size() ? m_kept[m_nextKept++].c_str() : nullptr;
        }
        return m_reader.nextName();
    }

    // Reads the rest of the listing into memory and closes the folder; hands back its buffer.
    std::unique_ptr<std::byte[]> keepRestAndClose() {
        if (m_isKept) {
            m_reopened.reset();
            return nullptr;
        }
        std::vector<std::string> rest;
        while (const char* name = m_reader.nextName()) {
            rest.emplace_back(name);
        }
        m_isBroken = m_reader.isBroken();
        m_kept = std::move(rest);
        m_nextKept = 0;
        m_isKept = true;
        m_mount = {};
        return m_reader.close();
    }

    // Only a folder whose listing is kept in memory is reopened: its descriptor serves as the
    // parent of deeper folders.
    void reopened(UniqueFd fd) {
        m_reopened = std::move(fd);
        m_mount = {};
    }

    // The rest of the listing can't be reached any more; isBroken unless it was left out for want
    // of descriptors.
    void abandon(bool isBroken) {
        m_isBroken = m_isBroken || isBroken;
        m_kept.clear();
        m_nextKept = 0;
    }

    std::unique_ptr<std::byte[]> finish() {
        m_reopened.reset();
        m_kept.clear();
        m_isKept = false;
        return m_reader.close();
    }

private:
    FolderReader m_reader;
    UniqueFd m_reopened;
    FolderMount m_mount;
    DeviceID m_device;
    ino_t m_inode = 0;
    std::string m_name;
    bool m_isBroken = false;
    bool m_isKept = false;
    std::vector<std::string> m_kept;
    std::size_t m_nextKept = 0;
};

DirectoryWalk::DirectoryWalk(std::string root, std::stop_token stop)
    : m_root(std::move(root)), m_stop(std::move(stop)) {}

DirectoryWalk::~DirectoryWalk() = default;

const DirectoryWalk::Entry* DirectoryWalk::next() {
    m_isSkippable = false;
    m_isLeftOut = false;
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
            if (bool isShort = false; !reachTopAgain(isShort)) {
                // Left out for want of descriptors (counted so), or no longer the folder seen.
                top.abandon(!isShort);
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

void DirectoryWalk::skip() {
    if (m_isSkippable) {
        m_isSkippable = false;
        leave();
    }
}

const DirectoryWalk::Entry* DirectoryWalk::visitRoot() {
    m_entry = {Kind::noStatus, 0, m_root, nullptr};
    if (::lstat(m_root.c_str(), &m_status) != 0) {
        return &m_entry;
    }
    m_entry.status = &m_status;
    m_rootDevice = DeviceID::of(m_status);
    classify(m_status);
    if (m_entry.kind == Kind::folder) {
        m_entry.kind = enter(AT_FDCWD, m_root.c_str(), m_status);
    }
    return &m_entry;
}

const DirectoryWalk::Entry* DirectoryWalk::visit(Folder& parent, const char* name) {
    m_entry = {Kind::noStatus, static_cast<int>(m_depth), name, nullptr};
    const std::optional<EntryLook> look = lookAt(parent.fd(), name, parent.mount());
    if (!look) {
        return &m_entry;
    }
    m_status = look->status;
    m_entry.status = &m_status;
    classify(m_status);
    if (m_entry.kind == Kind::folder) {
        m_entry.kind = enter(parent.fd(), name, m_status);
    } else if (look->isMountRoot && !S_ISDIR(m_status.st_mode)) {
        m_entry.kind = Kind::otherDeviceFile;
    }
    return &m_entry;
}

void DirectoryWalk::classify(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) {
        if (!m_rootDevice.isDeviceOf(status)) {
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

// Opens the folder just visited and puts it on the stack: folder. unreadableFolder when it can't
// be opened or what was opened is not the folder that was looked at (it was replaced in between);
// otherDeviceFolder, not entered, when something is mounted there (below the root).
DirectoryWalk::Kind DirectoryWalk::enter(int parentFd, const char* name,
                                         const struct stat& status) {
    if (m_depth > 0 && 1 + m_depth - m_firstOpen >= kMaxOpenFolders) {
        releaseOldest();
    }
    RaceHooks::afterLook(parentFd, name);
    UniqueFd fd(DescriptorBudget::tryOpenFolderAt(parentFd, name));
    while (!fd && DescriptorBudget::isOutOfDescriptors(errno) && releaseOldest()) {
        fd.reset(DescriptorBudget::tryOpenFolderAt(parentFd, name));
    }
    if (!fd && DescriptorBudget::isOutOfDescriptors(errno)) {
        // Nothing of this walk's own is left to give back: wait for the rest of the process.
        bool isShort = false;
        if (m_depth == 0) {
            fd.reset(DescriptorBudget::openFolderAt(parentFd, name, m_stop));
            isShort = !fd && DescriptorBudget::isOutOfDescriptors(errno);
        } else {
            fd = openHoldingNothing(name, isShort);
        }
        if (isShort) {
            ++m_leftOut;
            m_isLeftOut = true;
        }
    }
    const std::optional<FolderIdentity> opened = fd ? identityOf(fd.get()) : std::nullopt;
    if (!opened || !opened->isOf(status)) {
        return Kind::unreadableFolder;
    }
    if (opened->isMountRoot && m_depth > 0) {
        return Kind::otherDeviceFolder;
    }
    if (m_depth == m_stack.size()) {
        m_stack.push_back(std::make_unique<Folder>());
    }
    std::unique_ptr<std::byte[]> buffer;
    if (m_spareBuffers.empty()) {
        buffer = std::make_unique_for_overwrite<std::byte[]>(FolderReader::kBufferSize);
    } else {
        buffer = std::move(m_spareBuffers.back());
        m_spareBuffers.pop_back();
    }
    // The name as the entry shows it: a wait above read the parent's listing on, over the
    // buffer name points into.
    m_stack[m_depth++]->start(std::move(fd), status, m_entry.name, std::move(buffer));
    m_isSkippable = true;
    return Kind::folder;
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

// Opens the folder name in the folder being listed when the process is out of descriptors and
// the walk holds only that folder and the root: they close too (the rest of their listings kept
// in memory) while the walk waits, so that walks waiting side by side can't hold each other up,
// and are reached again from the root's path. isShort is set when no descriptor came in time.
UniqueFd DirectoryWalk::openHoldingNothing(const char* name, bool& isShort) {
    // The name lies in a listing buffer that the folder opened next may reuse.
    m_heldName.assign(name);
    m_entry.name = m_heldName;
    DescriptorBudget::Patience patience(m_stop);
    while (true) {
        closeAll();
        isShort = true;
        if (!patience.wait()) {
            return {};
        }
        if (!reopenTop(isShort)) {
            if (isShort) {
                continue;
            }
            return {}; // the way down is no longer the one walked
        }
        // The climb may have kept as many folders open as there were descriptors.
        const int parentFd = m_stack[m_depth - 1]->fd();
        UniqueFd fd(DescriptorBudget::tryOpenFolderAt(parentFd, m_heldName.c_str()));
        while (!fd && DescriptorBudget::isOutOfDescriptors(errno) && releaseOldest()) {
            fd.reset(DescriptorBudget::tryOpenFolderAt(parentFd, m_heldName.c_str()));
        }
        isShort = !fd && DescriptorBudget::isOutOfDescriptors(errno);
        if (!isShort) {
            return fd;
        }
    }
}

// Reaches the closed folder on top of the stack again. When the process is out of descriptors,
// the walk closes all its folders and waits, as openHoldingNothing does; isShort is set when no
// descriptor came in time.
bool DirectoryWalk::reachTopAgain(bool& isShort) {
    DescriptorBudget::Patience patience(m_stop);
    while (!reopenTop(isShort)) {
        if (!isShort) {
            return false;
        }
        closeAll();
        if (!patience.wait()) {
            ++m_leftOut;
            return false;
        }
    }
    return true;
}

// Closes every folder of the stack, the root too, keeping the rest of their listings in memory.
void DirectoryWalk::closeAll() {
    for (std::size_t index = 0; index < m_depth; ++index) {
        if (m_stack[index]->isOpen()) {
            if (auto buffer = m_stack[index]->keepRestAndClose()) {
                m_spareBuffers.push_back(std::move(buffer));
            }
        }
    }
    m_firstOpen = std::max<std::size_t>(m_depth, 1);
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
// following links, each checked to be the folder seen before; the root, when it was closed too,
// from its path. The last few stay open, fewer when the process runs short of descriptors.
// isShort is set when a folder could not be opened for want of descriptors.
bool DirectoryWalk::reopenTop(bool& isShort) {
    isShort = false;
    const std::size_t top = m_depth - 1;
    Folder& root = *m_stack[0];
    UniqueFd passage;
    int parentFd = root.fd();
    if (parentFd < 0) {
        // Closed for want of descriptors: it stays closed unless it is the top, so that the
        // climb never needs more than two descriptors at once.
        UniqueFd opened(DescriptorBudget::tryOpenFolderAt(AT_FDCWD, m_root.c_str()));
        isShort = !opened.isValid() && DescriptorBudget::isOutOfDescriptors(errno);
        struct stat status {};
        if (!opened.isValid() || ::fstat(opened.get(), &status) != 0 ||
            !root.isSameFolder(status)) {
            return false;
        }
        parentFd = opened.get();
        if (top == 0) {
            root.reopened(std::move(opened));
        } else {
            passage = std::move(opened);
        }
    }
    std::size_t firstKept = top + 1 > kReopenedTogether ? top + 1 - kReopenedTogether : 1;
    for (std::size_t index = 1; index <= top; ++index) {
        Folder& folder = *m_stack[index];
        UniqueFd opened(DescriptorBudget::tryOpenFolderAt(parentFd, folder.name().c_str()));
        while (!opened.isValid() && DescriptorBudget::isOutOfDescriptors(errno) &&
               firstKept + 1 < index) {
            m_stack[firstKept++]->reopened(UniqueFd());
            opened.reset(DescriptorBudget::tryOpenFolderAt(parentFd, folder.name().c_str()));
        }
        isShort = !opened.isValid() && DescriptorBudget::isOutOfDescriptors(errno);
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
