#include "scanners/developer/Walk.h"

#include "model/PathDisplay.h"
#include "model/ScanProgress.h"
#include "platform/FolderReader.h"
#include "platform/ParallelWalk.h"
#include "platform/PathWalk.h"
#include "platform/ThreadBudget.h"
#include "platform/Timestamps.h"
#include "platform/UniqueFd.h"
#include "scanners/developer/KnownLocations.h"
#include "scanners/everyday/InstallersScanner.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::scanners {

namespace {

// The names in a folder, all or none, without waiting for a descriptor: the walk holds folders
// open meanwhile, and walks waiting side by side while they hold them would hold each other up
// (a stop given in advance makes the listing give up at once).
std::vector<std::string> namesNow(const std::string& path) {
    static const std::stop_token givenUp = [] {
        std::stop_source source;
        source.request_stop();
        return source.get_token();
    }();
    platform::FolderNames listing =
        platform::readFolderNames(path, platform::FolderReader::FinalLink::follow, givenUp);
    return listing.isWhole ? std::move(listing.names) : std::vector<std::string>{};
}

using model::FileSizer::WalkAction;

constexpr std::int64_t kBlockSize = 512;

constexpr std::array<std::string_view, 15> kBuildFolderNames = {
    "node_modules",  ".next",    ".nuxt",      ".svelte-kit", ".turbo",
    ".parcel-cache", ".angular", ".build",     "build",       ".gradle",
    "target",        "Pods",     ".dart_tool", ".venv",       "venv"};

// Folders directly in the home folder that belong to tools, the system or credentials.
constexpr std::array<std::string_view, 44> kSkippedHomeFolders = {
    "Library",     ".Trash",      ".npm",    ".cache",   ".gradle",    ".cargo",   ".rustup",
    ".m2",         ".bun",        ".nvm",    ".pyenv",   ".rbenv",     ".local",   ".vscode",
    ".cursor",     ".windsurf",   ".docker", ".android", ".cocoapods", ".swiftpm", ".yarn",
    ".pnpm-store", ".deno",       ".volta",  ".fnm",     ".asdf",      ".sdkman",  ".gem",
    ".conda",      ".oh-my-zsh",  ".colima", ".lima",    ".orbstack",  ".expo",    ".node-gyp",
    ".dartServer", ".pub-cache",  ".gk",     ".kube",    ".ssh",       ".gnupg",   ".aws",
    ".config",     "Applications"};

// Folders that are documents or bundles to the user: never looked into.
constexpr std::array<std::string_view, 20> kPackageExtensions = {
    "app",       "photoslibrary", "musiclibrary", "tvlibrary", "imovielibrary",
    "fcpbundle", "logicx",        "band",         "framework", "bundle",
    "plugin",    "kext",          "xcarchive",    "pvm",       "vmwarevm",
    "utm",       "sparsebundle",  "photolibrary", "aplibrary", "migratedphotolibrary"};

constexpr std::array<std::string_view, 3> kXcodeBuildOutput = {
    "XCBuildData", "SharedPrecompiledHeaders", "EagerLinkingTBDs"};

constexpr std::array<std::string_view, 10> kBuiltProductSuffixes = {
    ".app",         ".framework", ".xcframework", ".a",      ".dylib",
    ".swiftmodule", ".dSYM",      ".appex",       ".xctest", ".bundle"};

constexpr std::array<std::uint32_t, 8> kMachOMagics = {
    0xfeedface, 0xfeedfacf, 0xcefaedfe, 0xcffaedfe,  // MH_MAGIC, MH_MAGIC_64, MH_CIGAM, _64
    0xcafebabe, 0xcafebabf, 0xbebafeca, 0xbfbafeca}; // FAT_MAGIC, FAT_MAGIC_64, FAT_CIGAM, _64

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view name) {
    return std::find(table.begin(), table.end(), name) != table.end();
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// True when the lower-cased extension equals one of table's entries; no allocation.
template <std::size_t N>
bool extensionIn(const std::array<std::string_view, N>& table, std::string_view extension) {
    char lower[24];
    if (extension.empty() || extension.size() > sizeof lower) {
        return false;
    }
    for (std::size_t index = 0; index < extension.size(); ++index) {
        const char c = extension[index];
        lower[index] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return contains(table, std::string_view(lower, extension.size()));
}

// A folder name's extension: the last of its "."-separated parts, empty parts left out.
bool isPackageName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.find('.') == std::string_view::npos) {
        return false;
    }
    const std::size_t end = name.find_last_not_of('.');
    if (end == std::string_view::npos) {
        return false;
    }
    const std::string_view trimmed = name.substr(0, end + 1);
    const std::size_t dot = trimmed.rfind('.');
    const std::string_view extension =
        dot == std::string_view::npos ? trimmed : trimmed.substr(dot + 1);
    return extensionIn(kPackageExtensions, extension);
}

