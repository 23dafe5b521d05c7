#pragma once
// Depth-first walk of one file tree on folder descriptors: every entry is looked at relative to
// its open parent folder, so no path is resolved twice and the working directory never changes.

#include "platform/DeviceID.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace tarvik::platform {

class DirectoryWalk {
public:
    enum class Kind {
        regularFile,
        symbolicLink,
        otherFile,         // pipe, socket, device node
        folder,            // opened; its entries follow before its next sibling
        otherDeviceFolder, // a mount point (another disk, or a bind mount below the root):
                           // reported, never entered
        otherDeviceFile,   // a file below the root where another one is mounted (a bind mount
                           // of a file): reported; its lstat data are the mounted file's
        unreadableFolder,  // could not be opened, or was replaced between the look and the
                           // open: its entries are not shown
        cycleFolder,       // the same folder as one of its ancestors (a bind mount): not entered
        noStatus,          // lstat failed: the entry is known by name only
    };

    struct Entry {
        Kind kind = Kind::noStatus;
        int level = 0;                       // 0 for the root
        std::string_view name;               // the root's path, or the name in its folder
        const struct stat* status = nullptr; // lstat of the entry; null for noStatus
    };

    // At most this many folders of the walk are open at once; deeper ones are reached again
    // from an open ancestor by name, their identity checked.
    static constexpr std::size_t kMaxOpenFolders = 32;

    // Links are never followed (the root too); folders on another device than the root, and
    // folders below the root where something is mounted (a bind mount of a folder of the same
    // disk too), are not entered; files below the root where something is mounted are shown as
    // otherDeviceFile. An empty root can't be walked. A requested stop ends a wait for
    // descriptors at once: the folder waited for is left out (foldersLeftOut); the walk goes on
    // otherwise.
    explicit DirectoryWalk(std::string root, std::stop_token stop = {});
    ~DirectoryWalk();
    DirectoryWalk(const DirectoryWalk&) = delete;
    DirectoryWalk& operator=(const DirectoryWalk&) = delete;

    // False when the walk could not start.
    bool isOpen() const { return !m_root.empty(); }

    // The next entry in pre-order (the root first, then each folder before its entries, the
    // entries of one folder in the order the file system lists them), or nullptr at the end.
    // The entry stays valid until the next call.
    const Entry* next();

    // Keeps the walk out of the folder next() showed last: its entries are not shown. Nothing
    // for any other entry.
    void skip();

    // Folders whose listing broke off (a read error, or the folder was no longer the one seen
    // when it was reached again after it was closed to keep descriptors bounded): their
    // remaining entries are not shown. Folders left out are not counted here.
    std::int64_t brokenListings() const { return m_brokenListings; }

    // Folders the process had no descriptor for, even after waiting: shown as unreadable, or,
    // when one was closed to keep descriptors bounded and could not be opened again, the rest of
    // its entries not shown. The walk is not whole.
    std::int64_t foldersLeftOut() const { return m_leftOut; }

    // True when the folder next() showed last is unreadable only for want of descriptors (one of
    // foldersLeftOut).
    bool isLeftOut() const { return m_isLeftOut; }

private:
    class Folder;

    const Entry* visitRoot();
    const Entry* visit(Folder& parent, const char* name);
    void classify(const struct stat& status);
    bool isCycle(const struct stat& status) const;
    Kind enter(int parentFd, const char* name, const struct stat& status);
    int openFolder(int parentFd, const char* name);
    void leave();
    UniqueFd openHoldingNothing(const char* name, bool& isShort);
    bool reachTopAgain(bool& isShort);
    void closeAll();
    bool releaseOldest();
    bool reopenTop(bool& isShort);

    std::string m_root;
    std::stop_token m_stop;
    bool m_started = false;
    DeviceID m_rootDevice;
    std::vector<std::unique_ptr<Folder>> m_stack; // reused: depth() frames are in use
    std::size_t m_depth = 0;
    // Frames 1 .. m_firstOpen - 1 are closed; the root stays open unless the process ran out of
    // descriptors.
    std::size_t m_firstOpen = 1;
    std::vector<std::unique_ptr<std::byte[]>> m_spareBuffers;
    struct stat m_status {};
    Entry m_entry;
    std::string m_heldName; // the entry's name, when its listing buffer had to be given up
    std::int64_t m_brokenListings = 0;
    std::int64_t m_leftOut = 0;
    bool m_isSkippable = false; // the entry shown last is the folder on top of the stack
    bool m_isLeftOut = false;   // the entry shown last is a folder left out
};

} // namespace tarvik::platform
