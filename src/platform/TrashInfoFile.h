#pragma once
// The restore information files of a trash folder ("NAME.trashinfo" in its info folder): their
// names and text, the mark of ours on what a move of ours writes, and writing one so that no
// reader ever sees it partial or unmarked.

#include "platform/EntryLock.h"
#include "platform/UniqueFd.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform::TrashInfoFile {

inline constexpr std::string_view kInfoSuffix = ".trashinfo";
// Where the file system can't make a file without a name, restore information is written
// under this prefix and sixteen random hexadecimal digits, then renamed.
inline constexpr std::string_view kPendingPrefix = ".tarvik-pending-";

// The item a restore information file is for, or nothing for another name.
std::optional<std::string> itemOf(const std::string& infoName);

// Whether the trash's files folder, open as files (-1 when the trash has none), holds no entry
// named item. An entry that can't be looked at is there as far as this says: its information
// stays.
bool hasNoItem(int files, const std::string& item);

// The text for an item that came from originalPath (as the trash records it: absolute, or
// relative to the top of its disk), deleted now, with our mark.
std::string text(const std::string& originalPath);

// Whether the restore information locked as entry was written by a move of ours that never
// finished: it is ours and carries our mark, and no move holds it since it is locked.
bool isUnfinished(const EntryLock::Entry& entry);

// Restore information written in full, locked and on disk, under no name a reader looks at: a
// file without a name (O_TMPFILE) or, where the file system has none, one under a pending name
// of ours. A kill at any point leaves nothing, or a marked file a later opening removes.
struct Pending {
    UniqueFd fd;
    std::string pendingName; // empty for a file without a name
};

// Writes text into a new pending file of infoFolder (without a name when withoutName and the
// file system allows it). 0, or the errno of the failed step (nothing is left then).
int prepare(int infoFolder, const std::string& text, bool withoutName, Pending* pending);

// Gives the pending information the name infoName, never replacing anything, as the
// freedesktop Trash's O_EXCL creation would: then *published holds it, locked. EEXIST when the
// name is taken (pending stays for another name); ENOENT when the pending file can't be
// reached (no /proc, or a clean-up took it: write it again); else the errno.
int publish(int infoFolder, const std::string& infoName, Pending& pending, UniqueFd* published);

} // namespace tarvik::platform::TrashInfoFile