// A file name's extension: after its last ".", when that is not the first character.
bool isInstallerName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    return extensionIn(InstallersScanner::kExtensions, name.substr(dot + 1));
}

// True when a folder between the root and the file has a name beginning with ".". relative is
// the file's path with the root's characters dropped.
bool passesThroughHiddenFolder(std::string_view relative) {
    const std::size_t lastSlash = relative.rfind('/');
    if (lastSlash == std::string_view::npos) {
        return false;
    }
    const std::string_view folders = relative.substr(0, lastSlash);
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find('/', start);
        if (end == std::string_view::npos) {
            end = folders.size();
        }
        if (end > start && folders[start] == '.') {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The folder that holds path (as the walk names it: no trailing "/").
std::string_view parentOf(std::string_view path, std::size_t nameLength) {
    const std::size_t length = path.size() > nameLength ? path.size() - nameLength - 1 : 0;
    return length == 0 ? std::string_view("/") : path.substr(0, length);
}

bool provesXcodeOutputInBuild(const std::string& parent, const std::string& path) {
    const std::vector<std::string> siblings = namesNow(parent);
    const bool besideProject = std::any_of(siblings.begin(), siblings.end(), [](const auto& name) {
        return endsWith(name, ".xcodeproj");
    });
    if (!besideProject) {
        return false;
    }
    for (const std::string& entry : namesNow(path)) {
        if (Walk::provesXcodeOutput(entry, path)) {
            return true;
        }
    }
    return false;
}

// A folder's identity: a folder met again below itself (a bind mount) is not entered.
struct FolderID {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FolderID&, const FolderID&) = default;
};

FolderID idOf(const struct stat& status) {
    return {status.st_dev, status.st_ino};
}

// What a stretch of a walk found, in walk order.
struct Findings {
    std::vector<Artifact> artifacts;
    std::vector<LargeFile> largeFiles;
    std::vector<DuplicateFinder::File> candidates;
    std::vector<std::string> mainRepositories;
};

} // namespace

// The threads of one root's walk: subtrees handed out wait in a queue until a thread is free.
// The calling thread walks too; helpers start with the first subtree handed out.
class Walk::Crew {
public:
    Crew(std::size_t threads, std::int64_t helpAfter)
        : m_threads(threads), m_helpAfter(helpAfter),
          m_idle(static_cast<std::int64_t>(threads) - 1) {}

    ~Crew() {
        for (std::thread& helper : m_helpers) {
            helper.join();
        }
        for (std::size_t helper = 0; helper < m_helpers.size(); ++helper) {
            platform::ThreadBudget::giveHelper();
        }
    }

    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // True when a subtree handed out now would start at once on a thread that has nothing to
    // do. shown: the entries the asking walk has shown, so a small tree is never split.
    bool wantsWork(std::int64_t shown) const {
        return m_idle.load(std::memory_order_relaxed) > 0 &&
               (shown >= m_helpAfter || m_helping.load(std::memory_order_relaxed));
    }

