#include "platform/TreeRemoval.h"

#include "platform/DescriptorBudget.h"
#include "platform/FolderIdentity.h"
#include "platform/FolderReader.h"
#include "platform/PathText.h"
#include "platform/RaceHooks.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform::TreeRemoval {

namespace {

// Folders held open at once; the rest of a deep chain is reached again through "..".
constexpr std::size_t kOpenFolders = 16;

struct Folder {
    UniqueFd fd;       // readable; closed while deeper folders use the budget
    FolderMount mount; // goes with fd
    dev_t device = 0;
    ino_t inode = 0;
    std::string name; // in the folder above
    std::vector<std::string> names;
    std::size_t next = 0;
};

class Removal {
public:
    Removal(dev_t device, std::stop_token stop) : m_device(device), m_stop(std::move(stop)) {}

    Result run(int parent, const std::string& name);

private:
    void fail(int error, Problem problem = Problem::systemError, const std::string& at = {}) {
        ++m_result.left;
        if (!m_result.problem) {
            m_result.error = error;
            m_result.problem = problem;
            m_result.mountPoint = at;
        }
    }
    // An open that failed: a stop that ended its wait for descriptors stops the removal.
    void failOpen(int error) {
        if (DescriptorBudget::isOutOfDescriptors(error) && m_stop.stop_requested()) {
            m_result.stopped = true;
        } else {
            fail(error);
        }
    }
    // Removes a file or link, or opens a folder onto the stack. mount, when given, is the one
    // kept with folder.
    void visit(int folder, const std::string& name, FolderMount* mount = nullptr);
    bool open(int folder, const std::string& name, const struct stat& looked);
    bool finishTop(int parent);
    void holdWithinBudget();

