/*
 * Sorts the space of a folder tree into storage buckets and group folders, and holds the Walker's
 * rules for naming a folder's or a file's bucket. Walker::walk hands the work to the threaded
 * walkTree, while walkOnOneThread feeds a PathWalk's entries through WalkState: each entry first
 * ends the folders the walk has left, a folder then pushes a Frame for its bucket and group and a
 * FolderTally for its counts, and a file is added to its folder's tally, its bucket's total and
 * its group's GroupTally. Ended folders pass their counts to their parent, and finish turns the
 * totals and group tallies into a Partial.
 */
#include "services/StorageWalker.h"

#include "platform/PathText.h"
#include "platform/PathWalk.h"
#include "services/StorageTreeWalk.h"
#include "services/StorageWalkRules.h"

#include <algorithm>
#include <unordered_set>

#include <sys/stat.h>

namespace tarvik::services::StorageAnalyzer {

namespace {

using namespace rules;

using Names = std::unordered_set<std::string_view>;

// Matched on the exact name, in any folder, by forcedBucket.
const Names& devFolderNames() {
    static const Names names = {"node_modules", ".next", ".build",      "Pods",  ".gradle",
                                ".dart_tool",   ".venv", "DerivedData", ".turbo"};
    return names;
}

// Developer folders only when they sit directly in the home folder.
const Names& devHomeFolders() {
    static const Names names = {
        ".gradle",     ".android", ".npm",     ".cache",     ".cargo",     ".rustup",   ".m2",
        ".bun",        ".nvm",     ".pyenv",   ".docker",    ".ollama",    ".lmstudio", ".yarn",
        ".pnpm-store", ".deno",    ".swiftpm", ".cocoapods", ".pub-cache", ".conda",    ".rbenv",
        ".gem",        ".volta",   ".colima",  ".orbstack",  ".lima"};
    return names;
}

// Buckets for folders directly in the home Library; forcedBucket gives no bucket to any other
// folder there.
const std::unordered_map<std::string_view, StorageBucket>& libraryFolders() {
    static const std::unordered_map<std::string_view, StorageBucket> folders = {
        {"Developer", StorageBucket::developer},
        {"Android", StorageBucket::developer},
        {"Mail", StorageBucket::mail},
        {"Messages", StorageBucket::mail},
        {"Caches", StorageBucket::appData},
        {"Application Support", StorageBucket::appData},
        {"Containers", StorageBucket::appData},
        {"Group Containers", StorageBucket::appData},
        {"Logs", StorageBucket::appData},
        {"Preferences", StorageBucket::appData},
        {"Saved Application State", StorageBucket::appData},
        {"WebKit", StorageBucket::appData},
        {"HTTPStorages", StorageBucket::appData},
        {"Cookies", StorageBucket::appData},
    };
    return folders;
}

// Extension (lower case) to bucket; where two tables hold one extension the earlier one wins.
const std::unordered_map<std::string_view, StorageBucket>& extensions() {
    // Built once, on the first call; a function-local static is initialised once even when threads
    // race to it.
    static const std::unordered_map<std::string_view, StorageBucket> table = [] {
        std::unordered_map<std::string_view, StorageBucket> built;
        const auto add = [&](StorageBucket bucket, std::initializer_list<std::string_view> list) {
            for (const std::string_view extension : list) {
                built.emplace(extension, bucket);
            }
        };
        add(StorageBucket::photos,
            {"jpg", "jpeg", "png", "heic", "heif", "gif", "tif", "tiff", "bmp", "webp", "raw",
             "dng", "cr2",  "cr3", "nef",  "arw",  "orf", "rw2", "psd",  "svg", "avif"});
        add(StorageBucket::videos, {"mov", "mp4", "m4v", "avi", "mkv", "webm", "wmv", "flv", "mpg",
                                    "mpeg", "3gp", "mts", "m2ts", "prores"});
        add(StorageBucket::music, {"mp3", "m4a", "aac", "wav", "aiff", "aif", "flac", "ogg", "opus",
                                   "alac", "caf", "m4b", "wma"});
        add(StorageBucket::documents,
            {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "pages", "numbers", "key", "txt",
             "rtf", "md",  "csv",  "odt", "ods",  "odp", "epub", "mobi",  "djvu",    "fb2"});
        add(StorageBucket::archives,
            {"zip", "dmg", "pkg", "mpkg", "iso", "xip", "rar", "7z", "tar", "gz", "tgz", "bz2",
             "xz", "zst", "sparseimage", "sparsebundle", "img"});
        return built;
    }();
    return table;
}

bool endsWithAny(std::string_view text, std::initializer_list<std::string_view> suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](std::string_view suffix) { return text.ends_with(suffix); });
}