    void handOut(Subtree* subtree) {
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(subtree);
            ++m_unfinished;
            m_idle.fetch_sub(1, std::memory_order_relaxed);
            if (!m_helping.load(std::memory_order_relaxed)) {
                m_helping.store(true, std::memory_order_relaxed);
                // Helpers come from the budget all walks of the process share; those that can't
                // be had or started leave their share to the threads that run, the calling
                // thread at least.
                for (std::size_t index = 1; index < m_threads; ++index) {
                    std::thread helper;
                    if (!platform::ThreadBudget::takeHelper()) {
                        break;
                    }
                    if (!platform::ThreadBudget::tryStart(helper, [this] { work(); })) {
                        platform::ThreadBudget::giveHelper();
                        break;
                    }
                    m_helpers.push_back(std::move(helper));
                }
                m_idle.fetch_sub(static_cast<std::int64_t>(m_threads - 1 - m_helpers.size()),
                                 std::memory_order_relaxed);
            }
        }
        m_changed.notify_one();
    }

    // Walks top on the calling thread, then helps until every subtree handed out is walked.
    void run(Subtree& top);

private:
    void work();
    // The next subtree to walk, or null once every subtree is walked.
    Subtree* next();
    void finished();

    std::size_t m_threads;
    std::int64_t m_helpAfter;
    std::atomic<std::int64_t> m_idle; // threads minus subtrees running or waiting
    std::atomic<bool> m_helping{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Subtree*> m_queue;
    std::size_t m_unfinished = 1; // the top subtree and those handed out, until walked
    std::vector<std::thread> m_helpers;
};

// The walk of one folder's tree on one thread. A subfolder handed out to the crew ends a part of
// the findings: what its own walk finds belongs right after that part.
class Walk::Subtree {
public:
    struct Part {
        Findings found;
        std::unique_ptr<Subtree> next; // walked after found, before the next part
    };

    // level: the folder's level in the whole walk; repositories: the repository enclosing it;
    // above: the folders above it; shown: the folder as its parent's walk showed it, for a
    // handed-out folder, which that walk also counted and decided to enter.
    Subtree(const Walk& walk, Crew& crew, std::string folder, int level,
            std::vector<std::string> repositories, std::vector<FolderID> above,
            std::size_t rootLength, std::optional<FolderID> shown = std::nullopt)
        : m_walk(walk), m_crew(crew), m_folder(std::move(folder)), m_level(level),
          m_repositories(std::move(repositories)), m_above(std::move(above)),
          m_rootLength(rootLength), m_shown(shown), m_parts(1) {}

    void run() {
        if (m_level > 0 && m_walk.m_stop.stop_requested()) {
            return;
        }
        platform::PathWalk walk(m_folder, m_walk.m_stop);
        // Folders shown that the walk had no descriptor for, whether entered or passed by.
        std::int64_t shownLeftOut = 0;
        while (const platform::WalkEntry* entry = walk.next()) {
            const bool isLeftOut = walk.isLeftOut();
            if (isLeftOut && entry->kind == platform::WalkEntry::Kind::folder) {
                ++shownLeftOut;
            }
            const WalkAction action = visit(*entry, isLeftOut);
            if (action == WalkAction::stop) {
                break;
            }
            if (action == WalkAction::skip) {
                walk.skipLast();
            }
        }
        // A listing that broke off leaves entries unseen, as a folder that can't be read does.
        m_unreadable += walk.brokenListings();
        // The rest of a folder the walk closed to keep descriptors bounded and could not open
        // again: no entry shows it.
        m_leftOut += walk.foldersLeftOut() - shownLeftOut;
        if (const std::int64_t remainder = m_counted % model::ScanProgress::kBatch;
            remainder > 0 && m_walk.m_progress != nullptr) {
            m_walk.m_progress->addEntries(remainder);
        }
        m_chain = {};
        m_above = {};
        m_repositories = {};
    }

