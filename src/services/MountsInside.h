#pragma once
// Whether an item is a mount point or holds one. Neither may be moved: a rename into the Trash
// takes a mount along where no emptying can remove it, and a copy copies what is mounted instead
// of what it covers, which can't be read.

#include "platform/DeviceID.h"
#include "platform/ParallelWalk.h"

#include <atomic>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::services::MountsInside {

enum class Mount {
    none,
    otherDisk,       // another file system mounted there
    ofThisDisk,      // a folder or file of the item's own file system bound there
    otherFileSystem, // a folder of another file system that nothing is mounted at (a btrfs
                     // subvolume): only a walk meets it
    unknown,         // neither the kernel nor the mount table tells where mounts are
};

// The mount points of this process, read once for all the items of one removal or move.
class Table {
public:
    static Table read();
    // A table that lists only points (absolute paths as the mount table writes them).
    static Table of(std::vector<std::string> points);

    // False when the mount table can't be read (/proc hidden).
    bool isRead() const { return !m_points.empty(); }

    // The mount below the folder at realPath (resolved, no link in it) whose own file system is
    // device: another disk where a mount point below shows another device, else of this disk
    // (a folder bound inside itself too); none when no point lies below.
    Mount below(const std::string& realPath, platform::DeviceID device) const;

private:
    std::vector<std::string> m_points;
};

// What a walk of a folder made anyway (its fingerprint) met where it went no further: entries
// of another device and entries where something is mounted. Shown entries from any thread.
class Met {
public:
    explicit Met(platform::DeviceID root) : m_root(root) {}

    void see(const platform::ParallelWalk::Entry& entry);

    bool isOtherDevice() const { return m_otherDevice.load(); }
    bool isMountOfThisDisk() const { return m_ofThisDisk.load(); }

private:
    platform::DeviceID m_root;
    std::atomic<bool> m_otherDevice{false};
    std::atomic<bool> m_ofThisDisk{false};
};

// Whether something is mounted at path itself (not followed when it is a link); false when
// that can't be told or path can't be looked at.
bool isMountPoint(const std::string& path);

// What is mounted below path; none for a file (it can't hold a mount). Told by table where it
// was read, else by what met saw when a walk of path was made (null when none), else by a walk
// of its own (one look at each entry, on several threads, ended at the first mount or a stop).
// With table, a folder of another device that nothing is mounted at is otherFileSystem, and it is
// seen only through met. Without table, unknown when the kernel can't tell whether path itself
// is a mount root (no statx mark, no mount ids): the entries of its file system can't be told
// either. A walk tells no subvolume from a disk.
Mount below(const std::string& path, const Table& table, const Met* met,
            const std::stop_token& stop);

} // namespace tarvik::services::MountsInside
