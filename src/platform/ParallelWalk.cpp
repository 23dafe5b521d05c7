#include "platform/ParallelWalk.h"

#include "platform/DescriptorBudget.h"
#include "platform/FolderIdentity.h"
#include "platform/FolderReader.h"
#include "platform/PathText.h"
#include "platform/RaceHooks.h"
#include "platform/ThreadBudget.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>

namespace tarvik::platform {

namespace {

ParallelWalk::Kind kindOf(const struct stat& status) {
    using Kind = ParallelWalk::Kind;
    if (S_ISLNK(status.st_mode)) {
        return Kind::symbolicLink;
    }
    if (S_ISREG(status.st_mode)) {
        return Kind::regularFile;
    }
    return Kind::otherFile;
}

// A folder descriptor kept open past its listing, to open subfolders in. The run owns it and
// may let it go at any time; a thread using it holds it, and it closes when the last one is done.
struct KeptFolder {
    KeptFolder(UniqueFd folder, std::atomic<std::size_t>* count)
        : fd(std::move(folder)), openCount(count) {}
    ~KeptFolder() {
        if (openCount != nullptr) {
            openCount->fetch_sub(1, std::memory_order_relaxed);
            DescriptorBudget::giveKeptFolder();
        }
    }
    KeptFolder(const KeptFolder&) = delete;
    KeptFolder& operator=(const KeptFolder&) = delete;

    UniqueFd fd;
    std::atomic<std::size_t>* openCount; // null for the root's, which takes no budget
};

// A listed folder that has subfolders still to be shown. Its descriptor, when kept, serves as
// their parent until the last of them has been opened.
struct Node {
    std::shared_ptr<Node> parent; // null for the root
    DeviceID device;
    ino_t inode = 0;
    std::string name;
    std::string path;             // as Entry::folder shows it
    std::weak_ptr<KeptFolder> fd; // set before the subfolders are queued
    bool isRoot = false;
    std::atomic<std::size_t> unopened{0};

    bool isSameFolder(const struct stat& status) const {
        return device.isDeviceOf(status) && status.st_ino == inode;
    }
};

// A folder waiting to be opened and listed.
struct Item {
    std::shared_ptr<Node> parent;
    std::string name;
    struct stat status {};
    int level = 0;
    std::size_t position = 0; // in the parent's listing
};

} // namespace

class ParallelWalk::Run {
public:
    Run(ParallelWalk& walk, const Visitor& visitor, const Counted& counted, std::stop_token stop)
        : m_walk(walk), m_visitor(visitor), m_counted(counted), m_stop(std::move(stop)),
          m_onWalkStop(walk.m_stop, StopWaits{&m_waitStop}),
          m_onRunStop(m_stop, StopWaits{&m_waitStop}) {}

    bool run() {
        if (!walkRoot()) {
            return !m_ended;
        }
        finished();
        work(0);
        std::vector<std::jthread> helpers;
        {
            std::lock_guard lock(m_mutex);
            helpers = std::move(m_helpers);
        }
        helpers.clear(); // joins
        for (std::size_t helper = 0; helper < m_helperCount; ++helper) {
            ThreadBudget::giveHelper();
        }
        return !m_ended;
    }

private:
    // Shows the root and, when it is a folder that opens, queues its listing.
    bool walkRoot() {
        const std::string& root = m_walk.m_root;
        struct stat status {};
        Entry entry{{Kind::noStatus, 0, root, nullptr}, {}, 0};
        if (::lstat(root.c_str(), &status) != 0) {
            m_visitor(0, entry);
            report(0, 1);
            return false;
        }
        entry.status = &status;
        m_rootDevice = DeviceID::of(status);
        if (!S_ISDIR(status.st_mode)) {
            entry.kind = kindOf(status);
            m_visitor(0, entry);
            report(0, 1);
            return false;
        }
        RaceHooks::afterLook(AT_FDCWD, root.c_str());
        // The root and a copy of it for its listing come together: a walk never waits for
        // descriptors while it holds one, so walks waiting side by side can't hold each other up.
        UniqueFd rootFd;
        UniqueFd listing;
        bool isShort = false;
        DescriptorBudget::Patience patience(m_waitStop.get_token());
        do {
            rootFd.reset(DescriptorBudget::tryOpenFolderAt(AT_FDCWD, root.c_str()));
            if (rootFd) {
                listing.reset(DescriptorBudget::tryDuplicate(rootFd.get()));
            }
            isShort = (!rootFd || !listing) && DescriptorBudget::isOutOfDescriptors(errno);
            if (isShort) {
                rootFd.reset();
            }
        } while (isShort && patience.wait());
        struct stat opened {};
        const bool isOpen = listing && ::fstat(rootFd.get(), &opened) == 0 &&
                            opened.st_dev == status.st_dev && opened.st_ino == status.st_ino;
        if (isShort) {
            m_walk.m_leftOut.fetch_add(1, std::memory_order_relaxed);
        }
        entry.kind = isOpen ? Kind::folder : Kind::unreadableFolder;
        const Action action = m_visitor(0, entry);
        if (!isOpen || action == Action::skip) {
            report(0, 1);
            return false;
        }
        auto node = std::make_shared<Node>();
        node->device = m_rootDevice;
        node->inode = status.st_ino;
        node->path = root;
        node->isRoot = true;
        node->fd = keep(std::move(rootFd), nullptr);
        Buffer buffer;
        list(0, node, 1, buffer, std::move(listing));
        return true;
    }

