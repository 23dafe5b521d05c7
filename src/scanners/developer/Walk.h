#pragma once
// The one pass over the user's scan folders: project build folders, large files, duplicate
// candidates, the git repositories met on the way and the folders that couldn't be read.

#include "model/FileSizer.h"
#include "model/ScanContext.h"
#include "platform/FileFacts.h"
#include "scanners/developer/DuplicateFinder.h"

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

// One per scan, owned by the scanning thread; the scan's progress is its only shared state.
class Walk {
public:
    // Regular files from this size on are duplicate candidates; above kLargeFileFloor they are
    // large files as well.
    static constexpr std::int64_t kCandidateSize = 1'000'000;
    static constexpr std::int64_t kLargeFileFloor = 199'999'999;

    // context and facts must outlive the walk. The stop is checked every 4,096 entries.
    Walk(const model::ScanContext& context, const platform::FileFacts& facts, std::stop_token stop);

    // Walks one root (links never followed, other devices never entered) and adds what it finds.
    // The root itself is never pruned by name or path. Progress gets the entries in batches of
    // 4,096 plus the remainder, and the "~" form of folders down to two levels below the root.
    void run(const std::string& root);

    const std::vector<Artifact>& artifacts() const { return m_artifacts; }
    const std::vector<LargeFile>& largeFiles() const { return m_largeFiles; }
    const std::vector<DuplicateFinder::File>& duplicateCandidates() const { return m_candidates; }
    // Folders that couldn't be listed and entries that failed (entries without status are not
    // counted).
    std::int64_t unreadable() const { return m_unreadable; }
    // Every folder met whose ".git" is a folder, in walk order, repeats possible.
    const std::vector<std::string>& mainRepositories() const { return m_mainRepositories; }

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
    model::FileSizer::WalkAction visit(const model::FileSizer::WalkEntry& entry);
    model::FileSizer::WalkAction visitDirectory(const model::FileSizer::WalkEntry& entry);
    void visitFile(const model::FileSizer::WalkEntry& entry);
    // Drops the repositories that don't enclose path; true when one does.
    bool insideRepository(std::string_view path);
    void climbToRepository(const std::string& root);
    bool hasGitEntry(std::string_view folder, bool& isFolder);

    std::string m_home;
    std::string m_goPackages;
    std::set<std::string, std::less<>> m_safeFolders;
    model::ScanProgress* m_progress = nullptr;
    const platform::FileFacts& m_facts;
    std::stop_token m_stop;

    std::vector<Artifact> m_artifacts;
    std::vector<LargeFile> m_largeFiles;
    std::vector<DuplicateFinder::File> m_candidates;
    std::int64_t m_unreadable = 0;
    std::vector<std::string> m_repositories; // the repository enclosing the current folder
    std::vector<std::string> m_mainRepositories;
    std::unordered_set<std::string> m_foundPaths;

    std::string m_root;         // the root being walked
    std::int64_t m_counted = 0; // entries of this root shown so far
    std::string m_scratch;      // reused for "<folder>/.git", so no entry allocates
};

} // namespace tarvik::scanners