// Counts of one open folder, pushed by folderDown and popped by endFolder; level lets foldersEnded
// tell which tallies the walk has left.
struct FolderTally {
    std::string path;
    std::optional<StorageBucket> kind;
    bool listable = true;
    bool insidePackage = false;
    int level = 0;
    FolderCounts counts;
};

// One group folder's usage in one bucket while the walk runs.
struct GroupTally {
    // Collects the group's bytes, file count and listed files; path is filled in only by finish.
    StorageReport::FolderUsage usage;
    std::optional<std::int64_t> floor; // files of this size or less are no longer listed
    // Each credited subfolder's bytes and file count; finish keeps only those reaching kLargeFile.
    std::unordered_map<std::string, StorageReport::SubfolderUsage> subfolders;
};

// One folder open in the walk: its bucket, group and path, and the group tallies its files
// reached last (a cache; the tallies live in WalkState::m_groups).
struct Frame {
    std::optional<StorageBucket> bucket;
    std::string group;
    std::string path;
    // Pointers into m_groups stay valid because an unordered_map never moves its elements on
    // insert or rehash.
    std::array<GroupTally*, kStorageBucketCount> groups{};
};

// m_frames holds one Frame per open folder, its index equal to the folder's level, so after
// cutTo(level) the top frame is the parent of an entry at level.
class WalkState {
public:
    WalkState(const Walker& walker, const std::string& home, const std::string& root,
              std::optional<StorageBucket> forced)
        : m_walker(walker), m_home(home), m_root(root), m_forced(forced),
          m_rootInLibrary(isInside(root, home + "/Library")) {}

    void folderDown(const platform::WalkEntry& entry);
    // Every open folder at level or deeper has ended: the walk has moved on to an entry at level,
    // or that folder could not be read. The walker shows no folder again after its entries.
    void foldersEnded(int level);
    void file(const platform::WalkEntry& entry);
    Partial finish();

private:
    void cutTo(int level) {
        if (m_frames.size() > static_cast<std::size_t>(level)) {
            m_frames.resize(static_cast<std::size_t>(level));
        }
    }
    void endFolder();
    GroupTally& groupTally(StorageBucket bucket, const std::string& group);
    void list(GroupTally& tally, const platform::WalkEntry& entry, std::int64_t allocated);

    const Walker& m_walker;
    const std::string& m_home;
    const std::string& m_root;
    std::optional<StorageBucket> m_forced;
    bool m_rootInLibrary = false;

    std::vector<Frame> m_frames;
    std::vector<FolderTally> m_tallies;
    // Device and inode of every file with several links met so far.
    std::unordered_set<FileKey, FileKeyHash> m_seenLinks;
    std::array<std::unordered_map<std::string, GroupTally>, kStorageBucketCount> m_groups;
    // Unset for a bucket no file reached; a bucket whose files all take zero blocks still gets a
    // total of 0.
    std::array<std::optional<std::int64_t>, kStorageBucketCount> m_totals;
    Partial m_partial;
};

void WalkState::folderDown(const platform::WalkEntry& entry) {
    const int level = entry.level;
    // Drops the frames of folders the walk has left, so the top frame is this folder's parent.
    cutTo(level);
    std::string path(entry.path);
    // The walker names the root by the path it was given.
    const std::string name = level == 0 ? platform::lastComponent(path) : std::string(entry.name);
    std::optional<Enclosing> enclosing;
    // The parent's package state comes from the top tally, which after foldersEnded in the walk
    // loop is the parent's.
    if (!m_frames.empty()) {
        enclosing.emplace(m_frames.back().bucket, m_frames.back().group,
                          !m_tallies.empty() && m_tallies.back().insidePackage);
    }
    FolderTraits traits =
        folderTraits(m_walker, enclosing ? &*enclosing : nullptr, path, name, m_forced);
    // folderTraits always sets ownGroup for the root, so the top frame is read only for a folder
    // that has a parent.
    std::string group = traits.ownGroup ? std::move(*traits.ownGroup) : m_frames.back().group;
    m_tallies.push_back({.path = path,
                         .kind = traits.bucket,
                         .listable = traits.listable,
                         .insidePackage = traits.insidePackage,
                         .level = level,
                         .counts = {}});
    m_frames.push_back({traits.bucket, std::move(group), std::move(path), {}});
}