    std::vector<Part>& parts() { return m_parts; }
    std::int64_t unreadable() const { return m_unreadable; }
    std::int64_t foldersLeftOut() const { return m_leftOut; }
    std::int64_t handedOut() const { return m_handedOut; }

private:
    // isLeftOut: the entry is a folder that can't be read only for want of descriptors.
    WalkAction visit(const model::FileSizer::WalkEntry& entry, bool isLeftOut);
    WalkAction visitDirectory(const model::FileSizer::WalkEntry& entry, int level);
    void visitFile(const model::FileSizer::WalkEntry& entry);
    void handOut(const model::FileSizer::WalkEntry& entry, int level);
    // Drops the repositories that don't enclose path; true when one does.
    bool insideRepository(std::string_view path);
    bool hasGitEntry(std::string_view folder, bool& isFolder);
    Findings& found() { return m_parts.back().found; }

    const Walk& m_walk;
    Crew& m_crew;
    std::string m_folder;
    int m_level;
    std::vector<std::string> m_repositories; // the repository enclosing the current folder
    std::vector<FolderID> m_above;
    std::size_t m_rootLength; // of the root of the whole walk
    std::optional<FolderID> m_shown;
    std::vector<FolderID> m_chain; // the folders entered, by level below m_folder
    std::vector<Part> m_parts;
    std::int64_t m_unreadable = 0;
    std::int64_t m_leftOut = 0;
    std::int64_t m_handedOut = 0;
    std::int64_t m_counted = 0; // entries shown by this walk
    bool m_atRoot = true;
    std::string m_scratch; // reused for "<folder>/.git", so no entry allocates
};

void Walk::Crew::run(Subtree& top) {
    top.run();
    finished();
    while (Subtree* subtree = next()) {
        subtree->run();
        finished();
    }
}

void Walk::Crew::work() {
    while (Subtree* subtree = next()) {
        subtree->run();
        finished();
    }
}

Walk::Subtree* Walk::Crew::next() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_queue.empty() || m_unfinished == 0; });
    if (m_queue.empty()) {
        return nullptr;
    }
    Subtree* subtree = m_queue.front();
    m_queue.pop_front();
    return subtree;
}

void Walk::Crew::finished() {
    bool done = false;
    {
        const std::lock_guard lock(m_mutex);
        done = --m_unfinished == 0;
        m_idle.fetch_add(1, std::memory_order_relaxed);
    }
    if (done) {
        m_changed.notify_all();
    }
}

WalkAction Walk::Subtree::visit(const model::FileSizer::WalkEntry& entry, bool isLeftOut) {
    using Kind = model::FileSizer::WalkEntry::Kind;
    if (m_atRoot) {
        m_atRoot = false;
        if (entry.kind == Kind::folder && entry.status != nullptr) {
            m_chain.push_back(idOf(*entry.status));
        }
        if (m_shown) {
            // Reached again by its path: only the very folder the parent's walk showed is walked,
            // never what a link swapped in for a folder on the way leads to.
            if (m_chain.empty() || m_chain.front() != *m_shown) {
                ++m_unreadable;
                return WalkAction::stop;
            }
            return WalkAction::descend;
        }
    }
    if (++m_counted % model::ScanProgress::kBatch == 0) {
        if (m_walk.m_progress != nullptr) {
            m_walk.m_progress->addEntries(model::ScanProgress::kBatch);
        }
        if (m_walk.m_stop.stop_requested()) {
            return WalkAction::stop;
        }
    }
    switch (entry.kind) {
    case Kind::folder: {
        if (entry.level == 0) {
            return WalkAction::descend;
        }
        if (entry.isOtherDisk) {
            // Another disk, or a folder mounted here: nothing of it is this tree's to clean, and
            // walked on its own it would be entered.
            return WalkAction::skip;
        }
        const FolderID id = idOf(*entry.status);
        // The walk of a handed-out folder knows only its own folders as the ones above.
        if (std::find(m_above.begin(), m_above.end(), id) != m_above.end()) {
            return WalkAction::skip;
        }
        const int level = m_level + entry.level;
        const WalkAction action = visitDirectory(entry, level);
        if (action != WalkAction::descend) {
            return action;
        }
        // A folder on another disk is not entered: it stays with this walk, which passes it by.
        // One whose path is too long to name can be reached only from its parent, by name.
        if (id.device == m_chain.front().device && entry.path.size() < PATH_MAX &&
            m_crew.wantsWork(m_counted)) {
            handOut(entry, level);
            return WalkAction::skip;
        }
        m_chain.resize(static_cast<std::size_t>(entry.level));
        m_chain.push_back(id);
        return WalkAction::descend;
    }
    case Kind::unreadableFolder:
        // Not a matter of access when the process had no descriptor to spare.
        ++(isLeftOut ? m_leftOut : m_unreadable);
        return WalkAction::descend;
    case Kind::regularFile:
        visitFile(entry);
        return WalkAction::descend;
    default:
        return WalkAction::descend;
    }
}

