#include "services/StorageTreeWalk.h"

#include "platform/ParallelWalk.h"
#include "platform/PathText.h"
#include "services/StorageWalkRules.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace tarvik::services::StorageAnalyzer {

namespace {

using namespace rules;
using platform::ParallelWalk;

// A folder of the walk, made on the thread that shows and lists it. Its place and traits are
// fixed before its subfolders are queued, so other threads read them freely; its counts are
// written by its own thread only, and added up after the walk.
struct Folder {
    Folder* parent = nullptr; // null for the root
    std::size_t position = 0; // in the parent's listing
    int level = 0;
    std::string path;
    std::optional<StorageBucket> bucket;
    std::string ownGroup;
    const std::string* group = nullptr; // ownGroup or an enclosing folder's
    bool listable = true;
    bool insidePackage = false;
    FolderCounts counts;
};

// Where an entry stands: the entry at position in folder's listing, or the root (no folder).
struct Place {
    const Folder* folder = nullptr;
    std::size_t position = 0;

    int level() const { return folder == nullptr ? 0 : folder->level + 1; }
    Place up() const { return {folder->parent, folder->position}; }
};

enum class Order { before, after, ancestor, descendant };

// How a stands to b in a walk on one thread, which shows a folder's entries in listing order
// and a folder before everything inside it. a and b are different entries.
Order compare(Place a, Place b) {
    int aLevel = a.level();
    int bLevel = b.level();
    const bool isALifted = aLevel > bLevel;
    for (; aLevel > bLevel; --aLevel) {
        a = a.up();
    }
    for (; bLevel > aLevel; --bLevel) {
        b = b.up();
    }
    while (a.folder != b.folder) {
        a = a.up();
        b = b.up();
    }
    if (a.position != b.position) {
        return a.position < b.position ? Order::before : Order::after;
    }
    return isALifted ? Order::descendant : Order::ancestor;
}

bool isShownFirst(Place a, Place b) {
    const Order order = compare(a, b);
    return order == Order::before || order == Order::ancestor;
}

// A folder is finished after everything inside it.
bool isFinishedFirst(const Folder& a, const Folder& b) {
    const Order order = compare(Place{&a, 0}.up(), Place{&b, 0}.up());
    return order == Order::before || order == Order::descendant;
}

struct ListedFile {
    std::string path;
    std::int64_t bytes = 0;
    Place place;
};

// Larger first; equal sizes in the order the walk on one thread meets them.
bool isListedFirst(const ListedFile& a, const ListedFile& b) {
    return a.bytes != b.bytes ? a.bytes > b.bytes : isShownFirst(a.place, b.place);
}

void sortListed(std::vector<ListedFile>& files) {
    std::sort(files.begin(), files.end(), isListedFirst);
}

struct GroupTally {
    std::int64_t bytes = 0;
    std::int64_t fileCount = 0;
    std::unordered_map<std::string, StorageReport::SubfolderUsage> subfolders;
    std::vector<ListedFile> files;
    std::optional<std::int64_t> floor; // files smaller than this are no longer listed

    // Keeps the largest files only. A file as large as the floor may still rank before the
    // 30th, which this thread need not have met first.
    void offer(ListedFile file) {
        if (floor && file.bytes < *floor) {
            return;
        }
        const bool isCut = files.size() >= kListCut;
        files.push_back(std::move(file));
        if (isCut) {
            sortListed(files);
            files.resize(kListedFiles);
            floor = files.back().bytes;
        }
    }

    void add(GroupTally&& other) {
        bytes += other.bytes;
        fileCount += other.fileCount;
        for (auto& [path, usage] : other.subfolders) {
            StorageReport::SubfolderUsage& into = subfolders[path];
            into.bytes += usage.bytes;
            into.fileCount += usage.fileCount;
        }
        files.insert(files.end(), std::make_move_iterator(other.files.begin()),
                     std::make_move_iterator(other.files.end()));
        floor.reset();
    }
};

// What a set of files adds up to: per bucket, the total and the group tallies.
struct Tables {
    std::array<std::optional<std::int64_t>, kStorageBucketCount> totals;
    std::array<std::unordered_map<std::string, GroupTally>, kStorageBucketCount> groups;

