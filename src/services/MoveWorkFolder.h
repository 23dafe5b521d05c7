#pragma once
// The work folder of a move to another disk: "Tarvik unfinished move XXXXXXXX" in the
// destination, owner-only, holding the copies (in its folder "copies") until each is proven and
// placed, and what a roll back takes back ("back N" beside that folder), and locked
// (flock) by its move while that runs. The lock alone says whether a work folder is live: modes
// mean nothing on FAT and exFAT.

#include "platform/TreeRemoval.h"
#include "platform/UniqueFd.h"
#include "services/MovePlacement.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::services::MoveWorkFolder {

// The folder inside the work folder that holds the copies under their originals' names.
std::string copiesFolder(const std::string& work);

// Where a roll back puts what someone saved under a placed name while it was being taken back:
// "back N" in the work folder, N being the part's index.
std::string takenBackName(std::size_t index);

// Creates a fresh work folder (mode 0700, eight random upper-case hexadecimal digits) with its
// empty copies folder in destination; its path in *path and, in *lock, a descriptor of it holding
// its lock: the move keeps it until the folder is gone or left for good. A clean-up that takes the
// new folder before it is locked only makes this try another name. 0, or the errno of the failed
// step.
int create(const std::string& destination, std::string* path, platform::UniqueFd* lock);

// Removes from destination the work folders of moves that never finished (the process was
// killed): folders named like ours and this user's, with all they hold; links are never
// followed. One whose lock is held belongs to a move that still runs and stays. One that holds
// what a roll back took back ("back N") may hold someone's saved work: its copies are removed
// and it is renamed as kept (see keep) instead, once, so the user is to be told of it then; it
// is kept even when some of its copies stay.
struct Leftovers {
    std::int64_t freed = 0;        // the space given back, the removed copies of kept ones too
    std::vector<std::string> kept; // where each kept work folder lies now
    // Work folders that couldn't be removed whole (something in them can't be deleted) and
    // still take space, and that space.
    struct Stuck {
        std::string path;
        std::int64_t bytes = 0;
    };
    std::vector<Stuck> stuck;
};
Leftovers removeLeftovers(const std::string& destination);

// Renames the work folder at path to "Tarvik kept from a move XXXXXXXX" beside it, a name no
// clean-up of ours takes, never replacing anything (rename as a move places a folder). The new
// path, or nothing when it stays where it is.
std::optional<std::string> keep(const std::string& path,
                                const MovePlacement::ExclusiveRename& rename);

// Removes the folder and everything in it without following links, making folders that the
// copy kept read-only writable first; what could not be removed is in the result.
platform::TreeRemoval::Result remove(const std::string& path);

} // namespace tarvik::services::MoveWorkFolder
