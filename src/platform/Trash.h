#pragma once
// The user's Trash as the freedesktop.org Trash specification lays it out: the home trash
// ($XDG_DATA_HOME/Trash) for the home file system and "$topdir/.Trash-$uid" on other file
// systems. Items are moved by rename only, never copied across devices.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace tarvik::platform {

class Trash {
public:
    // dataHome is $XDG_DATA_HOME (or ~/.local/share); mountRoots are the folders under which
    // other file systems are mounted (their top folders hold per-user trash folders).
    Trash(std::string home, std::string dataHome, std::vector<std::string> mountRoots);

    // This user's trash from the environment ($XDG_DATA_HOME, else home/.local/share).
    static Trash standard(const std::string& home, std::vector<std::string> mountRoots);

    // Why an item could not be moved into the trash. The interface words each case; this layer
    // only tells them apart and keeps what the sentence names.
    struct Failure {
        // Where a case names a folder, it is in folder; where the system gave a reason, error
        // holds it.
        enum class Kind {
            refused,                // a check of the caller refused it: refusal holds its words
            notPlainPath,           // its path is not a plain absolute path
            gone,                   // it no longer exists
            folderNotOpened,        // the folder that holds it couldn't be opened (error)
            notLookedAt,            // it couldn't be looked at (error)
            folderChanged,          // the folder that holds it changed while it was being moved
            mountedDisk,            // it is where a disk is mounted
            dataFolderNotOpened,    // the folder that holds the home trash couldn't be opened
            diskTopNotOpened,       // the top folder of its disk couldn't be opened
            trashFolderNotCreated,  // a trash folder or a part of it couldn't be made (error)
            trashFolderIsLink,      // a trash folder or a part of it is a symbolic link
            trashFolderNotOpened,   // a trash folder or a part of it couldn't be opened (error)
            trashFolderUnreadable,  // an open trash folder or part couldn't be looked at
            trashFolderOfOtherUser, // a trash folder or a part of it is another user's
            trashFolderOnOtherDisk, // a trash folder or a part of it is on another disk
            alreadyInTrash,         // it lies in the trash already
            holdsTrash,             // the trash lies inside it
            infoNotWritten,         // its restore information couldn't be written in the trash
                                    // (error)
            needsCopy,              // only a copy could take it to the trash
            notMoved,               // the rename into the trash failed (error)
            noFreeName,             // every name for it in the trash is taken
            movedOut,               // it left the trash at once after the rename (error)
        };
        Kind kind = Kind::notMoved;
        // The system's error number, also for callers that must tell "no permission" apart; a
        // case without one carries the closest (EINVAL, EEXIST, EBUSY, ...).
        int error = 0;
        // The folder the case names: a trash folder or a part of it, the trash (infoNotWritten,
        // needsCopy, noFreeName), the folder that holds the home trash or the top folder of the
        // item's disk.
        std::string folder = {};
        // refused: the caller's own words, passed on as they are.
        std::string refusal = {};
        // Set when the entry that arrived in the trash was refused but could not be put back
        // under its old name (something took that name): where it lies in the trash now, kept
        // with its restore information.
        std::string keptInTrashAs = {};
        friend bool operator==(const Failure&, const Failure&) = default;
    };

    // Moves path (absolute, without "." or ".." pieces) into the trash of its file system, by
    // rename only: the item is moved as it is (a symbolic link moves as a link). Nothing on
    // success. Never copies; refuses a trash folder that is a link, not a folder or not ours,
    // and an item that is already in that trash or is a mount point. The first time this object
    // opens a trash folder, it removes the restore information of items that never arrived
    // there because a move of ours was killed midway (see trashEntry).
    [[nodiscard]] std::optional<Failure> trashItem(const std::string& path) const;

    // A last look at the entry itself (lstat relative to the folder that holds it), made right
    // before it is renamed into the trash; a text refuses the move, and the Failure (refused)
    // carries it as it is.
    using EntryCheck = std::function<std::optional<std::string>(const struct stat& entry)>;