void Walk::Subtree::handOut(const model::FileSizer::WalkEntry& entry, int level) {
    std::vector<FolderID> above = m_above;
    above.insert(above.end(), m_chain.begin(),
                 m_chain.begin() + static_cast<std::ptrdiff_t>(entry.level));
    auto subtree =
        std::make_unique<Subtree>(m_walk, m_crew, std::string(entry.path), level, m_repositories,
                                  std::move(above), m_rootLength, idOf(*entry.status));
    Subtree* handed = subtree.get();
    m_parts.back().next = std::move(subtree);
    m_parts.emplace_back();
    ++m_handedOut;
    m_crew.handOut(handed);
}

WalkAction Walk::Subtree::visitDirectory(const model::FileSizer::WalkEntry& entry, int level) {
    const std::string_view name = entry.name;
    const std::string_view path = entry.path;
    if (name == ".git") {
        return WalkAction::skip;
    }
    // Recorded before any pruning, so a repository that is then skipped still counts.
    const bool inside = insideRepository(path);
    if (bool isFolder = false; hasGitEntry(path, isFolder)) {
        if (!inside) {
            m_repositories.emplace_back(path);
        }
        if (isFolder) {
            found().mainRepositories.emplace_back(path);
        }
    }
    if (name == ".Trash" || name == ".Spotlight-V100" || name == ".fseventsd" ||
        isPackageName(name)) {
        return WalkAction::skip;
    }
    if ((!m_walk.m_safeFolders.empty() &&
         m_walk.m_safeFolders.find(path) != m_walk.m_safeFolders.end()) ||
        path == m_walk.m_goPackages) {
        return WalkAction::skip;
    }
    const std::string_view parent = parentOf(path, name.size());
    if (parent == m_walk.m_home && (name.front() == '.' || contains(kSkippedHomeFolders, name))) {
        return WalkAction::skip;
    }
    if (isBuildFolderName(name)) {
        std::string folder(path);
        std::string holder(parent);
        if (isBuildFolder(name, folder, holder)) {
            found().artifacts.push_back({std::move(folder), std::string(name), std::move(holder)});
            return WalkAction::skip;
        }
        if (name == "node_modules") {
            return WalkAction::skip;
        }
    }
    if (level <= 2 && m_walk.m_progress != nullptr) {
        m_walk.m_progress->setFolder(
            model::PathDisplay::abbreviated(std::string(path), m_walk.m_home));
    }
    return WalkAction::descend;
}

