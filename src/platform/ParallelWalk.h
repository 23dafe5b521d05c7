#pragma once
// The walk of DirectoryWalk spread over several threads: folders wait in one shared queue and
// each thread lists the next one on folder descriptors. Every entry is shown once, with the same
// kind DirectoryWalk gives it, but in no fixed order and on any of the walk's threads; callers
// keep one tally per thread and add them up at the end.

#include "platform/DirectoryWalk.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

namespace tarvik::platform {

class ParallelWalk {
public:
    using Kind = DirectoryWalk::Kind;
    // name is the root's path for the root, else the name in its folder; valid during the call.
    struct Entry : DirectoryWalk::Entry {
        // The path of the folder that lists the entry (empty for the root): the root's path as
        // given followed by the names below it, one "/" between each.
        std::string_view folder;
        // The entry's place in its folder's listing (0 for the root): the order a walk on one
        // thread shows the entries of one folder in, for callers whose result depends on it.
        std::size_t position = 0;
    };

    // What to do with a folder just shown (the answer is ignored for other entries).
    enum class Action { descend, skip };

    // Called on any thread of the walk with that thread's number (0 .. threads() - 1); never
    // twice at once with the same number.
    using Visitor = std::function<Action(std::size_t thread, const Entry& entry)>;

    // Called with the number of entries a thread has shown since its last call: after each
    // folder (before its subfolders are shown) and every kCountEvery entries inside a large one.
    // True ends the walk early (a stop). The counts add up to every entry shown.
    using Counted = std::function<bool(std::size_t thread, std::int64_t shown)>;
    static constexpr std::int64_t kCountEvery = 4096;

    // At most this many listed folders keep their descriptor open for their subfolders, fewer
    // when the walks of the process together keep their share of its descriptors open (see
    // DescriptorBudget); past that a subfolder is reached again from the root by name, each step
    // checked.
    static constexpr std::size_t kMaxOpenFolders = 64;

    // Threads of a walk on this machine: its cores, at most 8.
    static std::size_t defaultThreads();

    // Entries a walk shows on its own before it starts helper threads: most trees a scan
    // measures are small, and starting a thread costs about as much as looking at a few hundred
    // entries.
    static constexpr std::int64_t kHelpAfter = 2048;

    // Links are never followed (the root too); folders on another device than the root, and
    // folders below the root where something is mounted (a bind mount too), are not entered;
    // files below the root where something is mounted are shown as otherDeviceFile.
    // threads is at least 1; helpers are started once helpAfter entries were shown, and only
    // while folders wait for them. A requested stop ends every wait for descriptors at once: the
    // folder waited for is left out (foldersLeftOut). It ends the walk only as run's does.
    ParallelWalk(std::string root, std::size_t threads = defaultThreads(),
                 std::int64_t helpAfter = kHelpAfter, std::stop_token stop = {});

    std::size_t threads() const { return m_threads; }

    // Walks the whole tree; false when the root was empty or the walk was ended early (by
    // counted or a requested stop, looked at whenever counted is called). stop also ends the
    // waits for descriptors.
    bool run(const Visitor& visitor, const Counted& counted = {}, std::stop_token stop = {});

    // Folders whose listing broke off (a read error): their remaining entries are not shown.
    std::int64_t brokenListings() const { return m_brokenListings.load(); }

    // Folders shown as unreadable only because the process had no descriptor to open them with,
    // even after waiting for other walks to give some back: the walk is not whole.
    std::int64_t foldersLeftOut() const { return m_leftOut.load(); }

private:
    class Run;

    std::string m_root;
    std::size_t m_threads;
    std::int64_t m_helpAfter;
    std::stop_token m_stop;
    std::atomic<std::int64_t> m_brokenListings{0};
    std::atomic<std::int64_t> m_leftOut{0};
};

} // namespace tarvik::platform
