#pragma once
// Duplicate files: groups the large files the walk of the scan folders collected by content
// (length, then the first 64 KiB, then a SHA-256 of the whole file) and marks the oldest copy of
// every group. Only reads files; never changes one.

#include "model/CleanupItem.h"
#include "model/FileTarget.h"
#include "model/RelativeDate.h"
#include "model/ScanOutput.h"
#include "platform/DeviceID.h"
#include "platform/FileFacts.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::model {
class ScanProgress;
}

namespace tarvik::scanners::DuplicateFinder {

// One candidate, as the walk saw it by lstat.
struct File {
    std::string path;
    std::int64_t size = 0;      // st_size
    std::int64_t allocated = 0; // st_blocks × 512
    platform::DeviceID device;  // st_dev
    std::uint64_t inode = 0;    // st_ino
    model::ContentStamp stamp;  // st_size and st_mtime in nanoseconds
    friend bool operator==(const File&, const File&) = default;
};

// The duplicates category: one row per copy, the copies of one group together, oldest (by
// creation time, then path) first with the "Oldest copy" badge; the group is the oldest copy's
// path. Hard links count once (the first name in files stands for the file), clones
// (facts.mayShareBlocks) are left out, and a copy whose length, modification time, device or
// inode changed since the walk is dropped. A file that can't be read (no descriptor to be had
// even after waiting for one, no access, a read error) is left out and counted in a note. At
// most 4 size groups are hashed at once; each adds its file count to progress (may be null).
// After a stop no further file is read and only groups whose digests were complete give rows.
// Never fails. now is for the "created" text.
model::ScanOutput items(const std::vector<File>& files, model::ScanProgress* progress,
                        std::stop_token stop, const platform::FileFacts& facts,
                        model::Clock::time_point now = model::Clock::now());

// The note that count candidates couldn't be read.
std::string unreadableFilesNote(std::int64_t count);

} // namespace tarvik::scanners::DuplicateFinder
