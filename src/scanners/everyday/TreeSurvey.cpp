#include "scanners/everyday/TreeSurvey.h"

#include "model/TemporaryFolders.h"
#include "platform/DirectoryWalk.h"
#include "platform/Timestamps.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

// Past this many entries a tree counts as changed now, as newestChange has it.
constexpr std::int64_t kEntryLimit = model::TemporaryFolders::kEntryLimit;
constexpr std::int64_t kBlockSize = 512;

struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileKey&, const FileKey&) = default;
};

struct FileKeyHash {
    std::size_t operator()(const FileKey& key) const noexcept {
        return static_cast<std::size_t>(
            (static_cast<std::uint64_t>(key.device) * 0x9e3779b97f4a7c15ULL) ^
            static_cast<std::uint64_t>(key.inode));
    }
};

// What one recorded entry gathers from the entries of its tree while they pass by.
struct Tally {
    std::string path;
    std::int64_t newestFolder = 0;
    std::int64_t newestOther = 0;
    std::int64_t entries = 0;
    std::int64_t allocated = 0;
    bool isWhole = true;
    std::unordered_set<FileKey, FileKeyHash> links;

    void look(const platform::DirectoryWalk::Entry& entry) {
        using Kind = platform::DirectoryWalk::Kind;
        if (++entries > kEntryLimit) {
            isWhole = false;
        }
        switch (entry.kind) {
        case Kind::folder:
        case Kind::otherDeviceFolder:
            newestFolder = std::max<std::int64_t>(newestFolder, entry.status->st_mtim.tv_sec);
            allocated += entry.status->st_blocks * kBlockSize;
            break;
        case Kind::regularFile:
        case Kind::symbolicLink:
        case Kind::otherFile: {
            const struct stat& status = *entry.status;
            newestOther =
                std::max<std::int64_t>({newestOther, status.st_mtim.tv_sec, status.st_ctim.tv_sec});
            if (status.st_nlink < 2 || links.insert({status.st_dev, status.st_ino}).second) {
                allocated += status.st_blocks * kBlockSize;
            }
            break;
        }
        case Kind::unreadableFolder:
        case Kind::noStatus:
            isWhole = false;
            break;
        case Kind::cycleFolder:
        case Kind::otherDeviceFile: // another file, mounted here
            break;
        }
    }

    TreeSurvey::Entry result(TreeSurvey::TimePoint present) const {
        TreeSurvey::Entry entry;
        entry.allocated = allocated;
        if (!isWhole) {
            entry.newest = present;
            return entry;
        }
        const std::int64_t newest = newestOther > 0 ? newestOther : newestFolder;
        if (newest > 0) {
            entry.newest = platform::saturatingDate(newest);
        }
        return entry;
    }
};

} // namespace

TreeSurvey TreeSurvey::walk(const std::string& root, int levels, TimePoint present,
                            model::ScanProgress* progress, const std::stop_token& stop) {
    TreeSurvey survey;
    platform::DirectoryWalk walk(root, stop);
    // The tallies of the recorded entries on the way from root to the entry at hand.
    std::vector<Tally> open;
    std::vector<std::pair<std::string, Entry>> closed;
    const auto close = [&] {
        Tally& tally = open.back();
        closed.emplace_back(std::move(tally.path), tally.result(present));
        open.pop_back();
    };
    std::int64_t counted = 0;
    bool stopped = false;
    while (const platform::DirectoryWalk::Entry* entry = walk.next()) {
        if (++counted % model::ScanProgress::kBatch == 0) {
            if (progress != nullptr) {
                progress->addEntries(model::ScanProgress::kBatch);
            }
            if (stop.stop_requested()) {
                stopped = true;
                break;
            }
        }
        // Entries come in pre-order: one at level n ends every open tally at n or deeper.
        const auto level = static_cast<std::size_t>(entry->level);
        while (open.size() > level) {
            close();
        }
        if (entry->level <= levels && open.size() == level) {
            Tally tally;
            tally.path = level == 0 ? root : open.back().path + "/" + std::string(entry->name);
            open.push_back(std::move(tally));
        }
        for (Tally& tally : open) {
            tally.look(*entry);
        }
    }
    if (progress != nullptr && counted % model::ScanProgress::kBatch > 0) {
        progress->addEntries(counted % model::ScanProgress::kBatch);
    }
    while (!open.empty()) {
        close();
    }
    // A stop that came while the last entries passed still counts: nothing is old after it.
    stopped = stopped || stop.stop_requested();
    // A walk that couldn't start, broke off somewhere, left a folder out or was stopped leaves
    // every tree unseen in part: none of them is known to be old.
    const bool isWhole = walk.isOpen() && walk.brokenListings() == 0 &&
                         walk.foldersLeftOut() == 0 && !stopped && counted > 0;
    for (auto& [path, entry] : closed) {
        if (!isWhole) {
            entry.newest = present;
        }
        survey.m_entries.emplace(std::move(path), entry);
    }
    return survey;
}

const TreeSurvey::Entry* TreeSurvey::find(const std::string& path) const {
    const auto found = m_entries.find(path);
    return found == m_entries.end() ? nullptr : &found->second;
}

void TreeSurvey::merge(TreeSurvey&& other) {
    m_entries.merge(std::move(other.m_entries));
}

} // namespace tarvik::scanners
