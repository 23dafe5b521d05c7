#pragma once
// One walk of a temporary tree that answers, for the tree and each folder or file down to a few
// levels inside it, what the temporary-files scan asks of them: when they last changed and what
// they occupy. The scan judges and sizes nested entries from it instead of walking each again.

#include "model/ScanProgress.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>

namespace tarvik::scanners {

class TreeSurvey {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    struct Entry {
        // As TemporaryFolders::newestChange gives it: the newest change of anything that is not
        // a folder, else of the folders; present whenever the entry's tree can't be seen whole
        // (unreadable, more than 200,000 entries, a stop); nothing when no time is after 1970.
        std::optional<TimePoint> newest;
        // As FileSizer::measure gives it: st_blocks × 512 of the folders and of the other
        // entries, a hard link once; nothing for what can't be read.
        std::int64_t allocated = 0;
    };

    // Walks root (links not followed, other devices not entered) once and records root and the
    // entries down to levels below it. A stop leaves every recorded entry changed at present.
    // Adds the entries it looks at to progress (when not null).
    static TreeSurvey walk(const std::string& root, int levels, TimePoint present,
                           model::ScanProgress* progress, const std::stop_token& stop);

    // What was recorded for path, or nothing when the walk didn't record it.
    const Entry* find(const std::string& path) const;

    // Takes over what other recorded.
    void merge(TreeSurvey&& other);

private:
    std::unordered_map<std::string, Entry> m_entries;
};

} // namespace tarvik::scanners