    struct Buffer {
        std::unique_ptr<std::byte[]> bytes;
    };

    void work(std::size_t thread) {
        Buffer buffer;
        while (std::optional<Item> item = pop()) {
            visit(thread, *item, buffer);
            item.reset();
            finished();
        }
    }

    // Opens the folder of item, shows it and lists it.
    void visit(std::size_t thread, Item& item, Buffer& buffer) {
        Node& parent = *item.parent;
        UniqueFd fd;
        bool isShort = false;
        DescriptorBudget::Patience patience(m_waitStop.get_token());
        do {
            {
                const Passage passage = reachAgain(parent, isShort);
                if (passage.fd() >= 0) {
                    RaceHooks::afterLook(passage.fd(), item.name.c_str());
                    fd.reset(DescriptorBudget::tryOpenFolderAt(passage.fd(), item.name.c_str()));
                    isShort = !fd && DescriptorBudget::isOutOfDescriptors(errno);
                }
            }
            if (isShort) {
                // Nothing of this walk is held while it waits, so that walks waiting side by
                // side can't hold each other up: the folders it kept open go, to be reached
                // again later.
                letGoOfKeptFolders();
            }
        } while (isShort && patience.wait());
        if (isShort) {
            // Not unreadable: the process had no descriptor to spare, even after waiting.
            m_walk.m_leftOut.fetch_add(1, std::memory_order_relaxed);
        }
        subfolderOpened(parent);
        const std::optional<FolderIdentity> opened = fd ? identityOf(fd.get()) : std::nullopt;
        const bool isOpen = opened && opened->isOf(item.status);
        // Something mounted here (a bind mount of a folder of this disk too) is another disk.
        const bool isMount = isOpen && opened->isMountRoot;
        const Kind kind =
            isMount ? Kind::otherDeviceFolder : (isOpen ? Kind::folder : Kind::unreadableFolder);
        Entry entry{{kind, item.level, item.name, &item.status}, parent.path, item.position};
        if (m_visitor(thread, entry) == Action::skip || kind != Kind::folder) {
            report(thread, 1);
            return;
        }
        auto node = std::make_shared<Node>();
        node->parent = item.parent;
        node->device = DeviceID::of(item.status);
        node->inode = item.status.st_ino;
        node->path = childPath(parent.path, item.name);
        node->name = std::move(item.name);
        list(thread, node, item.level + 1, buffer, std::move(fd));
    }

