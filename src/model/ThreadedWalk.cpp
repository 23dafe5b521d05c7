/*
 * Runs a visitor over a tree with ParallelWalk on several threads and reports how the walk ended.
 * Each thread has its own Lane, holding the entry's path and a count of entries not yet added to
 * the shared total. The second callback adds that count and answers ParallelWalk from the shared
 * ending flag. Once a stop or the limit is hit, that flag makes every thread answer stop to later
 * entries, so the walk winds down. The outcome adds the counts still left in the lanes to the
 * shared total.
 */
#include "model/ThreadedWalk.h"

#include "platform/PathWalk.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik::model {

namespace {

using FileSizer::WalkAction;
using FileSizer::WalkEntry;
using platform::ParallelWalk;

// What one thread of the walk keeps apart from the others.
struct alignas(64) Lane {
    // Reused for every entry this thread shows.
    std::string path;            // of the entry being shown
    std::int64_t unreported = 0; // entries shown since the last count
};

// The path the walk on one thread names the entry by: the folder's path and the name, one "/"
// between them (a "/" that ends the root's path is not doubled).
void setPath(std::string& path, const ParallelWalk::Entry& entry) {
    // At level 0 the name is the root path as given, so it becomes the whole path.
    if (entry.level == 0) {
        path.assign(entry.name);
        return;
    }
    path.assign(entry.folder);
    // Folder '/' and name 'tmp' give '/tmp', not '//tmp'; '/a' and 'b' give '/a/b'.
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += entry.name;
}

// The name the walk on one thread gives the root: the path after its last "/" ("/" alone is its
// own name).
std::string_view rootName(std::string_view path) {
    // '/' and '' stay as they are; '/a/b' gives 'b', and a path without '/' gives itself, since
    // rfind's npos plus 1 wraps to 0.
    if (path.size() <= 1) {
        return path;
    }
    return path.substr(path.rfind('/') + 1);
}

} // namespace

ThreadedWalk::ThreadedWalk(std::string root, std::int64_t limit, std::size_t threads,
                           std::int64_t helpAfter)
    : m_root(std::move(root)), m_limit(limit), m_threads(std::max<std::size_t>(threads, 1)),
      m_helpAfter(helpAfter) {}

ThreadedWalk::Outcome ThreadedWalk::run(const Visitor& visitor, const std::stop_token& stop) {
    ParallelWalk walk(m_root, m_threads, m_helpAfter, stop);
    // Sized by the threads ParallelWalk actually uses, which its thread index then picks.
    std::vector<Lane> lanes(walk.threads());
    std::atomic<std::int64_t> reported{0};
    std::atomic<bool> isEnding{false};
    std::atomic<bool> isStopped{false};

    const auto show = [&](std::size_t thread, Lane& lane, const WalkEntry& entry) {
        // Counted before any test, so entries answered stop after the end was set still count
        // toward the outcome.
        ++lane.unreported;
        if (isEnding.load(std::memory_order_relaxed)) {
            return WalkAction::stop;
        }
        // An outside stop is taken before the visitor runs, and a stop from the visitor ends every
        // thread just as an outside one does.
        const WalkAction action = stop.stop_requested() ? WalkAction::stop : visitor(thread, entry);
        if (action == WalkAction::stop) {
            isStopped.store(true, std::memory_order_relaxed);
            isEnding.store(true, std::memory_order_relaxed);
        }
        return action;
    };

    walk.run(
        [&](std::size_t thread, const ParallelWalk::Entry& found) {
            Lane& lane = lanes[thread];
            setPath(lane.path, found);
            WalkEntry entry{platform::firstShownKind(found.kind),
                            found.level,
                            lane.path,
                            found.level == 0 ? rootName(found.name) : found.name,
                            found.status,
                            platform::isOtherDisk(found.kind)};
            WalkAction action = show(thread, lane, entry);
            // An unreadable folder gets a second call once the visitor chose to descend, with its
            // kind set to unreadable; that second answer decides the action.
            if (found.kind == ParallelWalk::Kind::unreadableFolder &&
                action == WalkAction::descend) {
                entry.kind = WalkEntry::Kind::unreadableFolder;
                action = show(thread, lane, entry);
            }
            // Any answer but descend becomes skip, so here a stop only skips this entry's
            // contents; ending the walk goes through isEnding.
            return action == WalkAction::descend ? ParallelWalk::Action::descend
                                                 : ParallelWalk::Action::skip;
        },
        [&](std::size_t thread, std::int64_t) {
            Lane& lane = lanes[thread];
            // fetch_add returns the total before this lane's share, so adding it again gives the
            // new total: 150,000 reported plus 60,000 here gives 210,000, above a limit of
            // 200,000.
            const std::int64_t total =
                reported.fetch_add(lane.unreported, std::memory_order_relaxed) + lane.unreported;
            lane.unreported = 0;
            // The limit ends the walk without marking it stopped; the outcome reports it as cut.
            if (total > m_limit) {
                isEnding.store(true, std::memory_order_relaxed);
                return true;
            }
            if (stop.stop_requested()) {
                isStopped.store(true, std::memory_order_relaxed);
                isEnding.store(true, std::memory_order_relaxed);
            }
            return isEnding.load(std::memory_order_relaxed);
        });

    Outcome outcome;
    // Entries shown since each lane's last report are added here, so the count covers every entry
    // shown.
    outcome.entries = reported.load();
    for (const Lane& lane : lanes) {
        outcome.entries += lane.unreported;
    }
    outcome.isCut = outcome.entries > m_limit;
    outcome.isStopped = isStopped.load();
    // A failed listing or a folder left out makes the walk broken, whatever the visitor answered.
    outcome.isBroken = walk.brokenListings() > 0 || walk.foldersLeftOut() > 0;
    return outcome;
}

} // namespace tarvik::model
