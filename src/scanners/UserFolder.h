#pragma once
// The user's downloads and desktop folders as the scanners may list them: the folders the desktop
// names (SystemPaths::kDownloads, kDesktop), taken only where the removal can reach them.

#include "model/ScanContext.h"

#include <optional>
#include <string>

namespace tarvik::scanners {

struct UserFolder {
    // The folder to list; empty when there is none to list.
    std::string path;
    // Why a folder the user has was passed over; nothing otherwise.
    std::optional<std::string> note;
};

// The folder of entry in the context's system paths. It is listed when it is a real folder
// strictly inside the home folder reached without a symbolic link (isKnownFolder). A folder that
// lies outside the home folder or behind a link is passed over with a note, since its rows
// couldn't be removed; a missing one, one that is not a folder, and the home folder itself (the
// desktop's way of turning the folder off) give neither path nor note.
UserFolder userFolder(const model::ScanContext& context, const char* entry);

// Why folders in them are missing from the list where the system can't tell what is mounted
// (no mount marks, no mount ids, no mount table): what such a folder holds may be another
// disk's, while a file's size is its own.
std::string mountUnknownNote();

} // namespace tarvik::scanners