    dev_t m_device;
    std::stop_token m_stop;
    std::vector<Folder> m_stack;
    std::size_t m_open = 0;
    Result m_result;
};

bool Removal::open(int folder, const std::string& name, const struct stat& looked) {
    // The folder is pinned (without following a link) and checked to be the one looked at
    // before its mode changes: a link swapped in meanwhile must not hand its target our mode.
    RaceHooks::afterLook(folder, name.c_str());
    const UniqueFd handle(DescriptorBudget::patiently(
        [&] {
            return ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        },
        m_stop));
    if (!handle) {
        failOpen(errno);
        return false;
    }
    // One look gives the folder and the mark; a folder that can't be looked at is not entered,
    // as the walks show it unreadable: it might be a mount.
    const std::optional<EntryLook> opened = lookAt(handle.get(), "");
    if (!opened) {
        fail(errno);
        return false;
    }
    const struct stat& pinned = opened->status;
    if (pinned.st_dev != looked.st_dev || pinned.st_ino != looked.st_ino) {
        fail(0, Problem::changed);
        return false;
    }
    // Neither the kernel's mark nor another way told whether something is mounted there:
    // removing through a mount would delete what it shows, so nothing there is removed.
    if (!opened->isMountKnown) {
        fail(ENOTSUP, Problem::mountUnknown, name);
        return false;
    }
    // A bind mount of a folder of this disk keeps its device: only the mount tells.
    if (opened->isMountRoot) {
        fail(EXDEV, Problem::mounted, name);
        return false;
    }
    if (pinned.st_uid == ::geteuid() && (pinned.st_mode & S_IRWXU) != S_IRWXU) {
        // Through /proc, which names that very folder, so no name is looked up again.
        const std::string path = "/proc/self/fd/" + std::to_string(handle.get());
        ::chmod(path.c_str(), (pinned.st_mode & 07777) | S_IRWXU);
    }
    UniqueFd readable(DescriptorBudget::patiently(
        [&] { return ::openat(handle.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }, m_stop));
    if (!readable) {
        failOpen(errno);
        return false;
    }
    Folder entered;
    FolderReader listing(std::move(readable));
    while (const char* entry = listing.nextName()) {
        entered.names.emplace_back(entry);
    }
    entered.fd = listing.takeFolder();
    entered.device = pinned.st_dev;
    entered.inode = pinned.st_ino;
    entered.name = name;
    m_stack.push_back(std::move(entered));
    ++m_open;
    holdWithinBudget();
    return true;
}

// Closes the highest-up open folder below the current one while too many are open.
void Removal::holdWithinBudget() {
    for (std::size_t index = 0; m_open > kOpenFolders && index + 1 < m_stack.size(); ++index) {
        if (m_stack[index].fd) {
            m_stack[index].fd.reset();
            --m_open;
        }
    }
}

void Removal::visit(int folder, const std::string& name, FolderMount* mount) {
    const std::optional<EntryLook> look =
        mount != nullptr ? lookAt(folder, name.c_str(), *mount) : lookAt(folder, name.c_str());
    if (!look) {
        if (errno != ENOENT) {
            fail(errno);
        }
        return;
    }
    const struct stat& status = look->status;
    if (!look->isMountKnown) {
        fail(ENOTSUP, Problem::mountUnknown, name);
        return;
    }
    if (!S_ISDIR(status.st_mode)) {
        // A file bind-mounted here is another file: unlinking it fails (EBUSY) and must not be
        // tried, as a mounted folder is never entered.
        if (look->isMountRoot) {
            fail(EXDEV, Problem::mounted, name);
            return;
        }
        if (::unlinkat(folder, name.c_str(), 0) == 0) {
            ++m_result.removed;
            m_result.bytesFreed += static_cast<std::int64_t>(status.st_blocks) * 512;
        } else if (errno != ENOENT) {
            fail(errno);
        }
        return;
    }
    if (status.st_dev != m_device) {
        fail(EXDEV, Problem::otherDisk, name);
        return;
    }
    open(folder, name, status);
}

// The current folder is listed out: it goes from the folder above, which is opened again
// through ".." when its descriptor was given up, and only when it is still that folder.
bool Removal::finishTop(int parent) {
    Folder done = std::move(m_stack.back());
    m_stack.pop_back();
    int above = parent;
    if (!m_stack.empty()) {
        Folder& up = m_stack.back();
        if (!up.fd) {
            UniqueFd again(::openat(done.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat status {};
            if (!again || ::fstat(again.get(), &status) != 0 || status.st_dev != up.device ||
                status.st_ino != up.inode) {
                fail(0, Problem::changed);
                return false;
            }
            up.fd = std::move(again);
            up.mount = {};
            ++m_open;
        }
        above = up.fd.get();
    }
    done.fd.reset();
    --m_open;
    if (::unlinkat(above, done.name.c_str(), AT_REMOVEDIR) == 0) {
        ++m_result.removed;
    } else if (errno == ENOTEMPTY && m_result.problem) {
        ++m_result.left; // what stays inside it was reported already
    } else if (errno != ENOENT) {
        fail(errno);
    }
    return true;
}

Result Removal::run(int parent, const std::string& name) {
    struct stat status {};
    if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            fail(errno);
        }
        return m_result;
    }
    visit(parent, name);
    while (!m_stack.empty() && !m_result.stopped) {
        Folder& top = m_stack.back();
        if (top.next < top.names.size()) {
            if (m_stop.stop_requested()) {
                m_result.stopped = true;
                break;
            }
            const std::string entry = top.names[top.next++];
            visit(top.fd.get(), entry, &top.mount);
            continue;
        }
        if (!finishTop(parent)) {
            // The chain above was moved: nothing found through it now is ours to remove.
            break;
        }
    }
    return m_result;
}

} // namespace

Result removeAt(int parent, const std::string& name, std::stop_token stop) {
    struct stat folder {};
    if (::fstat(parent, &folder) != 0) {
        Result result;
        result.error = errno;
        result.problem = Problem::systemError;
        return result;
    }
    return Removal(folder.st_dev, std::move(stop)).run(parent, name);
}

Result remove(const std::string& path, std::stop_token stop) {
    const std::string folder = parentFolder(path);
    const UniqueFd parent(DescriptorBudget::patiently(
        [&] { return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }, stop));
    if (!parent) {
        Result result;
        if (DescriptorBudget::isOutOfDescriptors(errno) && stop.stop_requested()) {
            result.stopped = true;
        } else if (errno != ENOENT) {
            result.error = errno;
            result.problem = Problem::systemError;
        }
        return result;
    }
    return removeAt(parent.get(), lastComponent(path), std::move(stop));
}

} // namespace tarvik::platform::TreeRemoval