void WalkState::foldersEnded(int level) {
    // Deepest first, so each folder's counts reach its parent before the parent is itself judged.
    while (!m_tallies.empty() && m_tallies.back().level >= level) {
        endFolder();
    }
}

void WalkState::endFolder() {
    FolderTally ended = std::move(m_tallies.back());
    m_tallies.pop_back();
    FolderCounts& counts = ended.counts;
    // Judged on unlisted counts: a listable folder with 1200 small files totalling 150 MB and 100
    // MB in large files qualifies, since 1200 >= 1000, 150 MB >= 100 MB and 2 x 150 >= 250.
    if (counts.isLargeFolder(ended.listable)) {
        m_partial.largeFolders.push_back(
            {ended.path, counts.bytes, counts.fileCount, counts.smallBytes, ended.kind});
        // Zeroing the unlisted counts keeps the enclosing folders from being reported for the same
        // small files, while bytes, fileCount and smallBytes still flow up.
        counts.markListed();
    }
    if (!m_tallies.empty()) {
        m_tallies.back().counts.add(counts);
    }
}

GroupTally& WalkState::groupTally(StorageBucket bucket, const std::string& group) {
    const auto index = static_cast<std::size_t>(bucket);
    // All files under one frame share its group, so the cache is keyed by bucket alone; a fresh
    // frame starts with every pointer null.
    if (!m_frames.empty()) {
        GroupTally*& cached = m_frames.back().groups[index];
        if (cached == nullptr) {
            cached = &m_groups[index][group];
        }
        return *cached;
    }
    // There is no frame only when the root is itself a file.
    return m_groups[index][group];
}

