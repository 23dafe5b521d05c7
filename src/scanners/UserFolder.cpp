/*
 * Decides which downloads or desktop folder a scanner may list, and words the notes shown when
 * folders are passed over. userFolder takes the first path the system paths give for an entry. It
 * lets that path through only inside home, by isKnownFolder, and gives a note only for a real
 * folder elsewhere.
 */
#include "scanners/UserFolder.h"

#include "model/PathDisplay.h"
#include "model/Text.h"
#include "scanners/KnownFolder.h"

#include <sys/stat.h>

namespace tarvik::scanners {

UserFolder userFolder(const model::ScanContext& context, const char* entry) {
    const auto& paths = context.systemPaths.get(entry);
    if (paths.empty() || context.home.empty()) {
        return {};
    }
    const std::string& path = paths.front();
    if (path == context.home) {
        return {};
    }
    if (path.starts_with(context.home + "/") && isKnownFolder(context.home, path)) {
        return {path, std::nullopt};
    }
    struct stat status {};
    // stat, not lstat: a link to a folder counts as a folder here, so it earns the note rather
    // than silence.
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return {};
    }
    return {{},
            model::Text::localized(
                "%@ wasn't scanned: it is outside your home folder or reached through a "
                "symbolic link.",
                "Note in Installers and Old Downloads; %@ is the Downloads or Desktop folder, a "
                "path like ~/Downloads",
                {model::PathDisplay::abbreviated(path, context.home)})};
}

std::string mountUnknownNote() {
    return model::Text::localized(
        "Some folders aren't listed: Tarvik couldn't tell whether another disk is mounted in "
        "them.",
        "Note in Installers and Old Downloads when the system tells neither through the file "
        "system nor through its mount table whether a disk is mounted at a folder");
}

} // namespace tarvik::scanners
