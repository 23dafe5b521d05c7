/*
 * Works out from file times alone when a project or working copy last changed. lastActivity is a
 * cheap bounded look at a folder's own time, its git dates and the file times of a shallow walk.
 * newestChange seeds its answer with lastActivity, then walks the whole tree on several threads;
 * look and visitFolder fold dates into a per-thread Seen record and flag unreadable entries and
 * nested repositories. The shares are merged, and settle copies them into the WorkingCopyChange. A
 * walk that is cut short but not stopped is redone on one thread, so both entry points give the
 * same answer.
 */
#include "scanners/developer/ProjectActivity.h"

#include "model/FileSizer.h"
#include "model/ThreadedWalk.h"
#include "platform/Timestamps.h"
#include "scanners/developer/Git.h"
#include "scanners/developer/Walk.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace tarvik::scanners::ProjectActivity {

namespace {

using model::FileSizer::WalkAction;

// A quick look at a project never reads more than this many entries.
constexpr std::int64_t kActivityBudget = 5'000;
// ...nor enters folders deeper than this below the project.
constexpr short kActivityDepth = 2;

// saturatingDate turns the seconds into a time point.
TimePoint fromSeconds(std::int64_t seconds) {
    return platform::saturatingDate(seconds);
}

using model::FileSizer::WalkEntry;
using Kind = WalkEntry::Kind;

std::string_view nameOf(const WalkEntry& entry) {
    return entry.name;
}

std::optional<std::int64_t> modifiedSeconds(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(status.st_mtim.tv_sec);
}

// A bare repository: a folder named "*.git" holding HEAD and an objects folder.
bool isBareRepository(std::string_view name, const std::string& path) {
    // The name must end in ".git" and not be ".git" itself. The folder must then hold a HEAD entry
    // and an "objects" folder; status is reused, so S_ISDIR tests the second lstat only. Example:
    // "tool.git" holding HEAD and objects/ qualifies.
    if (name == ".git" || name.size() < 4 || name.substr(name.size() - 4) != ".git") {
        return false;
    }
    struct stat status {};
    return ::lstat((path + "/HEAD").c_str(), &status) == 0 &&
           ::lstat((path + "/objects").c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The date newestChange gives an entry: a regular file changes with its metadata too.
TimePoint changeDate(const WalkEntry& entry) {
    const struct stat& status = *entry.status;
    std::int64_t seconds = status.st_mtim.tv_sec;
    // A regular file also counts the time of its last status change, so a metadata change dates it
    // as well. Example: mtime 100 and ctime 200 give 200. Folders count their mtime only.
    if (entry.kind == Kind::regularFile) {
        seconds = std::max<std::int64_t>(seconds, status.st_ctim.tv_sec);
    }
    return fromSeconds(seconds);
}

// What a walk of newestChange has seen of the working copy (on one thread, or on one of several).
struct alignas(64) Seen {
    std::optional<TimePoint> date;
    bool isFailed = false;
    bool holdsRepository = false;
    bool holdsClone = false;

    // Dates are folded and the flags are ORed, so the shares give the same result whatever order
    // they are merged in.
    void merge(const Seen& other) {
        if (other.date) {
            fold(date, *other.date);
        }
        isFailed = isFailed || other.isFailed;
        holdsRepository = holdsRepository || other.holdsRepository;
        holdsClone = holdsClone || other.holdsClone;
    }
};

WalkAction visitFolder(const WalkEntry& entry, std::string_view name, Seen& seen) {
    // Level 0 is the working copy itself. Its date always counts, and it is always entered, even
    // if its name looks like a build folder.
    if (entry.level == 0) {
        fold(seen.date, changeDate(entry));
        return WalkAction::descend;
    }
    const std::string path(entry.path);
    if (isBareRepository(name, path)) {
        seen.holdsClone = true;
        seen.holdsRepository = true;
    }
    // These folders are not entered and their own dates are not counted. A bare repository found
    // just above is still entered.
    if (name == ".git" || name == "node_modules") {
        return WalkAction::skip;
    }
    if (Walk::isBuildFolderName(name) &&
        Walk::isBuildFolder(name, path, path.substr(0, path.size() - name.size() - 1))) {
        return WalkAction::skip;
    }
    fold(seen.date, changeDate(entry));
    return WalkAction::descend;
}

// What newestChange makes of one entry; never stop.
WalkAction look(const WalkEntry& entry, Seen& seen) {
    // An unreadable entry marks the walk as failed but is not skipped; it adds no date of its own.
    const std::string_view name = nameOf(entry);
    const bool failed = entry.isUnreadable();
    if (failed) {
        seen.isFailed = true;
    }
    // A ".git" at level 1 is the working copy's own and goes to visitFolder, which skips it
    // without setting any flag. Deeper, a ".git" folder marks a clone and is skipped. A ".git"
    // file only marks a repository, and its date counts.
    if (entry.level >= 2 && name == ".git") {
        seen.holdsRepository = true;
        if (entry.kind == Kind::folder) {
            seen.holdsClone = true;
            return WalkAction::skip;
        }
        if (entry.kind == Kind::regularFile) {
            fold(seen.date, changeDate(entry));
        }
        return WalkAction::descend;
    }
    if (failed) {
        return WalkAction::descend;
    }
    if (entry.kind == Kind::folder) {
        return visitFolder(entry, name, seen);
    }
    if (entry.kind == Kind::regularFile) {
        fold(seen.date, changeDate(entry));
    }
    return WalkAction::descend;
}

// result.date already holds the lastActivity seed, so the walk's date can only make it later.
void settle(WorkingCopyChange& result, const Seen& seen, bool isWhole) {
    if (seen.date) {
        fold(result.date, *seen.date);
    }
    result.complete = isWhole && !seen.isFailed;
    result.holdsRepository = seen.holdsRepository;
    result.holdsClone = seen.holdsClone;
}

WorkingCopyChange walkOnOneThread(const std::string& workingCopy, std::int64_t limit,
                                  const std::stop_token& stop, WorkingCopyChange result) {
    Seen seen;
    std::int64_t counted = 0;
    bool isCut = false;
    const bool ended = model::FileSizer::walk(
        workingCopy,
        [&](const WalkEntry& entry) {
            // counted rises before the check, so exactly limit entries are looked at and the next
            // one cuts the walk. Example: with limit 3, the fourth entry sets isCut.
            if (++counted > limit || stop.stop_requested()) {
                isCut = true;
                return WalkAction::stop;
            }
            return look(entry, seen);
        },
        stop);
    // counted > 0 keeps a walk that met no entry at all, such as an unreadable root, from counting
    // as complete.
    settle(result, seen, ended && !isCut && counted > 0);
    return result;
}

} // namespace

// A date equal to the current one also replaces it, which leaves the same value.
void fold(std::optional<TimePoint>& newest, TimePoint date) {
    if (!newest || date >= *newest) {
        newest = date;
    }
}

std::vector<TimePoint> gitDates(const std::string& folder) {
    // The git folder is resolved first, and index and HEAD are read inside it. The ".git" entry is
    // dated in the folder itself; paths that fail lstat are left out.
    const std::string gitFolder = Git::gitFolder(folder);
    std::vector<TimePoint> dates;
    for (const std::string& path : {gitFolder + "/index", gitFolder + "/HEAD", folder + "/.git"}) {
        if (const auto seconds = modifiedSeconds(path)) {
            dates.push_back(fromSeconds(*seconds));
        }
    }
    return dates;
}

std::optional<TimePoint> lastActivity(const std::string& project, const std::stop_token& stop) {
    std::optional<TimePoint> newest;
    // The folder's own time is the seed. If it can't be stat'ed, the result rests on the git dates
    // and the walk alone.
    if (const auto seconds = modifiedSeconds(project)) {
        newest = fromSeconds(*seconds);
    }
    for (const TimePoint date : gitDates(project)) {
        fold(newest, date);
    }
    std::int64_t counted = 0;
    model::FileSizer::walk(
        project,
        [&](const WalkEntry& entry) {
            // The budget counts every entry, the project itself included.
            if (counted >= kActivityBudget) {
                return WalkAction::stop;
            }
            ++counted;
            // Only modification times count here, and not status changes as in changeDate.
            if (entry.kind == Kind::regularFile && entry.status != nullptr) {
                fold(newest, fromSeconds(entry.status->st_mtim.tv_sec));
            } else if (entry.kind == Kind::folder && entry.level > 0) {
                const std::string_view name = nameOf(entry);
                // A folder at level 2 is still entered, so files down to level 3 are read. Hidden
                // and build-named folders are never entered.
                if (name.front() == '.' || Walk::isBuildFolderName(name) ||
                    entry.level > kActivityDepth) {
                    return WalkAction::skip;
                }
            }
            return WalkAction::descend;
        },
        stop);
    return newest;
}

WorkingCopyChange newestChangeOnOneThread(const std::string& workingCopy, std::int64_t limit,
                                          std::stop_token stop) {
    WorkingCopyChange result;
    result.date = lastActivity(workingCopy, stop);
    return walkOnOneThread(workingCopy, limit, stop, result);
}

WorkingCopyChange newestChange(const std::string& workingCopy, std::int64_t limit,
                               std::stop_token stop) {
    WorkingCopyChange result;
    result.date = lastActivity(workingCopy, stop);
    model::ThreadedWalk walk(workingCopy, limit);
    // One Seen per walk thread, indexed by the thread number that run passes in, so no share is
    // written by two threads.
    std::vector<Seen> shares(walk.threads());
    const model::ThreadedWalk::Outcome outcome =
        walk.run([&shares](std::size_t thread,
                           const WalkEntry& entry) { return look(entry, shares[thread]); },
                 stop);
    // Which entries a cut walk has seen depends on the order it meets them in: the walk on one
    // thread gives that answer.
    if (outcome.isCut && !outcome.isStopped) {
        // The single-thread walk starts again from the seeded result, so its date is the
        // lastActivity date plus what it meets before its own cut.
        return walkOnOneThread(workingCopy, limit, stop, result);
    }
    // Reached for a whole walk or a stopped one. A stopped walk keeps the shares seen so far, and
    // isWhole decides completeness.
    Seen seen;
    for (const Seen& share : shares) {
        seen.merge(share);
    }
    // A listing that broke off leaves entries unseen, as an unreadable folder does.
    settle(result, seen, outcome.isWhole());
    return result;
}

std::optional<TimePoint> lastOpened(const std::string& path, const platform::FileFacts& facts) {
    return facts.lastUsed(path);
}

} // namespace tarvik::scanners::ProjectActivity
