#pragma once
// Git worktrees: finds the linked worktrees of the repositories the walk met, from git's own
// bookkeeping, and turns each into a row that says whether it holds work that exists nowhere
// else (files not committed, commits on no branch).

#include "model/ScanContext.h"
#include "model/ScanOutput.h"

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners {
class Git;
}

namespace tarvik::scanners::WorktreeFinder {

// One linked worktree whose working folder and metadata folder name each other.
struct Worktree {
    std::string repository;            // the main repository as handed in (not resolved)
    std::string path;                  // the working folder, real path
    std::string metadata;              // its folder in the repository's .git/worktrees, real path
    std::optional<std::string> branch; // the local branch checked out; none when detached
    bool lockedInGit = false;          // "git worktree lock" left a "locked" entry
    friend bool operator==(const Worktree&, const Worktree&) = default;
};

// The linked worktrees of one main repository (a folder whose ".git" is a folder), in the order
// their metadata folders are listed. Runs no git command; what can't be read is left out.
std::vector<Worktree> worktrees(const std::string& repository);

// The worktrees of repositories (repeats and order don't matter) that may be removed: in allowed
// places, outside synced folders, not holding any of the repositories. Sorted by repository.
std::vector<Worktree> candidates(const std::vector<std::string>& repositories,
                                 const model::ScanContext& context);

// The whole output of the worktrees category: rows largest first, the note when git isn't
// installed (looked up in context.tools only when there is a candidate), no summary. Rows are
// built 3 at a time. Never fails; after a stop it returns the rows finished so far.
model::ScanOutput items(const std::vector<std::string>& repositories,
                        const model::ScanContext& context, std::stop_token stop);

// The number of entries git's porcelain status lists in the worktree (filters off, submodules
// ignored); nothing when git couldn't tell.
std::optional<std::int64_t> uncommittedChanges(const Worktree& worktree, const Git& git,
                                               std::stop_token stop = {});

// 0 for a worktree on a branch; otherwise the commits reachable from its HEAD and from no
// branch, tag or remote branch; nothing when git couldn't tell.
std::optional<std::int64_t> commitsOnNoBranch(const Worktree& worktree, const Git& git,
                                              std::stop_token stop = {});

// The count in the output of "git rev-list --count": a whole number of at least 0, with an
// optional "+" and surrounding white space; nothing for any other text.
std::optional<std::int64_t> commitCount(std::string_view output);

} // namespace tarvik::scanners::WorktreeFinder