    // Shows the entries of the open folder of node; queues its subfolders.
    void list(std::size_t thread, const std::shared_ptr<Node>& node, int level, Buffer& buffer,
              UniqueFd fd) {
        FolderReader reader(std::move(fd), std::move(buffer.bytes));
        FolderMount mount;
        std::vector<Item> subfolders;
        std::int64_t shown = 1;
        std::size_t position = 0;
        while (const char* name = reader.nextName()) {
            if (shown >= kCountEvery) {
                const bool isEnding = report(thread, shown);
                shown = 0;
                if (isEnding) {
                    break;
                }
            }
            Entry entry{{Kind::noStatus, level, name, nullptr}, node->path, position++};
            const std::optional<EntryLook> look = lookAt(reader.fd(), name, mount);
            if (!look) {
                ++shown;
                m_visitor(thread, entry);
                continue;
            }
            const struct stat& status = look->status;
            entry.status = &status;
            if (S_ISDIR(status.st_mode)) {
                if (!m_rootDevice.isDeviceOf(status)) {
                    entry.kind = Kind::otherDeviceFolder;
                } else if (isCycle(*node, status)) {
                    entry.kind = Kind::cycleFolder;
                } else {
                    subfolders.push_back({node, name, status, level, entry.position});
                    continue;
                }
            } else {
                entry.kind = look->isMountRoot ? Kind::otherDeviceFile : kindOf(status);
            }
            ++shown;
            m_visitor(thread, entry);
        }
        if (reader.isBroken()) {
            m_walk.m_brokenListings.fetch_add(1, std::memory_order_relaxed);
        }
        node->unopened.store(subfolders.size(), std::memory_order_relaxed);
        if (!subfolders.empty() && !node->isRoot) {
            if (m_openCount.fetch_add(1, std::memory_order_relaxed) < kMaxOpenFolders &&
                DescriptorBudget::takeKeptFolder()) {
                node->fd = keep(reader.takeFolder(), &m_openCount);
            } else {
                m_openCount.fetch_sub(1, std::memory_order_relaxed);
            }
        }
        buffer.bytes = reader.close();
        if (report(thread, shown)) {
            drop(subfolders);
            return;
        }
        push(std::move(subfolders));
    }

    bool isCycle(const Node& folder, const struct stat& status) const {
        for (const Node* node = &folder; node != nullptr; node = node->parent.get()) {
            if (node->isSameFolder(status)) {
                return true;
            }
        }
        return false;
    }

    // An open folder to open subfolders in: one kept by the run, or one opened for the purpose.
    struct Passage {
        std::shared_ptr<KeptFolder> kept;
        UniqueFd opened;

        int fd() const { return kept ? kept->fd.get() : opened.get(); }
    };

    // The folder of node: its kept descriptor, else the folder opened again from the nearest
    // folder above it that is kept (from the root's path when none is), by name and without
    // following links, each step checked to be the folder seen before. Invalid when that fails,
    // with isShort set when it failed for want of descriptors.
    Passage reachAgain(const Node& node, bool& isShort) const {
        isShort = false;
        Passage passage;
        std::vector<const Node*> chain;
        for (const Node* step = &node; step != nullptr; step = step->parent.get()) {
            passage.kept = step->fd.lock();
            if (passage.kept) {
                break;
            }
            chain.push_back(step);
        }
        for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
            const Node& folder = **step;
            UniqueFd opened(
                folder.isRoot
                    ? DescriptorBudget::tryOpenFolderAt(AT_FDCWD, m_walk.m_root.c_str())
                    : DescriptorBudget::tryOpenFolderAt(passage.fd(), folder.name.c_str()));
            isShort = !opened && DescriptorBudget::isOutOfDescriptors(errno);
            struct stat status {};
            if (!opened || ::fstat(opened.get(), &status) != 0 || !folder.isSameFolder(status)) {
                return {};
            }
            passage.kept.reset();
            passage.opened = std::move(opened);
        }
        return passage;
    }

    // Keeps fd open for the run until it lets go of it.
    std::weak_ptr<KeptFolder> keep(UniqueFd fd, std::atomic<std::size_t>* openCount) {
        auto kept = std::make_shared<KeptFolder>(std::move(fd), openCount);
        std::lock_guard lock(m_keptMutex);
        m_kept.push_back(kept);
        return kept;
    }

    // One subfolder of parent has been opened (or given up on): once the last one is, the
    // parent's descriptor goes. The root's stays, as the start of every way back down.
    void subfolderOpened(Node& parent) {
        if (parent.unopened.fetch_sub(1, std::memory_order_acq_rel) != 1 || parent.isRoot) {
            return;
        }
        const std::shared_ptr<KeptFolder> kept = parent.fd.lock();
        if (!kept) {
            return;
        }
        std::lock_guard lock(m_keptMutex);
        const auto found = std::find(m_kept.begin(), m_kept.end(), kept);
        if (found != m_kept.end()) {
            m_kept.erase(found);
        }
    }

    // Closes every kept folder once the threads using one are done with it.
    void letGoOfKeptFolders() {
        std::vector<std::shared_ptr<KeptFolder>> going;
        std::lock_guard lock(m_keptMutex);
        going.swap(m_kept);
    }

