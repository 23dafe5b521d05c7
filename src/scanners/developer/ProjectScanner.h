#pragma once
// The scanner of the user's scan folders: project build folders, extra git worktrees, large files
// and duplicate files, all from one walk.

#include "model/Scanner.h"
#include "platform/FileFacts.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::scanners {

class Git;
struct Artifact;
struct LargeFile;

class ProjectScanner final : public model::Scanner {
public:
    // One project folder (the folder that holds a build folder).
    struct ProjectInfo {
        std::string path;
        std::string root;  // the repository holding the project, else the project folder
        std::string title; // "shop › packages/web" for a project below its repository's root
        std::optional<std::chrono::system_clock::time_point> lastActivity;
        friend bool operator==(const ProjectInfo&, const ProjectInfo&) = default;
    };

    // With the platform's file facts.
    ProjectScanner();
    // facts answers last-used dates, creation times, clones and cloud placeholders.
    explicit ProjectScanner(std::shared_ptr<const platform::FileFacts> facts);

    // projects, worktrees, largeFiles, duplicates.
    std::vector<model::CategoryID> categories() const override;

    // Walks each distinct scan folder once and returns all four categories, also after a stop
    // (then with what was gathered). Folders that couldn't be read become a note on projects and
    // largeFiles.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

    // The scan folders to walk: standardised ("~" expanded against home, "." and ".." and
    // repeated "/" removed), sorted, without those inside another, and only existing folders
    // (a link to a folder is dropped).
    static std::vector<std::string> distinctRoots(const std::vector<std::string>& roots,
                                                  const std::string& home);

    // Title, repository and last activity of one project; reads the file system only.
    static ProjectInfo projectInfo(const std::string& project, const std::string& home);

    // The note that count folders couldn't be read (also the storage analysis's, for the same
    // cause).
    static std::string unreadableFoldersNote(std::int64_t count);
    // The note that count folders were left out for want of file descriptors (also the storage
    // analysis's).
    static std::string foldersLeftOutNote(std::int64_t count);

private:
    std::shared_ptr<const platform::FileFacts> m_facts;
};

} // namespace tarvik::scanners
