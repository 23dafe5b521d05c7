/*
 * Fingerprints a folder tree by folding each entry into sums whose totals don't depend on the
 * order in which entries arrive. fingerprint runs platform::ParallelWalk with one ThreadShare per
 * walk thread. Each share holds a Tally and a partial Fingerprint that only its own thread
 * touches, and the shares are added together once the walk returns. fingerprintOnOneThread feeds
 * FileSizer::walk entries to a single Tally instead. Tally hashes paths relative to the root, so
 * only what lies below the root shapes layout and stamps.
 */
#include "model/FolderFingerprint.h"

#include "model/FileSizer.h"
#include "model/Hashing.h"
#include "platform/ParallelWalk.h"
#include "platform/Timestamps.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace tarvik::model::FolderFingerprint {

namespace {

// Resource forks and Finder's folder settings come and go on their own; they never count.
bool isIgnoredName(std::string_view name) {
    return name == ".DS_Store" || name.substr(0, 2) == "._";
}

bool isMountOrOtherDevice(platform::ParallelWalk::Kind kind) {
    using Kind = platform::ParallelWalk::Kind;
    return kind == Kind::otherDeviceFolder || kind == Kind::otherDeviceFile ||
           kind == Kind::cycleFolder;
}

// The three sums are kept unsigned so that they wrap without undefined behaviour.
struct Sums {
    // These are sums rather than one running hash: addition commutes, so entries and per-thread
    // shares can be added in any order and give the same total.
    std::uint64_t layout = 0;
    std::uint64_t stamps = 0;
    std::uint64_t statusStamps = 0;
};

class Tally {
public:
    explicit Tally(std::size_t rootLength) : m_rootLength(rootLength) {}

    void look(const FileSizer::WalkEntry& entry, Fingerprint& result) {
        using Kind = FileSizer::WalkEntry::Kind;
        switch (entry.kind) {
        case Kind::regularFile:
        case Kind::symbolicLink:
            countFile(entry, result);
            break;
        case Kind::folder:
            // The root (level 0) is left out of layout; its relative path would be empty.
            if (entry.level > 0) {
                addFolder(entry.path);
            }
            break;
        case Kind::unreadableFolder:
        case Kind::noStatus:
            ++result.unreadable;
            break;
        case Kind::cycleFolder:
        case Kind::otherFile:
        case Kind::otherDiskFile: // another file, mounted here
            break;
        }
    }

    // The same for an entry of the walk on several threads.
    void look(const platform::ParallelWalk::Entry& entry, Fingerprint& result) {
        using Kind = platform::ParallelWalk::Kind;
        switch (entry.kind) {
        case Kind::regularFile:
        case Kind::symbolicLink:
            // This overload calls the four-argument countFile directly, so the null-status and
            // ignored-name checks that the other countFile makes are done here instead.
            if (entry.status != nullptr && !isIgnoredName(entry.name)) {
                countFile(pathOf(entry), entry.name, *entry.status, result);
            }
            break;
        case Kind::folder:
        case Kind::unreadableFolder:
            // A folder that can't be listed is still part of the layout.
            if (entry.level > 0) {
                addFolder(pathOf(entry));
            }
            // Such a folder still raises unreadable, and FileTarget::watching rejects any
            // fingerprint with an unreadable entry.
            if (entry.kind == Kind::unreadableFolder) {
                ++result.unreadable;
            }
            break;
        case Kind::noStatus:
            ++result.unreadable;
            break;
        case Kind::cycleFolder:
        case Kind::otherFile:
        case Kind::otherDeviceFolder: // never shown by the walk on one thread
        case Kind::otherDeviceFile:   // another file, mounted here
            break;
        }
    }

    const Sums& sums() const { return m_sums; }

private:
    std::string_view relativePath(std::string_view path) const {
        // min keeps substr in range when a path is shorter than the root; for root "/p", the path
        // "/p/x/f" gives "/x/f".
        return path.substr(std::min(m_rootLength, path.size()));
    }

    // The entry's path as the walk on one thread gives it, in a buffer of this tally.
    std::string_view pathOf(const platform::ParallelWalk::Entry& entry) {
        if (entry.level == 0) {
            return entry.name;
        }
        // m_path is reused, so the returned view is valid only until the next call; addFolder and
        // countFile use it at once.
        m_path.assign(entry.folder);
        if (m_path.empty() || m_path.back() != '/') {
            m_path += '/';
        }
        m_path += entry.name;
        return m_path;
    }

    void addFolder(std::string_view path) {
        Hasher folder;
        // The trailing "/" marks a folder, so a folder and a file at the same path add different
        // terms, and empty folders still change layout.
        folder.add(relativePath(path));
        folder.add(std::string_view("/"));
        m_sums.layout += folder.value();
    }

    void countFile(const FileSizer::WalkEntry& entry, Fingerprint& result) {
        const struct stat* status = entry.status;
        if (status == nullptr || isIgnoredName(entry.name)) {
            return;
        }
        countFile(entry.path, entry.name, *status, result);
    }