void Walk::Subtree::visitFile(const model::FileSizer::WalkEntry& entry) {
    const struct stat* status = entry.status;
    if (status == nullptr || status->st_size < kCandidateSize) {
        return;
    }
    const std::string_view path = entry.path;
    if (passesThroughHiddenFolder(path.substr(std::min(m_rootLength, path.size())))) {
        return;
    }
    std::string file(path);
    if (KnownLocations::isInSyncedHomeFolder(file, m_walk.m_home) ||
        m_walk.m_facts.isDataless(file)) {
        return;
    }
    const std::int64_t allocated = static_cast<std::int64_t>(status->st_blocks) * kBlockSize;
    // Large files inside repositories are kept; duplicate candidates there are not.
    if (status->st_size > kLargeFileFloor && !isInstallerName(entry.name)) {
        found().largeFiles.push_back({file, allocated});
    }
    if (!insideRepository(path)) {
        found().candidates.push_back(DuplicateFinder::File{
            .path = std::move(file),
            .size = status->st_size,
            .allocated = allocated,
            .device = platform::DeviceID::of(*status),
            .inode = static_cast<std::uint64_t>(status->st_ino),
            .stamp = {status->st_size, platform::saturatingNanoseconds(status->st_mtim)},
        });
    }
}

bool Walk::Subtree::insideRepository(std::string_view path) {
    while (!m_repositories.empty()) {
        const std::string& last = m_repositories.back();
        if (path.size() > last.size() && path[last.size()] == '/' && path.starts_with(last)) {
            return true;
        }
        m_repositories.pop_back();
    }
    return false;
}

bool Walk::Subtree::hasGitEntry(std::string_view folder, bool& isFolder) {
    m_scratch.assign(folder).append("/.git");
    struct stat status {};
    if (::lstat(m_scratch.c_str(), &status) != 0) {
        return false;
    }
    isFolder = S_ISDIR(status.st_mode);
    return true;
}

Walk::Walk(const model::ScanContext& context, const platform::FileFacts& facts,
           std::stop_token stop)
    : Walk(context, facts, std::move(stop), Threads{}) {}

Walk::Walk(const model::ScanContext& context, const platform::FileFacts& facts,
           std::stop_token stop, Threads threads)
    : m_home(context.home), m_goPackages(context.home + "/go/pkg"),
      m_safeFolders(context.safeFolders.begin(), context.safeFolders.end()),
      m_progress(context.progress.get()), m_facts(facts), m_stop(std::move(stop)),
      m_threads(threads) {
    if (m_threads.count == 0) {
        m_threads.count = platform::ParallelWalk::defaultThreads();
    }
}

void Walk::run(const std::string& root) {
    // The repository that encloses the root, found by climbing to it.
    std::vector<std::string> repositories;
    std::string folder = root;
    while (root != m_home && !folder.empty() && folder != "/" && folder != m_home) {
        if (struct stat status{}; ::lstat((folder + "/.git").c_str(), &status) == 0) {
            repositories = {folder};
            if (S_ISDIR(status.st_mode)) {
                m_mainRepositories.push_back(folder);
            }
            break;
        }
        const std::size_t slash = folder.rfind('/');
        if (slash == std::string::npos) {
            break;
        }
        folder.resize(slash == 0 ? 1 : slash);
    }

    Crew crew(m_threads.count, m_threads.helpAfter);
    Subtree top(*this, crew, root, 0, std::move(repositories), {}, root.size());
    crew.run(top);

    // The parts in walk order: each part, then the subtree handed out after it.
    std::vector<std::pair<Subtree*, std::size_t>> pending{{&top, 0}};
    while (!pending.empty()) {
        const auto [subtree, index] = pending.back();
        pending.pop_back();
        if (index == 0) {
            m_unreadable += subtree->unreadable();
            m_leftOut += subtree->foldersLeftOut();
            m_handedOut += subtree->handedOut();
        }
        if (index == subtree->parts().size()) {
            continue;
        }
        Subtree::Part& part = subtree->parts()[index];
        for (Artifact& artifact : part.found.artifacts) {
            if (m_foundPaths.insert(artifact.path).second) {
                m_artifacts.push_back(std::move(artifact));
            }
        }
        std::move(part.found.largeFiles.begin(), part.found.largeFiles.end(),
                  std::back_inserter(m_largeFiles));
        std::move(part.found.candidates.begin(), part.found.candidates.end(),
                  std::back_inserter(m_candidates));
        std::move(part.found.mainRepositories.begin(), part.found.mainRepositories.end(),
                  std::back_inserter(m_mainRepositories));
        part.found = {};
        pending.emplace_back(subtree, index + 1);
        if (part.next) {
            pending.emplace_back(part.next.get(), 0);
        }
    }
}