    void add(Tables&& other) {
        for (std::size_t index = 0; index < kStorageBucketCount; ++index) {
            if (other.totals[index]) {
                totals[index] = totals[index].value_or(0) + *other.totals[index];
            }
            for (auto& [group, tally] : other.groups[index]) {
                groups[index][group].add(std::move(tally));
            }
        }
    }
};

// One counted file, as the walk on one thread counts it.
struct CountedFile {
    Folder* folder = nullptr; // null when the root is the file
    StorageBucket bucket = StorageBucket::other;
    const std::string* group = nullptr;
    std::int64_t allocated = 0;
    Place place;
};

// folder's path, "/" and name; or name when there is no folder (the root's name is its path).
std::string joined(std::string_view folder, std::string_view name) {
    return folder.empty() ? std::string(name) : platform::childPath(folder, name);
}

GroupTally& tallyOf(Tables& tables, StorageBucket bucket, const std::string& group) {
    return tables.groups[static_cast<std::size_t>(bucket)][group];
}

// folderPath and name give the file's path (as joined() does) when it is listed.
void count(Tables& tables, GroupTally& tally, const CountedFile& file, std::string_view folderPath,
           std::string_view name) {
    if (file.folder != nullptr) {
        file.folder->counts.addFile(file.allocated);
    }
    std::optional<std::int64_t>& total = tables.totals[static_cast<std::size_t>(file.bucket)];
    total = total.value_or(0) + file.allocated;
    tally.bytes += file.allocated;
    ++tally.fileCount;
    if (isSubfolderKind(file.bucket)) {
        for (const Folder* folder = file.folder;
             folder != nullptr && isInside(folder->path, *file.group); folder = folder->parent) {
            StorageReport::SubfolderUsage& usage = tally.subfolders[folder->path];
            usage.bytes += file.allocated;
            ++usage.fileCount;
        }
    }
    if (file.allocated >= kLargeFile) {
        tally.offer({joined(folderPath, name), file.allocated, file.place});
    }
}

// A sighting of a file with several links: which one counts is decided after the walk.
struct LinkSighting {
    FileKey key;
    CountedFile file;
    std::string path;
};

// The folders of the walk by path, for a folder whose parent another thread listed.
class FolderIndex {
public:
    void add(Folder& folder) {
        Shard& shard = shardOf(folder.path);
        std::lock_guard lock(shard.mutex);
        shard.folders.emplace(folder.path, &folder);
    }

    Folder* find(std::string_view path) {
        Shard& shard = shardOf(path);
        std::lock_guard lock(shard.mutex);
        const auto found = shard.folders.find(path);
        return found == shard.folders.end() ? nullptr : found->second;
    }

private:
    static constexpr std::size_t kShards = 32;
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string_view, Folder*> folders;
    };
    Shard& shardOf(std::string_view path) {
        return m_shards[std::hash<std::string_view>()(path) % kShards];
    }
    std::array<Shard, kShards> m_shards;
};

// What one thread of the walk has seen.
struct alignas(64) Share {
    std::deque<Folder> folders;
    Folder* current = nullptr; // the folder this thread lists
    std::array<GroupTally*, kStorageBucketCount> currentGroups{};
    Tables tables;
    std::vector<LinkSighting> links;
    std::int64_t unreported = 0; // entries not yet added to the progress
};

class TreeWalk {
public:
    TreeWalk(const Walker& walker, const std::string& root, std::optional<StorageBucket> forced,
             std::size_t threads)
        : m_walker(walker), m_root(root), m_forced(forced),
          m_isRootInLibrary(isInside(root, walker.home() + "/Library")), m_shares(threads) {}

    void look(std::size_t thread, const ParallelWalk::Entry& entry) {
        Share& share = m_shares[thread];
        switch (entry.kind) {
        case ParallelWalk::Kind::folder:
            folderShown(share, entry);
            break;
        case ParallelWalk::Kind::regularFile:
            fileShown(share, entry);
            break;
        case ParallelWalk::Kind::unreadableFolder:
            // The walk on one thread meets such a folder twice: once to enter, once refused.
            ++share.unreported;
            break;
        default:
            break;
        }
    }

    Share& share(std::size_t thread) { return m_shares[thread]; }

    Partial finish(bool isWhole);

private:
    void folderShown(Share& share, const ParallelWalk::Entry& entry);
    void fileShown(Share& share, const ParallelWalk::Entry& entry);
    Folder* folderAt(Share& share, std::string_view path);
    void countLinks(Tables& tables, Partial& partial);
    void judgeFolders(Partial& partial);

