/*
 * Turns each kind of failed move to the Trash into the sentence the user reads. Every kind but
 * refused goes through Text::localized with its English sentence, a note on what the sentence
 * means and where each %@ comes from, and the values for its %@ marks in order: the folder path,
 * the system's reason, or both. The reason comes from platform::errorText, whose wording
 * Translations::install chooses.
 */
#include "model/TrashFailureText.h"

#include "model/Text.h"
#include "platform/ErrorText.h"

namespace tarvik::model {

// One case each, so that no case goes without its words.
std::string trashFailureText(const platform::Trash::Failure& failure) {
    using Kind = platform::Trash::Failure::Kind;
    using Text::localized;
    // Only the sentences that quote a path use it: dataFolderNotOpened, diskTopNotOpened, the
    // trashFolder kinds, infoNotWritten, needsCopy and noFreeName.
    const std::string& folder = failure.folder;
    // Worded once for every kind, though only folderNotOpened, notLookedAt, notMoved, movedOut,
    // trashFolderNotCreated, trashFolderNotOpened and infoNotWritten put it in their sentence.
    const std::string reason = platform::errorText(failure.error);
    // Every case returns, so none falls through into the next.
    switch (failure.kind) {
    // The caller's check already worded its refusal, so it is returned exactly as written and
    // never passed through localized.
    case Kind::refused:
        return failure.refusal;
    case Kind::notPlainPath:
        // No %@ mark here, so no values follow the note.
        return localized("Its path is not a plain full path.",
                         "Why an item was not moved to the Trash: its path is not absolute or "
                         "holds an empty, “.” or “..” part");
    case Kind::gone:
        return localized("It no longer exists.", "Why an item was not removed: it is gone");
    case Kind::folderNotOpened:
        // The single value fills the single %@ mark.
        return localized("Couldn't open the folder that holds it: %@.",
                         "Why an item was not moved to the Trash; %@ is the system's message, "
                         "such as “Permission denied”",
                         {reason});
    case Kind::notLookedAt:
        return localized("Couldn't look at it: %@.",
                         "Why an item was not moved to the Trash: the system didn't let Tarvik "
                         "look at the item; %@ is the system's message, such as “Permission "
                         "denied”",
                         {reason});
    case Kind::folderChanged:
        return localized("The folder that holds it changed while it was being moved.",
                         "Why an item was not moved to the Trash: a folder on its path was "
                         "replaced or moved meanwhile");
    case Kind::mountedDisk:
        return localized("It is a mounted disk, which can't go to the Trash.",
                         "Why an item was not moved to the Trash: the item is a folder where a "
                         "disk is mounted");
    case Kind::alreadyInTrash:
        return localized("It is already in the Trash.",
                         "Why an item was not moved to the Trash: it lies in the Trash");
    case Kind::holdsTrash:
        return localized("It holds the Trash itself.",
                         "Why an item was not moved to the Trash: the item is a folder that "
                         "holds the Trash folder");
    case Kind::notMoved:
        return localized("Couldn't move it to the Trash: %@.",
                         "Why an item was not moved to the Trash; %@ is the system's message, "
                         "such as “Permission denied”",
                         {reason});
    case Kind::movedOut:
        return localized("It was moved out of the Trash right away: %@.",
                         "Why an item was not moved to the Trash: something took it out of the "
                         "Trash at once, before Tarvik could check it there; %@ is the system's "
                         "message, such as “No such file or directory”",
                         {reason});
    case Kind::dataFolderNotOpened:
        // The path fills the mark inside the quotes; the error code is not shown for this kind.
        return localized("Couldn't open the folder of the Trash, “%@”.",
                         "Why an item was not moved to the Trash; %@ is the path of the folder "
                         "that holds the user's Trash folder",
                         {folder});
    case Kind::diskTopNotOpened:
        return localized("Couldn't open the top folder of its disk, “%@”.",
                         "Why an item was not moved to the Trash: the disk's own Trash folder "
                         "lies in that disk's top folder; %@ is its path",
                         {folder});
    case Kind::trashFolderNotCreated:
        // Two marks, filled in list order: the folder path goes into the quotes, then the reason
        // after the colon.
        return localized("Couldn't create the Trash folder “%@”: %@.",
                         "Why an item was not moved to the Trash; the first %@ is the path of "
                         "the Trash folder or of a folder inside it, the second the system's "
                         "message, such as “Permission denied”",
                         {folder, reason});
    case Kind::trashFolderIsLink:
        return localized("The Trash folder “%@” is a symbolic link.",
                         "Why an item was not moved to the Trash; %@ is the path of the Trash "
                         "folder or of a folder inside it",
                         {folder});
    case Kind::trashFolderNotOpened:
        return localized("Couldn't open the Trash folder “%@”: %@.",
                         "Why an item was not moved to the Trash; the first %@ is the path of "
                         "the Trash folder or of a folder inside it, the second the system's "
                         "message, such as “Permission denied”",
                         {folder, reason});
    case Kind::trashFolderUnreadable:
        return localized("Couldn't read the Trash folder “%@”.",
                         "Why an item was not moved to the Trash; %@ is the path of the Trash "
                         "folder or of a folder inside it",
                         {folder});
    case Kind::trashFolderOfOtherUser:
        return localized("The Trash folder “%@” belongs to another user.",
                         "Why an item was not moved to the Trash; %@ is the path of the Trash "
                         "folder or of a folder inside it",
                         {folder});
    case Kind::trashFolderOnOtherDisk:
        return localized("The Trash folder “%@” is on another disk than the item.",
                         "Why an item was not moved to the Trash; %@ is the path of the Trash "
                         "folder or of a folder inside it",
                         {folder});
    case Kind::infoNotWritten:
        // Same order as the other two-mark sentences: the Trash folder's path first, the system's
        // reason second.
        return localized("Couldn't write its restore information in “%@”: %@.",
                         "Why an item was not moved to the Trash: the file that tells where to "
                         "put it back couldn't be written; the first %@ is the path of the Trash "
                         "folder, the second the system's message, such as “Read-only file "
                         "system”",
                         {folder, reason});
    case Kind::needsCopy:
        // Only the Trash folder's path fills the mark; the reason is not shown for this kind.
        return localized("It can't reach the Trash “%@” without being copied to another disk.",
                         "Why an item was not moved to the Trash: Tarvik only moves items, "
                         "never copies them; %@ is the path of the Trash folder",
                         {folder});
    case Kind::noFreeName:
        return localized("The Trash “%@” has no free name for it.",
                         "Why an item was not moved to the Trash: every name for it is taken "
                         "there; %@ is the path of the Trash folder",
                         {folder});
    }
    // Reached only when kind holds a value that no case matches; it falls back to the notMoved
    // sentence with the system's reason.
    return localized("Couldn't move it to the Trash: %@.",
                     "Why an item was not moved to the Trash; %@ is the system's message, such "
                     "as “Permission denied”",
                     {reason});
}

} // namespace tarvik::model
