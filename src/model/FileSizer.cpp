#include "model/FileSizer.h"

#include "model/ScanProgress.h"
#include "platform/DirectoryWalk.h"
#include "platform/ParallelWalk.h"
#include "platform/PathWalk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

namespace tarvik::model::FileSizer {

namespace {

constexpr std::int64_t kBlockSize = 512;

// A hard-linked file, by the platform's full device number (not narrowed, so two devices never
// collide) and inode.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileKey&, const FileKey&) = default;
};

struct FileKeyHash {
    std::size_t operator()(const FileKey& key) const noexcept {
        const auto device = static_cast<std::uint64_t>(key.device);
        const auto inode = static_cast<std::uint64_t>(key.inode);
        return static_cast<std::size_t>((device * 0x9e3779b97f4a7c15ULL) ^ inode);
    }
};

enum class Outcome { notStarted, cancelled, ended };

// Hard-linked files already counted, shared by the threads of one walk: split by key so that
// threads rarely wait for each other.
class SharedFileKeys {
public:
    // True the first time key is seen.
    bool insert(const FileKey& key) {
        Shard& shard = m_shards[FileKeyHash()(key) % kShards];
        std::lock_guard lock(shard.mutex);
        return shard.keys.insert(key).second;
    }

private:
    static constexpr std::size_t kShards = 64;
    struct Shard {
        std::mutex mutex;
        std::unordered_set<FileKey, FileKeyHash> keys;
    };
    std::array<Shard, kShards> m_shards;
};

class OwnFileKeys {
public:
    bool insert(const FileKey& key) { return m_keys.insert(key).second; }

private:
    std::unordered_set<FileKey, FileKeyHash> m_keys;
};

template <typename Keys> class Tally {
public:
    Tally(Measurement& result, Keys& links) : m_result(result), m_links(links) {}

    void look(const platform::DirectoryWalk::Entry& entry) {
        using Kind = platform::DirectoryWalk::Kind;
        switch (entry.kind) {
        case Kind::regularFile:
        case Kind::symbolicLink:
        case Kind::otherFile:
            countFile(entry);
            break;
        case Kind::folder:
        case Kind::otherDeviceFolder:
            // A mount point counts as a folder of this tree; only its contents are left out.
            m_result.allocated += entry.status->st_blocks * kBlockSize;
            m_result.latestChange =
                std::max<std::int64_t>(m_result.latestChange, entry.status->st_mtim.tv_sec);
            break;
        case Kind::unreadableFolder:
        case Kind::noStatus:
            ++m_result.unreadable;
            if (entry.level == 0) {
                m_result.readable = false;
            }
            break;
        case Kind::cycleFolder:
        case Kind::otherDeviceFile:
            // A file mounted here is another file: its bytes are not this tree's, and removal
            // leaves it, as it leaves what a mounted folder holds.
            break;
        }
    }

private:
    void countFile(const platform::DirectoryWalk::Entry& entry) {
        const struct stat& status = *entry.status;
        if (status.st_nlink >= 2 && !m_links.insert({status.st_dev, status.st_ino})) {
            return;
        }
        m_result.allocated += status.st_blocks * kBlockSize;
        if (entry.kind == platform::DirectoryWalk::Kind::regularFile) {
            m_result.size += status.st_size;
        }
        ++m_result.files;
        const std::int64_t changed =
            std::max<std::int64_t>(status.st_mtim.tv_sec, status.st_ctim.tv_sec);
        m_result.latestChange = std::max(m_result.latestChange, changed);
    }

    Measurement& m_result;
    Keys& m_links;
};

// Every entry counts once, a folder in pre-order; a folder that can't be opened counts as one
// entry and one unreadable entry.
Outcome measureEntries(platform::DirectoryWalk& walk, Measurement& result, std::int64_t& counted,
                       ScanProgress* progress, const std::stop_token& stop) {
    OwnFileKeys links;
    Tally tally(result, links);
    while (const platform::DirectoryWalk::Entry* entry = walk.next()) {
        if (++counted % ScanProgress::kBatch == 0) {
            if (progress != nullptr) {
                progress->addEntries(ScanProgress::kBatch);
            }
            if (stop.stop_requested()) {
                return Outcome::cancelled;
            }
        }
        tally.look(*entry);
    }
    return Outcome::ended;
}

void settle(Outcome outcome, Measurement& result) {
    switch (outcome) {
    case Outcome::notStarted:
    case Outcome::cancelled:
        ++result.unreadable;
        result.readable = false;
        break;
    case Outcome::ended:
        break;
    }
}

// What one thread of a parallel measurement has seen, apart from the others'.
struct alignas(64) ThreadShare {
    Measurement result;
    std::int64_t unreported = 0; // entries not yet added to the progress
};

void merge(Measurement& total, const Measurement& part) {
    total.allocated += part.allocated;
    total.size += part.size;
    total.files += part.files;
    total.unreadable += part.unreadable;
    total.readable = total.readable && part.readable;
    total.latestChange = std::max(total.latestChange, part.latestChange);
}

} // namespace

