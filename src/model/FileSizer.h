#pragma once
// Sizing of file trees and the one shared walk of a tree.

#include "platform/WalkEntry.h"

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

namespace tarvik::model {

class ScanProgress;

namespace FileSizer {

struct Measurement {
    std::int64_t allocated = 0;  // st_blocks × 512 of folders and counted entries
    std::int64_t size = 0;       // st_size of counted regular files
    std::int64_t files = 0;      // counted non-folder entries (a hard link once)
    std::int64_t unreadable = 0; // unreadable entries, plus 1 for a failed or stopped walk
    // False when the root can't be read, the walk can't start or was stopped, or a folder was
    // left out for want of descriptors: the numbers are then less than the tree holds.
    bool readable = true;
    std::int64_t latestChange = 0; // seconds since 1970; 0 when nothing was read
    // Folders left out for want of descriptors, even after waiting for some (readable is then
    // false): not unreadable, the next measurement may see them.
    std::int64_t foldersLeftOut = 0;
    friend bool operator==(const Measurement&, const Measurement&) = default;
};

// Links are never followed (the root too), other devices are not entered, hard links count once.
// A folder that can't be read counts as one unreadable entry and adds none of its own blocks.
// Adds to progress in steps of at least 4,096 entries and the remainder at the end; the stop is
// looked at only once 4,096 entries were seen, so a tree of fewer entries is always measured
// whole. Never fails: trouble shows in unreadable and readable.
// Walks on several threads when the tree gives them work; the result is measureOnOneThread's.
// A stop also ends a wait for descriptors at once, leaving the folder waited for out.
Measurement measure(const std::string& path, ScanProgress* progress = nullptr,
                    std::stop_token stop = {});

// The same measurement on the calling thread alone: progress added every 4,096 entries, the stop
// looked at at those points.
Measurement measureOnOneThread(const std::string& path, ScanProgress* progress = nullptr,
                               std::stop_token stop = {});

enum class WalkAction { descend, skip, stop };

using WalkEntry = platform::WalkEntry;

// Hands every entry to visitor, root first, folders before their contents (post-order visits
// are not shown). Links are never followed (the root too) and other devices are not entered;
// skip keeps the walk out of the folder just shown. A root that doesn't exist is shown once, as
// noStatus. A folder that can't be read is shown twice: first as folder, then (when the visitor
// answered descend) as unreadableFolder. True when the visitor answered stop or the tree was
// walked to its end whole; false when the walk could not start, a listing broke off or a folder
// was left out for want of descriptors. A stop ends a wait for descriptors at once, leaving the
// folder waited for out (false).
bool walk(const std::string& path, const std::function<WalkAction(const WalkEntry& entry)>& visitor,
          std::stop_token stop = {});

} // namespace FileSizer
} // namespace tarvik::model
