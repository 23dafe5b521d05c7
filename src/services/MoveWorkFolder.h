#pragma once
// The work folder of a move to another disk: "Tarvik unfinished move XXXXXXXX" in the
// destination, owner-only, holding the copies until each is proven and placed, and locked
// (flock) by its move while that runs.

#include "platform/TreeRemoval.h"
#include "platform/UniqueFd.h"

#include <cstdint>
#include <string>

namespace tarvik::services::MoveWorkFolder {

// destination joined with name ("/" not doubled).
std::string joined(const std::string& folder, const std::string& name);

// Creates a fresh work folder (mode 0700, eight random upper-case hexadecimal digits) in
// destination; its path in *path and, in *lock, a descriptor of it holding its lock: the move
// keeps it until the folder is gone or left for good. 0, or the errno of the failed step.
int create(const std::string& destination, std::string* path, platform::UniqueFd* lock);

// Removes from destination the work folders of moves that never finished (the process was
// killed): folders named like ours, owner-only and this user's, with all they hold; links are
// never followed. One whose lock is held belongs to a move that still runs and stays. The space
// given back.
std::int64_t removeLeftovers(const std::string& destination);

// Removes the folder and everything in it without following links, making folders that the
// copy kept read-only writable first; what could not be removed is in the result.
platform::TreeRemoval::Result remove(const std::string& path);

} // namespace tarvik::services::MoveWorkFolder