    void countFile(std::string_view path, std::string_view /*name*/, const struct stat& entry,
                   Fingerprint& result) {
        const struct stat* status = &entry;
        const std::int64_t size = status->st_size;
        const std::int64_t modified = platform::saturatingNanoseconds(status->st_mtim);
        ++result.files;
        result.bytes += size;
        result.latestChange = std::max(result.latestChange, modified);

        // The path is fed once; each hash continues from that state with its own values.
        Hasher named;
        named.add(relativePath(path));
        Hasher layout = named;
        // layout sees only path and size, so touching a file's mtime changes stamps but leaves
        // layout alone.
        layout.add(size);
        Hasher stamps = named;
        stamps.add(size);
        stamps.add(modified);
        // The inode makes a file replaced by a copy with the same size and mtime still change
        // stamps.
        stamps.add(static_cast<std::uint64_t>(status->st_ino));
        Hasher statusStamps = named;
        // ctime goes only into statusStamps, which == leaves out and isIdenticalTo compares.
        statusStamps.add(static_cast<std::int64_t>(status->st_ctim.tv_sec));
        statusStamps.add(static_cast<std::int64_t>(status->st_ctim.tv_nsec));
        m_sums.layout += layout.value();
        m_sums.stamps += stamps.value();
        m_sums.statusStamps += statusStamps.value();
    }

    std::size_t m_rootLength;
    Sums m_sums;
    std::string m_path;
};

// One thread's share of a fingerprint taken on several threads.
struct alignas(64) ThreadShare {
    // Each walk thread writes only shares[thread]; the 64-byte alignment keeps neighbouring shares
    // off a common cache line.
    explicit ThreadShare(std::size_t rootLength) : tally(rootLength) {}
    Tally tally;
    Fingerprint result;
};

} // namespace

std::uint64_t Fingerprint::hashValue() const {
    Hasher hasher;
    // Fingerprints that compare equal have equal layout and stamps, so they also hash equal.
    hasher.add(layout);
    hasher.add(stamps);
    return hasher.value();
}

Fingerprint fingerprint(const std::string& path, Stoppable stoppable, std::stop_token stop,
                        const MountSeen& mountSeen) {
    Fingerprint result;
    // An empty path is not walked and comes back with one unreadable entry, so it never looks like
    // an empty, readable tree.
    if (path.empty()) {
        ++result.unreadable;
        return result;
    }
    platform::ParallelWalk walk(path);
    // There is one share per walk thread, each copied from a prototype holding the root length;
    // the callback picks its share by the thread number the walk passes in.
    std::vector<ThreadShare> shares(walk.threads(), ThreadShare(path.size()));
    const bool ended = walk.run(
        [&](std::size_t thread, const platform::ParallelWalk::Entry& entry) {
            shares[thread].tally.look(entry, shares[thread].result);
            if (mountSeen && isMountOrOtherDevice(entry.kind)) {
                // mountSeen runs on whichever walk thread saw the entry, so it must cope with
                // concurrent calls.
                mountSeen(entry);
            }
            return platform::ParallelWalk::Action::descend;
        },
        {}, stoppable == Stoppable::yes ? stop : std::stop_token());
    Sums sums;
    for (const ThreadShare& share : shares) {
        result.files += share.result.files;
        result.bytes += share.result.bytes;
        result.unreadable += share.result.unreadable;
        result.latestChange = std::max(result.latestChange, share.result.latestChange);
        sums.layout += share.tally.sums().layout;
        sums.stamps += share.tally.sums().stamps;
        sums.statusStamps += share.tally.sums().statusStamps;
    }
    // A listing that broke off leaves entries unseen; a stop leaves the tree unread.
    result.unreadable += walk.brokenListings() + (ended ? 0 : 1);
    // The wrapped unsigned sum is stored as int64; in C++20 this conversion is modulo 2^64, so
    // every bit is kept.
    result.layout = static_cast<std::int64_t>(sums.layout);
    result.stamps = static_cast<std::int64_t>(sums.stamps);
    result.statusStamps = static_cast<std::int64_t>(sums.statusStamps);
    return result;
}

Fingerprint fingerprintOnOneThread(const std::string& path, Stoppable stoppable,
                                   std::stop_token stop) {
    Fingerprint result;
    Tally tally(path.size());
    // seen counts every entry handed over, so a walk that shows nothing, not even the root, is
    // marked unreadable below.
    std::int64_t seen = 0;
    const bool finished = FileSizer::walk(
        path,
        [&](const FileSizer::WalkEntry& entry) {
            ++seen;
            if (stoppable == Stoppable::yes && stop.stop_requested()) {
                ++result.unreadable;
                return FileSizer::WalkAction::stop;
            }
            tally.look(entry, result);
            return FileSizer::WalkAction::descend;
        },
        stoppable == Stoppable::yes ? stop : std::stop_token());
    if (!finished || seen == 0) {
        ++result.unreadable;
    }
    result.layout = static_cast<std::int64_t>(tally.sums().layout);
    result.stamps = static_cast<std::int64_t>(tally.sums().stamps);
    result.statusStamps = static_cast<std::int64_t>(tally.sums().statusStamps);
    return result;
}

} // namespace tarvik::model::FolderFingerprint