void WalkState::file(const platform::WalkEntry& entry) {
    // Ends the frames of folders the walk has left, so the top frame is the file's folder.
    cutTo(entry.level);
    const struct stat& status = *entry.status;
    const bool linked = status.st_nlink >= 2;
    const FileKey key{static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
    // Only the first sighting of a hard-linked file in walk order is counted; later ones return
    // before touching any count.
    if (linked && !m_seenLinks.insert(key).second) {
        return;
    }
    // Counts allocated space: st_blocks is in 512-byte units, so 8 blocks give 4096 bytes whatever
    // the file's length.
    const std::int64_t allocated = static_cast<std::int64_t>(status.st_blocks) * kBlockSize;
    // There is no tally only when the root is a file.
    if (!m_tallies.empty()) {
        m_tallies.back().counts.addFile(allocated);
    }

    const StorageBucket bucket =
        fileBucket(m_frames.empty() ? std::nullopt : m_frames.back().bucket, m_forced, entry.name,
                   m_rootInLibrary);
    const std::string& group = m_frames.empty() ? m_root : m_frames.back().group;

    std::optional<std::int64_t>& total = m_totals[static_cast<std::size_t>(bucket)];
    total = total.value_or(0) + allocated;

    GroupTally& tally = groupTally(bucket, group);
    tally.usage.bytes += allocated;
    ++tally.usage.fileCount;
    // Credits each open folder strictly inside the group, deepest first: with group G, a file in
    // G/a/b adds to G/a/b and G/a and stops at G.
    if (isSubfolderKind(bucket)) {
        for (auto frame = m_frames.rbegin(); frame != m_frames.rend(); ++frame) {
            if (!isInside(frame->path, group)) {
                break;
            }
            StorageReport::SubfolderUsage& usage = tally.subfolders[frame->path];
            usage.bytes += allocated;
            ++usage.fileCount;
        }
    }
    if (allocated >= kLargeFile) {
        list(tally, entry, allocated);
    }
    if (linked) {
        // Records the bucket and size a linked file was counted under, keyed by device and inode.
        m_partial.links[key] = {bucket, allocated};
    }
}

// Compares size alone; stable_sort keeps equal sizes in the order they were listed, which is walk
// order.
bool largerFirst(const StorageReport::FileUsage& a, const StorageReport::FileUsage& b) {
    return a.bytes > b.bytes;
}

// A group keeps its largest files only: once a list reaches 61 it is cut to the 30 largest,
// and from then on a file no larger than the 30th is not listed at all.
void WalkState::list(GroupTally& tally, const platform::WalkEntry& entry, std::int64_t allocated) {
    if (tally.floor && allocated <= *tally.floor) {
        return;
    }
    std::vector<StorageReport::FileUsage>& files = tally.usage.files;
    // Tested before the append, so the sort sees all 61 entries, the new file among them.
    const bool cut = files.size() >= kListCut;
    files.push_back({std::string(entry.path), allocated});
    if (cut) {
        std::stable_sort(files.begin(), files.end(), largerFirst);
        files.resize(kListedFiles);
        tally.floor = files.back().bytes;
    }
}

// A list may still hold up to 60 uncut entries, so each is sorted and trimmed here.
Partial WalkState::finish() {
    for (std::size_t index = 0; index < kStorageBucketCount; ++index) {
        const auto bucket = static_cast<StorageBucket>(index);
        if (m_totals[index]) {
            m_partial.totals[bucket] = *m_totals[index];
        }
        if (m_groups[index].empty()) {
            continue;
        }
        auto& usages = m_partial.folders[bucket];
        for (auto& [group, tally] : m_groups[index]) {
            StorageReport::FolderUsage& usage = tally.usage;
            usage.path = group;
            for (auto& [path, subfolder] : tally.subfolders) {
                if (subfolder.bytes >= kLargeFile) {
                    usage.subfolders.emplace(path, subfolder);
                }
            }
            std::stable_sort(usage.files.begin(), usage.files.end(), largerFirst);
            if (usage.files.size() > kListedFiles) {
                usage.files.resize(kListedFiles);
            }
            usages.emplace(group, std::move(usage));
        }
    }
    // Moved out, so the caller gets the large folders and links gathered during the walk without a
    // copy.
    return std::move(m_partial);
}

} // namespace

// The Library path is derived once from home, for forcedBucket and bucketOfPlace to compare
// against.
Walker::Walker(std::string home, model::ScanProgress& progress, std::size_t threads)
    : m_home(std::move(home)), m_library(m_home + "/Library"), m_progress(progress),
      m_threads(threads) {}

Partial Walker::walk(const std::string& path, std::optional<StorageBucket> forced,
                     std::stop_token stop) const {
    return walkTree(*this, m_progress, m_threads, path, forced, std::move(stop));
}

Partial Walker::walkOnOneThread(const std::string& path, std::optional<StorageBucket> forced,
                                std::stop_token stop) const {
    platform::PathWalk walk(path, stop);
    // An empty path or a root that cannot be opened yields an empty Partial, with no progress
    // reported.
    if (path.empty() || !walk.isOpen()) {
        return {};
    }
    WalkState state(*this, m_home, path, forced);
    std::int64_t counted = 0;
    bool stopped = false;
    while (const platform::WalkEntry* entry = walk.next()) {
        // Progress is added a batch at a time and the stop is looked at only then; an entry that
        // completes a batch is not handled when the walk stops there.
        if (++counted % model::ScanProgress::kBatch == 0) {
            m_progress.addEntries(model::ScanProgress::kBatch);
            if (stop.stop_requested()) {
                stopped = true;
                break;
            }
        }
        using Kind = platform::WalkEntry::Kind;
        // Every kind first ends the open folders at the entry's level or deeper, since the walk is
        // past their entries once it shows a sibling or something shallower.
        switch (entry->kind) {
        case Kind::folder:
            // Folders at this level or deeper are done: the walk is past their entries.
            state.foldersEnded(entry->level);
            state.folderDown(*entry);
            break;
        case Kind::unreadableFolder:
            // An unreadable folder follows its own folder entry, with nothing inside counted.
            state.foldersEnded(entry->level);
            break;
        case Kind::regularFile:
            state.foldersEnded(entry->level);
            state.file(*entry);
            break;
        default:
            state.foldersEnded(entry->level);
            break;
        }
    }
    // After a stop the folders still open are never ended, so none of them is judged as large or
    // adds its counts to its parent.
    if (!stopped) {
        state.foldersEnded(0);
    }
    // The loop reported every full batch; with counted = 2 x kBatch + 7, this adds the last 7.
    if (const std::int64_t remainder = counted % model::ScanProgress::kBatch; remainder > 0) {
        m_progress.addEntries(remainder);
    }
    Partial partial = state.finish();
    partial.foldersLeftOut = walk.foldersLeftOut();
    return partial;
}