Measurement measureOnOneThread(const std::string& path, ScanProgress* progress,
                               std::stop_token stop) {
    Measurement result;
    std::int64_t counted = 0;
    Outcome outcome = Outcome::notStarted;
    {
        platform::DirectoryWalk walk(path, stop);
        if (walk.isOpen()) {
            outcome = measureEntries(walk, result, counted, progress, stop);
        }
        // A listing that broke off leaves entries unseen, as an unreadable folder does.
        result.unreadable += walk.brokenListings();
        // A folder left out for want of descriptors makes the total smaller than the tree.
        result.foldersLeftOut = walk.foldersLeftOut();
        result.readable = result.readable && result.foldersLeftOut == 0;
    }
    if (const std::int64_t remainder = counted % ScanProgress::kBatch;
        progress != nullptr && remainder > 0) {
        progress->addEntries(remainder);
    }
    settle(outcome, result);
    return result;
}

Measurement measure(const std::string& path, ScanProgress* progress, std::stop_token stop) {
    Measurement result;
    if (path.empty()) {
        settle(Outcome::notStarted, result);
        return result;
    }
    // The stop also ends the walk's waits for descriptors, whose folders are then left out.
    platform::ParallelWalk walk(path, platform::ParallelWalk::defaultThreads(),
                                platform::ParallelWalk::kHelpAfter, stop);
    std::vector<ThreadShare> shares(walk.threads());
    SharedFileKeys links;
    std::atomic<std::int64_t> counted{0};
    const bool ended = walk.run(
        [&](std::size_t thread, const platform::ParallelWalk::Entry& entry) {
            Tally<SharedFileKeys>(shares[thread].result, links).look(entry);
            return platform::ParallelWalk::Action::descend;
        },
        [&](std::size_t thread, std::int64_t shown) {
            ThreadShare& share = shares[thread];
            share.unreported += shown;
            if (progress != nullptr && share.unreported >= ScanProgress::kBatch) {
                progress->addEntries(share.unreported);
                share.unreported = 0;
            }
            // As on one thread: the stop is looked at only once a batch of entries was seen.
            const std::int64_t total = counted.fetch_add(shown, std::memory_order_relaxed) + shown;
            return total >= ScanProgress::kBatch && stop.stop_requested();
        });
    for (const ThreadShare& share : shares) {
        merge(result, share.result);
        if (progress != nullptr && share.unreported > 0) {
            progress->addEntries(share.unreported);
        }
    }
    // A listing that broke off leaves entries unseen, as an unreadable folder does.
    result.unreadable += walk.brokenListings();
    // A folder left out for want of descriptors makes the total smaller than the tree.
    result.foldersLeftOut = walk.foldersLeftOut();
    result.readable = result.readable && result.foldersLeftOut == 0;
    settle(ended ? Outcome::ended : Outcome::cancelled, result);
    return result;
}

bool walk(const std::string& path, const std::function<WalkAction(const WalkEntry& entry)>& visitor,
          std::stop_token stop) {
    platform::PathWalk walk(path, std::move(stop));
    if (!walk.isOpen()) {
        return false;
    }
    while (const WalkEntry* entry = walk.next()) {
        switch (visitor(*entry)) {
        case WalkAction::descend:
            break;
        case WalkAction::skip:
            walk.skipLast();
            break;
        case WalkAction::stop:
            return true;
        }
    }
    return walk.isWhole();
}

} // namespace tarvik::model::FileSizer
