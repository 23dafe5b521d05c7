#pragma once
// When a file tree last changed, and where the system's temporary folders are.

#include "platform/SystemPaths.h"

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::model::TemporaryFolders {

// The newest change in the tree at path: the newest modification or status-change time (whole
// seconds) of anything that is not a folder, else the newest folder modification time. Links
// are not followed and other devices not entered. Answers now whenever the whole tree can't be
// seen: a missing root, an unreadable entry, more than 200,000 entries, a failed walk or a
// stop. Nothing only when no entry has a time after 1970.
std::optional<std::chrono::system_clock::time_point>
newestChange(const std::string& path, std::stop_token stop,
             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The per-user temporary folder ($TMPDIR) resolved to its real path; nothing when unset, not
// absolute or unresolvable. Read anew at every call.
std::optional<std::string> userTempFolder();

// The real paths of the system temporary folders in order, then the per-user one, leaving out
// what doesn't resolve and any path already listed.
std::vector<std::string> systemRoots(const platform::SystemPaths& paths);

} // namespace tarvik::model::TemporaryFolders