    const Walker& m_walker;
    const std::string& m_root;
    std::optional<StorageBucket> m_forced;
    bool m_isRootInLibrary = false;
    std::vector<Share> m_shares;
    FolderIndex m_index;
};

void TreeWalk::folderShown(Share& share, const ParallelWalk::Entry& entry) {
    Folder* parent = entry.level == 0 ? nullptr : folderAt(share, entry.folder);
    if (entry.level > 0 && parent == nullptr) {
        return; // unreachable: a folder is shown after its parent
    }
    Folder& folder = share.folders.emplace_back();
    folder.parent = parent;
    folder.position = entry.position;
    folder.level = entry.level;
    std::string name;
    if (parent == nullptr) {
        folder.path = m_root;
        name = platform::lastComponent(m_root);
    } else {
        folder.path = joined(entry.folder, entry.name);
        name = entry.name;
    }
    std::optional<Enclosing> enclosing;
    if (parent != nullptr) {
        enclosing.emplace(parent->bucket, *parent->group, parent->insidePackage);
    }
    FolderTraits traits =
        folderTraits(m_walker, enclosing ? &*enclosing : nullptr, folder.path, name, m_forced);
    folder.bucket = traits.bucket;
    if (traits.ownGroup) {
        folder.ownGroup = std::move(*traits.ownGroup);
        folder.group = &folder.ownGroup;
    } else {
        folder.group = parent->group;
    }
    folder.listable = traits.listable;
    folder.insidePackage = traits.insidePackage;
    m_index.add(folder);
    // The walk lists a folder on the thread that showed it, right after showing it.
    share.current = &folder;
    share.currentGroups.fill(nullptr);
}

Folder* TreeWalk::folderAt(Share& share, std::string_view path) {
    // Mostly the folder this thread lists, or one of its ancestors.
    for (Folder* folder = share.current; folder != nullptr && folder->path.size() >= path.size();
         folder = folder->parent) {
        if (folder->path == path) {
            return folder;
        }
    }
    return m_index.find(path);
}

void TreeWalk::fileShown(Share& share, const ParallelWalk::Entry& entry) {
    Folder* folder = entry.level == 0 ? nullptr : folderAt(share, entry.folder);
    if (entry.level > 0 && folder == nullptr) {
        return; // unreachable: a file is shown while its folder is listed
    }
    const struct stat& status = *entry.status;
    const StorageBucket bucket = fileBucket(folder != nullptr ? folder->bucket : std::nullopt,
                                            m_forced, entry.name, m_isRootInLibrary);
    const CountedFile file{folder, bucket, folder != nullptr ? folder->group : &m_root,
                           static_cast<std::int64_t>(status.st_blocks) * kBlockSize,
                           Place{folder, entry.position}};
    if (status.st_nlink >= 2) {
        const FileKey key{static_cast<std::uint64_t>(status.st_dev),
                          static_cast<std::uint64_t>(status.st_ino)};
        share.links.push_back({key, file, joined(entry.folder, entry.name)});
        return;
    }
    GroupTally* tally = nullptr;
    if (folder != nullptr && folder == share.current) {
        GroupTally*& cached = share.currentGroups[static_cast<std::size_t>(bucket)];
        if (cached == nullptr) {
            cached = &tallyOf(share.tables, bucket, *file.group);
        }
        tally = cached;
    } else {
        tally = &tallyOf(share.tables, bucket, *file.group);
    }
    count(share.tables, *tally, file, entry.folder, entry.name);
}

// Each file with several links counts once, where the walk on one thread meets it first.
void TreeWalk::countLinks(Tables& tables, Partial& partial) {
    std::unordered_map<FileKey, LinkSighting*, FileKeyHash> first;
    for (Share& share : m_shares) {
        for (LinkSighting& sighting : share.links) {
            auto [found, isNew] = first.try_emplace(sighting.key, &sighting);
            if (!isNew && isShownFirst(sighting.file.place, found->second->file.place)) {
                found->second = &sighting;
            }
        }
    }
    for (const auto& [key, sighting] : first) {
        const CountedFile& file = sighting->file;
        count(tables, tallyOf(tables, file.bucket, *file.group), file, {}, sighting->path);
        partial.links[key] = {file.bucket, file.allocated};
    }
}

