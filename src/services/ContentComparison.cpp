/*
 * Compares two trees file by file. list walks one side with PathWalk into a map from relative path
 * to a regular file's size or a link's target, counting unreadable entries and folders left out
 * for lack of descriptors; folders themselves aren't entries. compare settles missing entries,
 * kind, size and target mismatches, and equal links from the two maps alone. It then reads the
 * remaining same-size file pairs in parallel, largest first, through compareFiles, which opens
 * both files or neither and compares them chunk by chunk.
 */
#include "services/ContentComparison.h"

#include "model/Concurrency.h"
#include "platform/DescriptorBudget.h"
#include "platform/PathText.h"
#include "platform/PathWalk.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::services::ContentComparison {

namespace {

// Each worker thread holds two buffers of this size for the whole run.
constexpr std::size_t kChunk = 1024 * 1024;

struct Entry {
    bool isFile = false;
    std::string target; // a link's target
    std::int64_t size = 0;
};

struct Listing {
    std::map<std::string, Entry> entries; // by path relative to the root ("" for the root)
    std::int64_t unreadable = 0;
    std::int64_t leftOut = 0; // folders not read for want of descriptors
};

// Strips root and the separator after it: root "/a" and path "/a/b/c" give "b/c", and root itself
// gives "".
std::string relativeTo(const std::string& root, std::string_view path) {
    const std::string full(path);
    return full.size() > root.size() ? full.substr(root.size() + 1) : std::string();
}

Listing list(const std::string& root, const std::stop_token& stop) {
    Listing listing;
    platform::PathWalk walk(root, stop);
    if (!walk.isOpen()) {
        // A root that can't be opened counts as one unreadable entry with an empty map.
        listing.unreadable = 1;
        return listing;
    }
    while (const platform::WalkEntry* entry = walk.next()) {
        if (stop.stop_requested()) {
            // A stop counts as unreadable, so a stopped listing never looks complete.
            listing.unreadable += 1;
            return listing;
        }
        const std::string relative = relativeTo(root, entry->path);
        using Kind = platform::WalkEntry::Kind;
        if (entry->kind == Kind::regularFile) {
            listing.entries[relative] = {true, {}, entry->status->st_size};
        } else if (entry->kind == Kind::symbolicLink) {
            const std::string path(entry->path);
            // One byte more than the size lstat gave: a target that fills the buffer grew since
            // then and is counted unreadable.
            std::string target(static_cast<std::size_t>(entry->status->st_size) + 1, '\0');
            const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
                listing.unreadable += 1;
                continue;
            }
            target.resize(static_cast<std::size_t>(length));
            listing.entries[relative] = {false, target, 0};
        } else if (entry->kind == Kind::unreadableFolder && walk.isLeftOut()) {
            continue; // counted once below
        } else if (entry->isUnreadable()) {
            listing.unreadable += 1;
        }
    }
    listing.leftOut = walk.foldersLeftOut();
    // Any number of broken listings adds one.
    if (walk.brokenListings() > 0) {
        listing.unreadable += 1;
    }
    return listing;
}

platform::UniqueFd tryOpenFile(const std::string& path) {
    return platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

// Only a regular file is read, in one pass from its start.
bool isReadableFile(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return true;
}

// Up to size bytes into buffer; fewer only at the end of the file. -1 on an error.
ssize_t readFull(int fd, char* buffer, std::size_t size) {
    // Loops because read may return fewer bytes than asked; without full chunks the two files
    // could be compared at different offsets.
    std::size_t got = 0;
    while (got < size) {
        const ssize_t count = ::read(fd, buffer + got, size - got);
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        got += static_cast<std::size_t>(count);
    }
    return static_cast<ssize_t>(got);
}

enum class Verdict { same, differing, leftOut };

Verdict compareFiles(const std::string& a, const std::string& b, const std::stop_token& stop) {
    platform::UniqueFd first;
    platform::UniqueFd second;
    // Both files or neither: a pair that waits for descriptors holds none, so that pairs compared
    // side by side can't hold each other up.
    platform::DescriptorBudget::Patience patience(stop);
    while (true) {
        first = tryOpenFile(a);
        second = first ? tryOpenFile(b) : platform::UniqueFd();
        // Stops when both are open, or when the open that failed, first or second, failed for a
        // reason other than exhaustion.
        if (second || !platform::DescriptorBudget::isOutOfDescriptors(errno)) {
            break;
        }
        // Frees the first file so the pair holds nothing while it waits.
        first.reset();
        if (!patience.wait()) {
            return Verdict::leftOut;
        }
    }
    // Any other open failure, or either path not being a regular file, counts as differing.
    if (!first || !second || !isReadableFile(first.get()) || !isReadableFile(second.get())) {
        return Verdict::differing;
    }
    thread_local std::vector<char> left(kChunk);
    thread_local std::vector<char> right(kChunk);
    while (!stop.stop_requested()) {
        const ssize_t got = readFull(first.get(), left.data(), kChunk);
        const ssize_t other = readFull(second.get(), right.data(), kChunk);
        // Unequal counts also catch one file ending before the other, as when a size changed after
        // listing.
        if (got < 0 || got != other ||
            std::memcmp(left.data(), right.data(), static_cast<std::size_t>(got)) != 0) {
            return Verdict::differing;
        }
        // Both ended in the same chunk with equal bytes so far.
        if (got == 0) {
            return Verdict::same;
        }
    }
    // A stop mid-read gives differing, never same.
    return Verdict::differing;
}

std::string joined(const std::string& root, const std::string& relative) {
    // "" is the entry for a root that is itself a file.
    return relative.empty() ? root : platform::childPath(root, relative);
}

} // namespace

Result compare(const std::string& original, const std::string& copy, int threads,
               std::stop_token stop) {
    const Listing before = list(original, stop);
    const Listing after = list(copy, stop);
    Result result;
    // Unreadable entries of either side count as differing.
    result.differing = before.unreadable + after.unreadable;
    result.leftOut = before.leftOut + after.leftOut;
    std::vector<std::pair<std::string, std::int64_t>> files;
    for (const auto& [relative, entry] : before.entries) {
        const auto found = after.entries.find(relative);
        // A size difference settles a file without reading it; a link matches on its target alone.
        if (found == after.entries.end() || found->second.isFile != entry.isFile ||
            found->second.size != entry.size || found->second.target != entry.target) {
            result.differing += 1;
        } else if (!entry.isFile) {
            result.matching += 1;
        } else {
            files.emplace_back(relative, entry.size);
        }
    }
    // Entries only in the copy.
    for (const auto& [relative, entry] : after.entries) {
        result.differing += before.entries.contains(relative) ? 0 : 1;
    }
    // The largest first, so one big file read last doesn't leave the other threads idle.
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    const auto verdicts = model::Concurrency::map(
        files, std::max(threads, 1), stop, [&](const std::pair<std::string, std::int64_t>& file) {
            return compareFiles(joined(original, file.first), joined(copy, file.first), stop);
        });
    for (std::size_t index = 0; index < files.size(); ++index) {
        // A file without a verdict counts as differing.
        const Verdict verdict = index < verdicts.size() ? verdicts[index] : Verdict::differing;
        if (verdict == Verdict::same) {
            result.matching += 1;
        } else if (verdict == Verdict::leftOut) {
            result.leftOut += 1;
        } else {
            result.differing += 1;
        }
    }
    return result;
}

} // namespace tarvik::services::ContentComparison
