#include "model/FileSizer.h"

#include "model/ScanProgress.h"
#include "platform/FtsWalk.h"

#include <algorithm>
#include <unordered_set>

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

enum class Outcome { notStarted, cancelled, endedInError, ended };

// The allocation and time of the folder seen last in pre-order. They count only once the next
// entry shows that fts could read the folder: an unreadable folder comes back at once as FTS_DNR.
struct PendingFolder {
    const FTSENT* entry = nullptr;
    std::int64_t allocated = 0;
    std::int64_t modified = 0;
};

class Tally {
public:
    explicit Tally(Measurement& result) : m_result(result) {}

    // True when entry is the folder just seen coming back as unreadable; its blocks are dropped.
    bool takeBackUnreadable(const FTSENT& entry) {
        if (&entry != m_pending.entry || entry.fts_info != FTS_DNR) {
            return false;
        }
        m_pending = {};
        countUnreadable(entry);
        return true;
    }

    void commitPending() {
        if (m_pending.entry != nullptr) {
            m_result.allocated += m_pending.allocated;
            m_result.latestChange = std::max(m_result.latestChange, m_pending.modified);
            m_pending = {};
        }
    }

    void look(const FTSENT& entry) {
        switch (entry.fts_info) {
        case FTS_F:
        case FTS_SL:
        case FTS_SLNONE:
        case FTS_DEFAULT:
            countFile(entry);
            break;
        case FTS_DNR:
        case FTS_ERR:
        case FTS_NS:
            countUnreadable(entry);
            break;
        case FTS_D:
            if (entry.fts_statp != nullptr) {
                m_pending = {&entry, entry.fts_statp->st_blocks * kBlockSize,
                             entry.fts_statp->st_mtim.tv_sec};
            }
            break;
        default:
            break;
        }
    }

private:
    void countFile(const FTSENT& entry) {
        const struct stat* status = entry.fts_statp;
        if (status == nullptr) {
            return;
        }
        if (status->st_nlink >= 2 && !m_links.insert({status->st_dev, status->st_ino}).second) {
            return;
        }
        m_result.allocated += status->st_blocks * kBlockSize;
        if (entry.fts_info == FTS_F) {
            m_result.size += status->st_size;
        }
        ++m_result.files;
        const std::int64_t changed =
            std::max<std::int64_t>(status->st_mtim.tv_sec, status->st_ctim.tv_sec);
        m_result.latestChange = std::max(m_result.latestChange, changed);
    }

    void countUnreadable(const FTSENT& entry) {
        ++m_result.unreadable;
        if (entry.fts_level == FTS_ROOTLEVEL) {
            m_result.readable = false;
        }
    }

    Measurement& m_result;
    PendingFolder m_pending;
    std::unordered_set<FileKey, FileKeyHash> m_links;
};

Outcome measureEntries(platform::FtsWalk& walk, Measurement& result, std::int64_t& counted,
                       ScanProgress* progress, const std::stop_token& stop) {
    Tally tally(result);
    while (const FTSENT* entry = walk.next()) {
        if (tally.takeBackUnreadable(*entry)) {
            continue;
        }
        tally.commitPending();
        if (entry->fts_info == FTS_DP) {
            continue;
        }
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
    tally.commitPending();
    return walk.end() == platform::FtsWalk::End::error ? Outcome::endedInError : Outcome::ended;
}

void settle(Outcome outcome, std::int64_t counted, Measurement& result) {
    switch (outcome) {
    case Outcome::notStarted:
    case Outcome::cancelled:
        ++result.unreadable;
        result.readable = false;
        break;
    case Outcome::endedInError:
        ++result.unreadable;
        result.readable = result.readable && counted > 0;
        break;
    case Outcome::ended:
        break;
    }
}

} // namespace

Measurement measure(const std::string& path, ScanProgress* progress, std::stop_token stop) {
    Measurement result;
    std::int64_t counted = 0;
    Outcome outcome = Outcome::notStarted;
    {
        platform::FtsWalk walk(path);
        if (walk.isOpen()) {
            outcome = measureEntries(walk, result, counted, progress, stop);
        }
    }
    if (const std::int64_t remainder = counted % ScanProgress::kBatch;
        progress != nullptr && remainder > 0) {
        progress->addEntries(remainder);
    }
    settle(outcome, counted, result);
    return result;
}

bool walk(const std::string& path, const std::function<WalkAction(FTSENT& entry)>& visitor) {
    platform::FtsWalk fts(path);
    if (!fts.isOpen()) {
        return false;
    }
    while (FTSENT* entry = fts.next()) {
        if (entry->fts_info == FTS_DP) {
            continue;
        }
        switch (visitor(*entry)) {
        case WalkAction::descend:
            break;
        case WalkAction::skip:
            fts.skip(entry);
            break;
        case WalkAction::stop:
            return true;
        }
    }
    return fts.end() == platform::FtsWalk::End::clean;
}

} // namespace tarvik::model::FileSizer
