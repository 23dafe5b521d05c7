#pragma once
// Taking an entry for oneself before removing it: opened without following a link, locked
// (flock, exclusive, never waiting for another holder) and looked at again by its name once
// locked, so that what goes next is the entry that was locked and that no one else holds.

#include "platform/UniqueFd.h"

#include <stop_token>
#include <string>

#include <sys/stat.h>

namespace tarvik::platform::EntryLock {

enum class Kind { file, folder };

enum class Result {
    locked,    // entry holds it, locked, and the name was still it once locked
    gone,      // no such entry, or the name holds another one since it was opened
    held,      // someone else holds its lock
    otherKind, // a link or another kind of entry than asked for
    failed,    // the open, the look or the lock failed otherwise; errno says why
};

struct Entry {
    UniqueFd fd;
    struct stat status {};
};

// Locks the entry name of the folder open as folder (AT_FDCWD with an absolute name will do).
// A file is opened for reading and never blocks (a FIFO is another kind); a folder is opened as
// one. When the process is out of descriptors the open waits for them as the walks do, and a
// stop ends that wait (failed, with errno EMFILE or ENFILE).
Result lockAt(int folder, const std::string& name, Kind kind, Entry* entry,
              const std::stop_token& stop = {});

} // namespace tarvik::platform::EntryLock