bool Walk::isBuildFolderName(std::string_view name) {
    return contains(kBuildFolderNames, name);
}

bool Walk::isBuildFolder(std::string_view name, const std::string& path,
                         const std::string& parent) {
    const auto has = [&parent](std::string_view marker) {
        return exists(parent + "/" + std::string(marker));
    };
    const auto hasGradle = [&has] {
        return has("build.gradle") || has("build.gradle.kts") || has("settings.gradle") ||
               has("settings.gradle.kts");
    };
    if (name == "node_modules" || name == ".next" || name == ".nuxt" || name == ".svelte-kit" ||
        name == ".turbo" || name == ".parcel-cache" || name == ".angular") {
        return has("package.json");
    }
    if (name == ".build") {
        return has("Package.swift");
    }
    if (name == "build") {
        return hasGradle() || has("pubspec.yaml") || provesXcodeOutputInBuild(parent, path);
    }
    if (name == ".gradle") {
        return hasGradle();
    }
    if (name == "target") {
        return has("Cargo.toml") || has("pom.xml");
    }
    if (name == "Pods") {
        return has("Podfile");
    }
    if (name == ".dart_tool") {
        return has("pubspec.yaml");
    }
    if (name == ".venv" || name == "venv") {
        return exists(path + "/pyvenv.cfg");
    }
    return false;
}

bool Walk::provesXcodeOutput(const std::string& name, const std::string& folder) {
    const std::string path = folder + "/" + name;
    if (!isDirectory(path)) {
        return false;
    }
    if (contains(kXcodeBuildOutput, name) || endsWith(name, ".build") ||
        endsWith(name, ".noindex")) {
        return true;
    }
    const std::vector<std::string> kids = namesNow(path);
    if (contains(kids, "Build") &&
        (contains(kids, "info.plist") || contains(kids, "ModuleCache.noindex"))) {
        return true;
    }
    if (name == "Build") {
        return contains(kids, "Products") || contains(kids, "Intermediates.noindex");
    }
    if (name == "DerivedData") {
        return contains(kids, "Build") || contains(kids, "ModuleCache.noindex") ||
               contains(kids, "info.plist");
    }
    if (name == "SourcePackages") {
        return contains(kids, "checkouts") || contains(kids, "artifacts") ||
               contains(kids, "repositories");
    }
    if (endsWith(name, ".xcframework")) {
        return contains(kids, "Info.plist");
    }
    for (const std::string& kid : kids) {
        const bool builtProduct =
            std::any_of(kBuiltProductSuffixes.begin(), kBuiltProductSuffixes.end(),
                        [&kid](std::string_view suffix) { return endsWith(kid, suffix); });
        if (builtProduct || (kid.find('.') == std::string::npos && isMachO(path + "/" + kid))) {
            return true;
        }
    }
    return false;
}

bool Walk::isMachO(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 4) {
        return false;
    }
    // No wait for a descriptor: the walk holds folders open meanwhile.
    const platform::UniqueFd fd(
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    std::uint32_t magic = 0;
    if (::read(fd.get(), &magic, sizeof magic) != static_cast<ssize_t>(sizeof magic)) {
        return false;
    }
    return std::find(kMachOMagics.begin(), kMachOMagics.end(), magic) != kMachOMagics.end();
}

} // namespace tarvik::scanners
