#pragma once
// The one pass over the user's scan folders: project build folders, large files, duplicate
// candidates, the git repositories met on the way and the folders that couldn't be read.

#include "model/FileSizer.h"
#include "model/ScanContext.h"
#include "platform/FileFacts.h"
#include "scanners/developer/DuplicateFinder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tarvik::scanners {

// One project build folder.
struct Artifact {
    std::string path;    // the build folder
    std::string name;    // its last component, one of the build-folder names
    std::string project; // the folder that holds it
    friend bool operator==(const Artifact&, const Artifact&) = default;
};

struct LargeFile {
    std::string path;
    std::int64_t size = 0; // allocated bytes (st_blocks × 512), not the length
    friend bool operator==(const LargeFile&, const LargeFile&) = default;
};

// One per scan, owned by the scanning thread. A root's subtrees are walked on several threads;
// what they find is put together in the order a walk on one thread finds it, so every list
// below is the same whatever the number of threads.
class Walk {
public:
    struct Threads {
        std::size_t count = 0;          // 0: the machine's walk threads
        std::int64_t helpAfter = 2'048; // entries of a root shown before subtrees are handed out
    };

    // Regular files from this size on are duplicate candidates; above kLargeFileFloor they are
    // large files as well.
    static constexpr std::int64_t kCandidateSize = 1'000'000;
    static constexpr std::int64_t kLargeFileFloor = 199'999'999;

    // context and facts must outlive the walk. The stop is checked every 4,096 entries.
    Walk(const model::ScanContext& context, const platform::FileFacts& facts, std::stop_token stop);
    Walk(const model::ScanContext& context, const platform::FileFacts& facts, std::stop_token stop,
         Threads threads);

    // Walks one root (links never followed, other devices never entered) and adds what it finds.
    // The root itself is never pruned by name or path. Progress gets the entries in batches of
    // 4,096 plus the remainder, and the "~" form of folders down to two levels below the root.
    void run(const std::string& root);

    const std::vector<Artifact>& artifacts() const { return m_artifacts; }
    const std::vector<LargeFile>& largeFiles() const { return m_largeFiles; }
    const std::vector<DuplicateFinder::File>& duplicateCandidates() const { return m_candidates; }
    // Folders that couldn't be listed or whose listing broke off, a folder handed to another
    // thread that was no longer the one seen among them (entries without status are not counted).
    // Folders left out for want of descriptors are not among them.
    std::int64_t unreadable() const { return m_unreadable; }
    // Folders not walked (whole) only because the process had no descriptor to spare, even after
    // waiting: the next scan may see them.
    std::int64_t foldersLeftOut() const { return m_leftOut; }
    // Every folder met whose ".git" is a folder, in walk order, repeats possible.
    const std::vector<std::string>& mainRepositories() const { return m_mainRepositories; }
    // Subtrees that were walked apart from their parent folder's walk so far.
    std::int64_t handedOut() const { return m_handedOut; }

    // "node_modules", "target", ".venv", ...: the names a build folder may have.
    static bool isBuildFolderName(std::string_view name);
    // True when the folder named name at path (held by parent) carries its build tool's marker.
    static bool isBuildFolder(std::string_view name, const std::string& path,
                              const std::string& parent);
    // True when the entry name of folder shows Xcode's build output.
    static bool provesXcodeOutput(const std::string& name, const std::string& folder);
    // True when path is a regular file (not a link) that starts with a Mach-O or fat header.
    static bool isMachO(const std::string& path);

private:
    class Subtree;
    class Crew;

    std::string m_home;
    std::string m_goPackages;
    std::set<std::string, std::less<>> m_safeFolders;
    model::ScanProgress* m_progress = nullptr;
    const platform::FileFacts& m_facts;
    std::stop_token m_stop;
    Threads m_threads;

    std::vector<Artifact> m_artifacts;
    std::vector<LargeFile> m_largeFiles;
    std::vector<DuplicateFinder::File> m_candidates;
    std::int64_t m_unreadable = 0;
    std::int64_t m_leftOut = 0;
    std::vector<std::string> m_mainRepositories;
    std::unordered_set<std::string> m_foundPaths;
    std::int64_t m_handedOut = 0;
};

} // namespace tarvik::scanners