// Adds every folder's counts to its parent's, deepest first, and lists the large folders in the
// order the walk on one thread finishes them.
void TreeWalk::judgeFolders(Partial& partial) {
    std::vector<Folder*> folders;
    for (Share& share : m_shares) {
        for (Folder& folder : share.folders) {
            folders.push_back(&folder);
        }
    }
    std::sort(folders.begin(), folders.end(),
              [](const Folder* a, const Folder* b) { return a->level > b->level; });
    std::vector<const Folder*> large;
    std::vector<FolderCounts> reported;
    for (Folder* folder : folders) {
        if (folder->counts.isLargeFolder(folder->listable)) {
            large.push_back(folder);
            reported.push_back(folder->counts);
            folder->counts.markListed();
        }
        if (folder->parent != nullptr) {
            folder->parent->counts.add(folder->counts);
        }
    }
    std::vector<std::size_t> order(large.size());
    for (std::size_t index = 0; index < order.size(); ++index) {
        order[index] = index;
    }
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return isFinishedFirst(*large[a], *large[b]); });
    for (const std::size_t index : order) {
        const FolderCounts& counts = reported[index];
        partial.largeFolders.push_back({large[index]->path, counts.bytes, counts.fileCount,
                                        counts.smallBytes, large[index]->bucket});
    }
}

Partial TreeWalk::finish(bool isWhole) {
    Partial partial;
    Tables tables;
    for (Share& share : m_shares) {
        tables.add(std::move(share.tables));
    }
    countLinks(tables, partial);
    if (isWhole) {
        judgeFolders(partial);
    }
    for (std::size_t index = 0; index < kStorageBucketCount; ++index) {
        const auto bucket = static_cast<StorageBucket>(index);
        if (tables.totals[index]) {
            partial.totals[bucket] = *tables.totals[index];
        }
        if (tables.groups[index].empty()) {
            continue;
        }
        auto& usages = partial.folders[bucket];
        for (auto& [group, tally] : tables.groups[index]) {
            StorageReport::FolderUsage usage{.path = group,
                                             .bytes = tally.bytes,
                                             .files = {},
                                             .fileCount = tally.fileCount,
                                             .subfolders = {}};
            for (auto& [path, subfolder] : tally.subfolders) {
                if (subfolder.bytes >= kLargeFile) {
                    usage.subfolders.emplace(path, subfolder);
                }
            }
            sortListed(tally.files);
            const std::size_t kept = std::min(tally.files.size(), kListedFiles);
            usage.files.reserve(kept);
            for (std::size_t file = 0; file < kept; ++file) {
                usage.files.push_back({std::move(tally.files[file].path), tally.files[file].bytes});
            }
            usages.emplace(group, std::move(usage));
        }
    }
    return partial;
}

} // namespace

Partial walkTree(const Walker& walker, model::ScanProgress& progress, std::size_t threads,
                 const std::string& path, std::optional<StorageBucket> forced,
                 std::stop_token stop) {
    if (path.empty()) {
        return {};
    }
    // The stop also ends the walk's waits for descriptors.
    ParallelWalk walk(path, threads == 0 ? ParallelWalk::defaultThreads() : threads,
                      ParallelWalk::kHelpAfter, stop);
    TreeWalk tree(walker, path, forced, walk.threads());
    std::atomic<std::int64_t> counted{0};
    const bool isWhole = walk.run(
        [&](std::size_t thread, const ParallelWalk::Entry& entry) {
            tree.look(thread, entry);
            return ParallelWalk::Action::descend;
        },
        [&](std::size_t thread, std::int64_t shown) {
            Share& share = tree.share(thread);
            share.unreported += shown;
            if (share.unreported >= model::ScanProgress::kBatch) {
                progress.addEntries(share.unreported);
                share.unreported = 0;
            }
            // As on one thread: the stop is looked at only once a batch of entries was seen.
            const std::int64_t total = counted.fetch_add(shown, std::memory_order_relaxed) + shown;
            return total >= model::ScanProgress::kBatch && stop.stop_requested();
        });
    for (std::size_t thread = 0; thread < walk.threads(); ++thread) {
        if (const std::int64_t left = tree.share(thread).unreported; left > 0) {
            progress.addEntries(left);
        }
    }
    Partial partial = tree.finish(isWhole);
    partial.foldersLeftOut = walk.foldersLeftOut();
    return partial;
}

} // namespace tarvik::services::StorageAnalyzer