    // True when the walk is to end.
    bool report(std::size_t thread, std::int64_t shown) {
        m_shown.fetch_add(shown, std::memory_order_relaxed);
        const bool isWanted = shown > 0 && m_counted && m_counted(thread, shown);
        if (m_ended.load(std::memory_order_relaxed)) {
            return true;
        }
        if (isWanted || m_stop.stop_requested()) {
            end();
            return true;
        }
        return false;
    }

    void end() {
        std::vector<Item> dropped;
        {
            std::lock_guard lock(m_mutex);
            m_ended.store(true, std::memory_order_relaxed);
            dropped.swap(m_items);
        }
        m_wake.notify_all();
        drop(dropped);
    }

    // The walk ended before these folders were reached: their parents' descriptors go.
    void drop(std::vector<Item>& items) {
        for (Item& item : items) {
            subfolderOpened(*item.parent);
        }
        items.clear();
    }

    std::optional<Item> pop() {
        std::unique_lock lock(m_mutex);
        ++m_idle;
        m_wake.wait(lock, [&] { return !m_items.empty() || m_busy == 0 || m_ended; });
        --m_idle;
        if (m_items.empty() || m_ended) {
            return std::nullopt;
        }
        Item item = std::move(m_items.back());
        m_items.pop_back();
        ++m_busy;
        return item;
    }

    void finished() {
        bool isDone = false;
        {
            std::lock_guard lock(m_mutex);
            isDone = --m_busy == 0 && m_items.empty();
        }
        if (isDone) {
            m_wake.notify_all();
        }
    }

    void push(std::vector<Item> items) {
        if (items.empty()) {
            return;
        }
        bool isWaited = false;
        {
            std::unique_lock lock(m_mutex);
            if (m_ended) {
                lock.unlock();
                drop(items);
                return;
            }
            // Deepest last, so that each thread goes down one branch and few folders wait.
            std::move(items.begin(), items.end(), std::back_inserter(m_items));
            if (m_items.size() > m_idle + 1 && 1 + m_helpers.size() < m_walk.m_threads &&
                m_shown.load(std::memory_order_relaxed) >= m_walk.m_helpAfter &&
                ThreadBudget::takeHelper()) {
                const std::size_t thread = 1 + m_helpers.size();
                std::jthread helper;
                if (ThreadBudget::tryStart(helper, [this, thread] { work(thread); })) {
                    m_helpers.push_back(std::move(helper));
                    ++m_helperCount;
                } else {
                    // The threads already walking take the folders on.
                    ThreadBudget::giveHelper();
                }
            }
            isWaited = m_idle > 0;
        }
        if (isWaited) {
            m_wake.notify_all();
        }
    }

    // Ends the waits for descriptors: the walk's stop or the run's.
    struct StopWaits {
        std::stop_source* waits;
        void operator()() const { waits->request_stop(); }
    };

    ParallelWalk& m_walk;
    const Visitor& m_visitor;
    const Counted& m_counted;
    std::stop_token m_stop;
    std::stop_source m_waitStop;
    std::stop_callback<StopWaits> m_onWalkStop;
    std::stop_callback<StopWaits> m_onRunStop;
    DeviceID m_rootDevice;
    std::atomic<std::size_t> m_openCount{0};
    std::mutex m_keptMutex;
    std::vector<std::shared_ptr<KeptFolder>> m_kept; // guarded by m_keptMutex
    std::atomic<bool> m_ended{false};
    std::atomic<std::int64_t> m_shown{0};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Item> m_items;           // guarded by m_mutex
    std::size_t m_busy = 1;              // threads with an item in hand; the first has the root
    std::size_t m_idle = 0;              // threads waiting for an item
    std::vector<std::jthread> m_helpers; // guarded by m_mutex
    std::size_t m_helperCount = 0;       // guarded by m_mutex
};

std::size_t ParallelWalk::defaultThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 1, 8);
}

ParallelWalk::ParallelWalk(std::string root, std::size_t threads, std::int64_t helpAfter,
                           std::stop_token stop)
    : m_root(std::move(root)), m_threads(std::max<std::size_t>(threads, 1)), m_helpAfter(helpAfter),
      m_stop(std::move(stop)) {}

bool ParallelWalk::run(const Visitor& visitor, const Counted& counted, std::stop_token stop) {
    if (m_root.empty()) {
        return false;
    }
    Run walk(*this, visitor, counted, std::move(stop));
    return walk.run();
}

} // namespace tarvik::platform
