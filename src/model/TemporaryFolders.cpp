/*
 * Finds when a file tree last changed and where the temporary folders are. Each walk feeds every
 * entry to a Newest, which keeps the latest folder time apart from the latest time of anything
 * else. The threaded walk gives each thread its own Newest and merges them at the end, while the
 * one-thread walk uses a single one. Either walk answers now as soon as it can't see the whole
 * tree. The folder lookups pass each candidate through resolved, which accepts only absolute paths
 * that realpath can resolve.
 */
#include "model/TemporaryFolders.h"

#include "model/ThreadedWalk.h"
#include "platform/PathWalk.h"
#include "platform/Timestamps.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <sys/stat.h>

namespace tarvik::model::TemporaryFolders {

namespace {

// The two newest times of the entries seen.
struct alignas(64) Newest {
    // Seconds since 1970; 0 means nothing seen yet, so a time at or before 1970 counts as none.
    std::int64_t folder = 0;
    std::int64_t other = 0;

    // False when the entry can't be read: the tree can't be seen whole.
    bool take(const platform::WalkEntry& entry) {
        if (entry.isUnreadable()) {
            return false;
        }
        const struct stat* status = entry.status;
        // A file mounted here is another file, with times of its own.
        if (status == nullptr || entry.kind == platform::WalkEntry::Kind::otherDiskFile) {
            return true;
        }
        if (entry.kind == platform::WalkEntry::Kind::folder) {
            folder = std::max<std::int64_t>(folder, status->st_mtim.tv_sec);
        } else {
            // A file's status change counts as well as its content change: mtime 100 and ctime 250
            // make 250 its time.
            other = std::max<std::int64_t>({other, status->st_mtim.tv_sec, status->st_ctim.tv_sec});
        }
        return true;
    }

    void merge(const Newest& share) {
        folder = std::max(folder, share.folder);
        other = std::max(other, share.other);
    }

    std::optional<std::chrono::system_clock::time_point> answer() const {
        // Folder times matter only when nothing else has a time: a tree of empty folders answers
        // its newest folder time, but one file at 500 beats folders at 900.
        const std::int64_t newest = other > 0 ? other : folder;
        if (newest <= 0) {
            return std::nullopt;
        }
        return platform::saturatingDate(newest);
    }
};

std::optional<std::string> resolved(const std::string& path) {
    // Relative paths are refused here, before realpath would resolve them against the working
    // directory.
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    // realpath writes at most PATH_MAX bytes into this buffer.
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) {
        return std::nullopt;
    }
    return std::string(buffer);
}

} // namespace

std::optional<std::chrono::system_clock::time_point>
newestChangeOnOneThread(const std::string& path, std::stop_token stop,
                        std::chrono::system_clock::time_point now, std::int64_t limit) {
    platform::PathWalk walk(path, stop);
    if (!walk.isOpen()) {
        // A root that can't be opened is treated like an unreadable tree.
        return now;
    }
    Newest newest;
    std::int64_t entries = 0;
    while (const platform::WalkEntry* entry = walk.next()) {
        // The count goes up before the test, so with limit 3 the fourth entry ends the walk; an
        // unreadable entry or a stop ends it too.
        if (++entries > limit || stop.stop_requested() || !newest.take(*entry)) {
            return now;
        }
    }
    // A walk that lost a listing, or yielded no entries at all, answers now rather than nothing.
    if (!walk.isWhole() || entries == 0) {
        return now;
    }
    return newest.answer();
}

std::optional<std::chrono::system_clock::time_point>
newestChange(const std::string& path, std::stop_token stop,
             std::chrono::system_clock::time_point now, std::int64_t limit) {
    ThreadedWalk walk(path, limit);
    // One Newest per thread, each on its own 64-byte line, so threads never write the same one;
    // the thread index from the walk picks the slot.
    std::vector<Newest> shares(walk.threads());
    const ThreadedWalk::Outcome outcome = walk.run(
        [&shares](std::size_t thread, const platform::WalkEntry& entry) {
            // An unreadable entry answers stop, which ends the walk on every thread.
            return shares[thread].take(entry) ? FileSizer::WalkAction::descend
                                              : FileSizer::WalkAction::stop;
        },
        stop);
    // A listing that broke off leaves entries unseen, as an unreadable folder does.
    if (!outcome.isWhole()) {
        return now;
    }
    Newest newest;
    for (const Newest& share : shares) {
        newest.merge(share);
    }
    return newest.answer();
}

std::optional<std::string> userTempFolder() {
    const char* value = std::getenv("TMPDIR");
    return value == nullptr ? std::nullopt : resolved(value);
}

std::vector<std::string> systemRoots(const platform::SystemPaths& paths) {
    std::vector<std::string> roots;
    const auto add = [&roots](const std::optional<std::string>& root) {
        // Duplicates are judged by the resolved path, so two roots that reach the same folder
        // through links are listed once.
        if (root && std::find(roots.begin(), roots.end(), *root) == roots.end()) {
            roots.push_back(*root);
        }
    };
    for (const std::string& root : paths.get(platform::SystemPaths::kTemporaryRoots)) {
        add(resolved(root));
    }
    // The per-user folder comes last and is left out when it equals a system root already listed.
    add(userTempFolder());
    return roots;
}

} // namespace tarvik::model::TemporaryFolders
