#pragma once
// When a project, a working copy or a repository was last touched, read from the file system only.

#include "platform/FileFacts.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::scanners::ProjectActivity {

using TimePoint = std::chrono::system_clock::time_point;

struct WorkingCopyChange {
    std::optional<TimePoint> date; // the newest change seen; nothing when nothing could be read
    bool complete = false;         // the whole tree was read, within the budget, without a stop
    bool holdsRepository = false;  // a ".git" of any kind two or more levels down, or a bare repo
    bool holdsClone = false;       // a ".git" folder two or more levels down, or a bare repo
    friend bool operator==(const WorkingCopyChange&, const WorkingCopyChange&) = default;
};

// The newest change anywhere in the working copy (a regular file's status change counts), never
// looking into ".git", "node_modules" or proven build folders. Walks at most limit entries and
// checks stop at every entry; either ends the walk with complete false and the date seen so far.
// Walks on several threads when the tree gives them work; the answer is
// newestChangeOnOneThread's (for a stop, that of some moment of the walk).
WorkingCopyChange newestChange(const std::string& workingCopy, std::int64_t limit,
                               std::stop_token stop = {});

// The same answer from a walk on the calling thread alone, in the order the file system lists
// the entries: the date of a cut walk is the newest of the entries met before the cut.
WorkingCopyChange newestChangeOnOneThread(const std::string& workingCopy, std::int64_t limit,
                                          std::stop_token stop = {});

// A cheap estimate: the folder's own time, its git dates and the newest file modification down
// to three levels, skipping hidden and build-named folders, within 5,000 entries. Nothing when
// the folder can't be read.
std::optional<TimePoint> lastActivity(const std::string& project, const std::stop_token& stop = {});

// When git last wrote the repository at folder: its index, HEAD and the ".git" entry itself, in
// this order, each only when it exists (a ".git" file's "gitdir: " is followed for the first two).
std::vector<TimePoint> gitDates(const std::string& folder);

// The last-used date the system keeps for the file, when it keeps one.
std::optional<TimePoint> lastOpened(const std::string& path, const platform::FileFacts& facts);

// Folds date into newest: any date replaces none, and a date at least as late replaces it.
void fold(std::optional<TimePoint>& newest, TimePoint date);

} // namespace tarvik::scanners::ProjectActivity