    // Moves the entry name of the folder open as parent (any descriptor of it, O_PATH will do)
    // into the trash of its file system, recording originalPath (its absolute path, which the
    // caller has checked holds no link) as where it came from. The entry is looked at and
    // renamed relative to parent only, so a link put in place of a folder above it can't
    // redirect the move. check, when given, sees the entry right before each rename attempt.
    // No rename can be bound to an inode, so arrived, when given, sees what the rename put in
    // the trash; when it refuses, that entry is renamed back under its old name (never
    // replacing anything) and its restore information removed. The restore information carries
    // a mark of ours and is locked (flock) until the rename is over: one that is marked,
    // unlocked and has no item belongs to a move that was killed. It gets its name only once it
    // is written in full, so a kill at any point leaves no unmarked or partial one. Another
    // program's, being written right before its own rename, has no mark and stays. A stop ends
    // that removal soon, waits for descriptors included; the move itself still goes on.
    [[nodiscard]] std::optional<Failure> trashEntry(int parent, const std::string& name,
                                                    const std::string& originalPath,
                                                    const EntryCheck& check = {},
                                                    const EntryCheck& arrived = {},
                                                    const std::stop_token& stop = {}) const;

    // The existing trash folders of this user (each holding "files" and "info"): the home
    // trash and, on the file systems mounted at or below the mount roots, "$topdir/.Trash-$uid"
    // and "$topdir/.Trash/$uid". A folder that is a link or belongs to someone else is left out.
    std::vector<std::string> folders() const;

    // Why an entry or a trash folder was left as it was. The interface words each case; this
    // layer only tells them apart.
    enum class Left {
        systemError,   // the system refused: error says why
        symbolicLink,  // the trash folder is a symbolic link
        notOwnFolder,  // a trash folder or a part of one is a link, not a folder, someone
                       // else's or on another disk
        folderChanged, // a trash folder changed while it was being emptied
        changed,       // the entry changed while it was being removed
        otherDisk,     // a folder of another file system is mounted at mountPoint inside it
        mounted,       // a folder or file is bound at mountPoint inside it (a bind mount)
        mountUnknown,  // whether something is mounted at mountPoint couldn't be told
    };

    // Why an emptying left something in the trash.
    struct EmptyingFailure {
        enum class Kind {
            stopped,    // a stop ended it
            unreadable, // a part of a trash folder couldn't be opened or listed in full
            left,       // entries or trash folders were left, each for a reason
        };
        Kind kind = Kind::left;
        // The system's error number: of the part that couldn't be read (unreadable), of the
        // first entry left (left, where the system gave one); else 0.
        int error = 0;
        // left: how many entries and trash folders were left, and the first of them: the
        // entry's name in its trash, or the trash folder's path, with why it was left.
        std::int64_t count = 0;
        std::string item = {};
        Left reason = Left::systemError;
        std::string mountPoint = {}; // for a mount reason: the name of the mount point
        friend bool operator==(const EmptyingFailure&, const EmptyingFailure&) = default;
    };

    // Removes everything in the user's trash folders without following links: a link to a
    // folder elsewhere removes only the link, and another file system mounted inside a trash is
    // not entered. Items that can't be removed stay (with their restore information) and the
    // rest is still removed. Items moved in while it runs stay with their restore information:
    // only the information of what it removed goes, and information whose item was gone before
    // it began, unless a move of ours holds it locked or it was written in the last minute (its
    // item may still be on its way; the information it looked at right before removing its item
    // goes however recent, if it is unchanged). Information it can't open or lock now (the
    // process is out of descriptors) stays for a later emptying. A trash whose items or restore
    // information can't be listed in full is a failure (unreadable, which comes before any
    // other): what wasn't listed stays, and when the restore information can't be listed no
    // item of that trash goes. So is a home trash that can't be looked at (a folder on the way
    // to it can't be searched). Nothing on success. A stop ends the emptying soon, leaving what
    // is left (with its restore information) in the trash.
    [[nodiscard]] std::optional<EmptyingFailure> emptyFolders(std::stop_token stop = {}) const;

    const std::string& homeTrash() const { return m_homeTrash; }

private:
    struct Opened;

    std::string m_home;
    std::string m_homeTrash;
    std::vector<std::string> m_mountRoots;
    // The trash folders this object (and its copies) opened so far.
    std::shared_ptr<Opened> m_opened;
};

} // namespace tarvik::platform