// Inside home, the group is home plus at most the first three non-empty components below it:
// H/Library/Caches/x/y gives H/Library/Caches, and H//a/b gives H/a/b. A path outside home, or
// home itself, is its own group.
std::string Walker::groupFolder(const std::string& path) const {
    if (!isInside(path, m_home)) {
        return path;
    }
    std::string group = m_home;
    std::string_view rest = std::string_view(path).substr(m_home.size() + 1);
    int pieces = 0;
    while (!rest.empty() && pieces < 3) {
        const std::size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (piece.empty()) {
            continue;
        }
        group += '/';
        group += piece;
        ++pieces;
    }
    return group;
}

// Checks run in order, so a name's suffix wins over its place; suffixes are matched on the
// lower-cased name, the developer names on the exact name.
std::optional<StorageBucket> Walker::forcedBucket(std::string_view path, std::string_view name,
                                                  std::string_view parent) const {
    const std::string lower = lowered(name);
    if (lower.ends_with(".app")) {
        return StorageBucket::apps;
    }
    if (endsWithAny(lower, {".photoslibrary", ".photolibrary"})) {
        return StorageBucket::photos;
    }
    if (endsWithAny(lower, {".musiclibrary", ".tvlibrary"})) {
        return StorageBucket::music;
    }
    if (endsWithAny(lower, {".imovielibrary", ".fcpbundle"})) {
        return StorageBucket::videos;
    }
    if (lower.ends_with(".sparsebundle")) {
        return StorageBucket::archives;
    }
    if (devFolderNames().contains(name)) {
        return StorageBucket::developer;
    }
    if (parent == m_home) {
        if (name == ".Trash") {
            return StorageBucket::trash;
        }
        if (devHomeFolders().contains(name)) {
            return StorageBucket::developer;
        }
    } else if (parent == m_library) {
        const auto& table = libraryFolders();
        if (const auto found = table.find(name); found != table.end()) {
            return found->second;
        }
        return std::nullopt;
    }
    return bucketOfPlace(path);
}

std::optional<StorageBucket> Walker::bucketOfPlace(std::string_view path) const {
    // A path that only begins like Library, such as a sibling LibraryX, passes this test but
    // matches none of the paths below, which all start with a slash.
    if (path.size() <= m_library.size() || !path.starts_with(m_library)) {
        return std::nullopt;
    }
    const std::string_view rest = path.substr(m_library.size());
    if (rest == "/Application Support/MobileSync") {
        return StorageBucket::deviceBackups;
    }
    if (rest == "/Containers/com.docker.docker") {
        return StorageBucket::developer;
    }
    if (rest == "/Containers/com.apple.mail") {
        return StorageBucket::mail;
    }
    return std::nullopt;
}

StorageBucket Walker::bucketForFileNamed(std::string_view name) {
    // The extension is what follows the last dot: no dot or a trailing dot gives other, and a
    // hidden file named .png counts as photos.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= name.size()) {
        return StorageBucket::other;
    }
    const std::string_view extension = name.substr(dot + 1);
    constexpr std::size_t kLongest = 16; // no table entry is longer
    // Longer extensions cannot match, and the bound lets the lower-cased copy live in a fixed
    // array without allocating.
    if (extension.size() > kLongest) {
        return StorageBucket::other;
    }
    std::array<char, kLongest> lower{};
    for (std::size_t index = 0; index < extension.size(); ++index) {
        const char c = extension[index];
        // Lower-cased in ASCII, so IMG.JPG finds jpg.
        lower[index] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const auto& table = extensions();
    const auto found = table.find(std::string_view(lower.data(), extension.size()));
    return found == table.end() ? StorageBucket::other : found->second;
}

} // namespace tarvik::services::StorageAnalyzer
