#pragma once
// When a file tree last changed, and where the system's temporary folders are.

#include "platform/SystemPaths.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::model::TemporaryFolders {

// The most entries newestChange looks at.
constexpr std::int64_t kEntryLimit = 200'000;

// The newest change in the tree at path: the newest modification or status-change time (whole
// seconds) of anything that is not a folder, else the newest folder modification time. Links
// are not followed and other devices not entered. Answers now whenever the whole tree can't be
// seen: a missing root, an unreadable entry, more than limit entries, a failed walk or a stop.
// Nothing only when no entry has a time after 1970. Walks on several threads when the tree
// gives them work; the answer is newestChangeOnOneThread's.
std::optional<std::chrono::system_clock::time_point>
newestChange(const std::string& path, std::stop_token stop,
             std::chrono::system_clock::time_point now = std::chrono::system_clock::now(),
             std::int64_t limit = kEntryLimit);

// The same answer from a walk on the calling thread alone, the stop looked at every entry.
std::optional<std::chrono::system_clock::time_point>
newestChangeOnOneThread(const std::string& path, std::stop_token stop,
                        std::chrono::system_clock::time_point now,
                        std::int64_t limit = kEntryLimit);

// The per-user temporary folder ($TMPDIR) resolved to its real path; nothing when unset, not
// absolute or unresolvable. Read anew at every call.
std::optional<std::string> userTempFolder();

// The real paths of the system temporary folders in order, then the per-user one, leaving out
// what doesn't resolve and any path already listed.
std::vector<std::string> systemRoots(const platform::SystemPaths& paths);

} // namespace tarvik::model::TemporaryFolders
