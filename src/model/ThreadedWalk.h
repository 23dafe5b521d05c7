#pragma once
// The walk FileSizer::walk makes, spread over the threads of a ParallelWalk: the same entries
// with the same kinds, counted the same way, in no fixed order, for walks whose answer doesn't
// depend on the order (newest times, flags) as long as the whole tree is seen.

#include "model/FileSizer.h"
#include "platform/ParallelWalk.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

namespace tarvik::model {

class ThreadedWalk {
public:
    // Called on any thread of the walk with that thread's number (0 .. threads() - 1), never twice
    // at once with the same number. skip keeps the walk out of the folder just shown; stop ends
    // the walk early. The entry and its path are valid during the call only.
    using Visitor =
        std::function<FileSizer::WalkAction(std::size_t thread, const FileSizer::WalkEntry&)>;

    struct Outcome {
        std::int64_t entries = 0; // shown, as the walk on one thread counts them
        bool isCut = false;       // more entries than the limit: the walk was ended there
        bool isStopped = false;   // the stop token asked for it, or the visitor answered stop
        // A folder's listing broke off, or a folder couldn't be opened for want of descriptors:
        // entries went unseen.
        bool isBroken = false;
        // The whole tree was shown, within the limit.
        bool isWhole() const { return entries > 0 && !isCut && !isStopped && !isBroken; }
    };

    // As FileSizer::walk shows it: links are never followed (the root too), other devices are
    // not entered (their mount points are shown as folders), a folder that can't be read is
    // shown twice (folder, then unreadableFolder unless the visitor skipped it).
    ThreadedWalk(std::string root, std::int64_t limit,
                 std::size_t threads = platform::ParallelWalk::defaultThreads(),
                 std::int64_t helpAfter = platform::ParallelWalk::kHelpAfter);

    std::size_t threads() const { return m_threads; }

    // Shows every entry unless the count passes the limit, stop is requested (looked at before
    // every entry) or the visitor answers stop; entries that follow such an end may still be
    // shown on other threads before they notice it.
    Outcome run(const Visitor& visitor, const std::stop_token& stop = {});

private:
    std::string m_root;
    std::int64_t m_limit;
    std::size_t m_threads;
    std::int64_t m_helpAfter;
};

} // namespace tarvik::model
