/*
 * Turns the git repositories a walk met into cleanup rows for their linked worktrees. worktrees()
 * lists a repository's ".git/worktrees" entries in sorted order, and worktree() keeps one only
 * when its metadata folder, its "gitdir" file, the working copy's ".git" file and the real paths
 * all agree. candidates() removes repeated repositories and drops worktrees that sit outside
 * allowed places, in synced folders, or around any found repository. items() then builds each row
 * with row(), which measures the worktree, reads its activity, asks git for uncommitted changes
 * and for commits on no branch, and sets the safety level and the lock reason.
 */
#include "scanners/developer/WorktreeFinder.h"

#include "model/AllowedPlaces.h"
#include "model/Concurrency.h"
#include "model/FileInfo.h"
#include "model/FileSizer.h"
#include "model/NotScanned.h"
#include "model/PathDisplay.h"
#include "model/RelativeDate.h"
#include "model/Text.h"
#include "model/Whitespace.h"
#include "platform/DirectoryWalk.h"
#include "platform/PathText.h"
#include "platform/SafeFile.h"
#include "scanners/RowOrder.h"
#include "scanners/developer/Git.h"
#include "scanners/developer/KnownLocations.h"
#include "scanners/developer/ProjectActivity.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <set>
#include <utility>

#include <sys/stat.h>

namespace tarvik::scanners::WorktreeFinder {

namespace {

using model::Clock;
using model::ProcessRunner::Output;

// git's bookkeeping files are a line or two.
constexpr std::size_t kBookkeepingCap = 64 * 1024;
// Limit handed to ProjectActivity::newestChange when it looks for the newest change inside a
// worktree.
constexpr std::int64_t kActivityLimit = 1'000'000;
constexpr std::int64_t kRowsAtOnce = 3;
// Each git run gets 60 seconds; succeeded() treats a timed-out run as a failure.
constexpr std::chrono::seconds kGitTimeout{60};
// lockReason locks a row whose newest change falls after now minus this day.
constexpr std::chrono::seconds kDay{86'400};
// A worktree on a branch has a HEAD reading "ref: refs/heads/<branch>"; a detached HEAD holds a
// commit id and gets no branch.
constexpr std::string_view kBranchPrefix = "ref: refs/heads/";
// A linked worktree's ".git" file starts with this, followed by the path of its metadata folder.
constexpr std::string_view kGitdirPrefix = "gitdir: ";

enum class Kind { missing, directory, link, other };

// lstat reports a link as a link rather than as its target; any lstat failure, such as no entry or
// no permission, counts as missing.
Kind kindOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return Kind::missing;
    }
    if (S_ISDIR(status.st_mode)) {
        return Kind::directory;
    }
    return S_ISLNK(status.st_mode) ? Kind::link : Kind::other;
}

// nullopt when readSmallFile gives nothing back; otherwise the text is trimmed, so a trailing
// newline doesn't end up in a path.
std::optional<std::string> readTrimmed(const std::string& path) {
    const auto text = platform::readSmallFile(path, kBookkeepingCap);
    if (!text) {
        return std::nullopt;
    }
    return model::Whitespace::trimmed(*text);
}

// "/a/b/.git" gives "/a/b"; "/x" gives "" because the slash is at index 0; a path without a slash
// also gives "".
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

using platform::lastComponent;

// substr clamps to the text's length, so a text shorter than prefix just compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Whether the ".git" file at dotGit names the metadata folder.
bool pointsBack(const std::string& dotGit, const std::string& metadata) {
    // A relative gitdir is taken from the folder holding the ".git" file. Both sides go through
    // realPath, so links and ".." still compare equal, and either one failing to resolve means
    // false.
    const auto text = readTrimmed(dotGit);
    if (!text || !startsWith(*text, kGitdirPrefix)) {
        return false;
    }
    std::string named = text->substr(kGitdirPrefix.size());
    if (!startsWith(named, "/")) {
        named = parentOf(dotGit) + "/" + named;
    }
    const auto resolvedNamed = platform::realPath(named);
    const auto resolvedMetadata = platform::realPath(metadata);
    return resolvedNamed && resolvedMetadata && *resolvedNamed == *resolvedMetadata;
}

// The linked worktree whose metadata folder is name in the worktrees folder of repository.
std::optional<Worktree> worktree(const std::string& repository, const std::string& worktreesRoot,
                                 const std::string& realWorktreesRoot, const std::string& name) {
    const std::string metadata = worktreesRoot + "/" + name;
    // The folder itself, not a link to one elsewhere: its real path is what a removal moves.
    if (kindOf(metadata) != Kind::directory) {
        return std::nullopt;
    }
    const auto gitdir = readTrimmed(metadata + "/gitdir");
    if (!gitdir) {
        return std::nullopt;
    }
    // The "gitdir" file names the working copy's ".git" file; a relative name is read from the
    // metadata folder and standardized.
    const std::string dotGit =
        startsWith(*gitdir, "/") ? *gitdir : platform::standardizedPath(metadata + "/" + *gitdir);
    // For example, a gitdir of "/w/feat/.git" gives the working folder "/w/feat"; a name not
    // ending in ".git" is rejected.
    if (lastComponent(dotGit) != ".git") {
        return std::nullopt;
    }
    const std::string working = parentOf(dotGit);
    // The working copy must be a real folder, and its ".git" must be a file that names this
    // metadata folder, so both halves of git's bookkeeping agree.
    if (kindOf(working) != Kind::directory || kindOf(dotGit) == Kind::link ||
        !pointsBack(dotGit, metadata)) {
        return std::nullopt;
    }
    const auto realWorking = platform::realPath(working);
    const auto realRepository = platform::realPath(repository);
    const auto realMetadata = platform::realPath(metadata);
    // The metadata's real path must sit directly in the real worktrees folder. A working copy that
    // is the repository, or holds it, is rejected because its removal would take the repository
    // with it.
    if (!realWorking || !realRepository || !realMetadata ||
        parentOf(*realMetadata) != realWorktreesRoot || *realWorking == *realRepository ||
        startsWith(*realRepository, *realWorking + "/")) {
        return std::nullopt;
    }
    std::optional<std::string> branch;
    // A missing or unreadable HEAD gives an empty string, which means no branch.
    const std::string head = readTrimmed(metadata + "/HEAD").value_or(std::string());
    if (startsWith(head, kBranchPrefix)) {
        branch = head.substr(kBranchPrefix.size());
    }
    // An entry named "locked" of any kind counts as locked.
    const bool locked = kindOf(metadata + "/locked") != Kind::missing;
    return Worktree{repository, *realWorking, *realMetadata, std::move(branch), locked};
}

// Whether git can read the worktree's bookkeeping without blocking: every entry of its metadata
// folder is a regular file or a folder (a pipe named HEAD would hold git until its time-out).
// A stop ends a wait for descriptors at once: false.
bool hasPlainMetadata(const std::string& metadata, const std::stop_token& stop) {
    // Bookkeeping holds a handful of files; a folder far larger is not git's.
    constexpr std::int64_t kEntryLimit = 10'000;
    // Fails at the 10,001st entry or at the first entry that is neither a regular file nor a
    // folder.
    platform::DirectoryWalk walk(metadata, stop);
    std::int64_t entries = 0;
    while (const platform::DirectoryWalk::Entry* entry = walk.next()) {
        using WalkKind = platform::DirectoryWalk::Kind;
        if (++entries > kEntryLimit ||
            (entry->kind != WalkKind::regularFile && entry->kind != WalkKind::folder)) {
            return false;
        }
    }
    // The folder must have opened, held at least one entry, finished its listing, and left no
    // folder out.
    return walk.isOpen() && entries > 0 && walk.brokenListings() == 0 && walk.foldersLeftOut() == 0;
}

bool isSynced(const std::string& path, const std::string& home) {
    return KnownLocations::isInSyncedHomeFolder(path, home) ||
           KnownLocations::isSyncServiceData(path, home);
}

// The accepted output of a git run: exit status 0 and no time-out.
const Output* succeeded(const model::ProcessRunner::Result& result) {
    // A result that isn't an Output, meaning git could not be run, gives nullptr in the same way
    // as a non-zero status.
    const auto* output = std::get_if<Output>(&result);
    return output != nullptr && output->status == 0 && !output->timedOut ? output : nullptr;
}

// "+12" gives 12. "12abc" fails because end stops short. "" and a lone "+" fail as empty. "-3"
// parses but is rejected because it is below zero.
std::optional<std::int64_t> parseCount(const std::string& text) {
    std::string_view digits = text;
    if (startsWith(digits, "+")) {
        digits.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value < 0) {
        // A count is never negative: such output is not git's.
        return std::nullopt;
    }
    return value;
}

} // namespace

std::vector<Worktree> worktrees(const std::string& repository) {
    // Works from the repository path as given; real paths are taken per worktree in worktree().
    const std::string root = repository + "/.git/worktrees";
    // Only a real .git folder of the repository and a real worktrees folder inside it: their
    // entries are what a removal would move.
    if (kindOf(repository + "/.git") != Kind::directory || kindOf(root) != Kind::directory) {
        return {};
    }
    const auto realRoot = platform::realPath(root);
    if (!realRoot) {
        return {};
    }
    // Sorted, so the result order doesn't depend on the order of the folder listing.
    std::vector<std::string> names = model::FileInfo::children(root);
    std::sort(names.begin(), names.end());
    std::vector<Worktree> found;
    for (const std::string& name : names) {
        // Dot entries are skipped.
        if (startsWith(name, ".")) {
            continue;
        }
        if (auto one = worktree(repository, root, *realRoot, name)) {
            found.push_back(std::move(*one));
        }
    }
    return found;
}

std::vector<Worktree> candidates(const std::vector<std::string>& repositories,
                                 const model::ScanContext& context) {
    std::vector<std::string> sorted = repositories;
    std::sort(sorted.begin(), sorted.end());
    // The walk may report one repository several times; the repeats are removed here so each
    // worktree is looked at once.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::vector<std::string> realRepositories;
    for (const std::string& repository : sorted) {
        // A repository whose real path fails is still scanned, but it can't protect other
        // repositories through holdsRepository.
        if (auto real = platform::realPath(repository)) {
            realRepositories.push_back(std::move(*real));
        }
    }
    const std::vector<std::string> otherDisks =
        model::AllowedPlaces::foldersOnOtherDisks(context.roots, context.systemPaths);
    auto allowed = [&](const std::string& path) {
        return model::AllowedPlaces::isInAllowedPlace(path, otherDisks, context.systemPaths,
                                                      context.home) &&
               !isSynced(path, context.home);
    };
    std::vector<Worktree> kept;
    for (const std::string& repository : sorted) {
        for (Worktree& candidate : worktrees(repository)) {
            // candidate.path is already a real path. A worktree "/w/a" is dropped when some found
            // repository is "/w/a" itself or "/w/a/sub".
            const bool holdsRepository = std::any_of(
                realRepositories.begin(), realRepositories.end(), [&](const std::string& real) {
                    return real == candidate.path || startsWith(real, candidate.path + "/");
                });
            // The removal trashes both the working copy and the metadata folder, so both must lie
            // in allowed, unsynced places.
            if (allowed(candidate.path) && allowed(candidate.metadata) && !holdsRepository) {
                kept.push_back(std::move(candidate));
            }
        }
    }
    return kept;
}

std::optional<std::int64_t> uncommittedChanges(const Worktree& worktree, const Git& git,
                                               std::stop_token stop) {
    // filtersOff supplies the base arguments; without them no status is run and the count is
    // unknown.
    auto arguments = git.filtersOff(worktree.path, stop);
    if (!arguments) {
        return std::nullopt;
    }
    // Quoted paths: a file name holding a line separator must still be one line.
    for (const char* argument :
         {"-c", "core.quotePath=true", "-C", worktree.path.c_str(), "status", "--porcelain",
          "--untracked-files=normal", "--ignore-submodules=all"}) {
        arguments->emplace_back(argument);
    }
    const auto result = git.run(*arguments, kGitTimeout, std::move(stop));
    const Output* output = succeeded(result);
    if (output == nullptr) {
        return std::nullopt;
    }
    // Each porcelain line is one changed or untracked file, so the line count is the number of
    // files not committed.
    return static_cast<std::int64_t>(Git::lines(output->output).size());
}

std::optional<std::int64_t> commitsOnNoBranch(const Worktree& worktree, const Git& git,
                                              std::stop_token stop) {
    // A worktree on a branch has no commits that only it holds, so git is not run.
    if (worktree.branch) {
        return 0;
    }
    // Counts the commits reachable from HEAD but from no local branch, tag or remote ref.
    const auto result = git.run({"-C", worktree.path, "rev-list", "--count", "HEAD", "--not",
                                 "--branches", "--tags", "--remotes"},
                                kGitTimeout, std::move(stop));
    const Output* output = succeeded(result);
    if (output == nullptr) {
        return std::nullopt;
    }
    return commitCount(output->output);
}

std::optional<std::int64_t> commitCount(std::string_view output) {
    // Trimming first lets git's trailing newline through, so "7\n" gives 7.
    return parseCount(model::Whitespace::trimmed(output));
}

namespace {

struct GitOutcome {
    std::vector<std::string> facts;
    model::Safety safety = model::Safety::risky;
};

// Safety stays risky unless both counts are known and both are zero, which gives askAI.
GitOutcome gitOutcome(bool hasGit, std::optional<std::int64_t> uncommitted,
                      std::optional<std::int64_t> commits) {
    using model::Text::localized;
    using model::Text::localizedCount;
    if (!hasGit) {
        return {{localized("not checked for changes: git isn't installed",
                           "Fact in a Git Worktrees row: without git the app can't see "
                           "uncommitted changes")}};
    }
    // Either count unknown gives one "not checked" fact, even if the other count is known.
    if (!uncommitted || !commits) {
        return {{localized("not checked for changes",
                           "Fact in a Git Worktrees row: git couldn't tell")}};
    }
    if (*uncommitted == 0 && *commits == 0) {
        return {{localized("everything committed",
                           "Fact in a Git Worktrees row: no uncommitted changes")},
                model::Safety::askAI};
    }
    // Non-zero counts each add their own fact, so a row can carry both.
    GitOutcome outcome;
    if (*uncommitted > 0) {
        outcome.facts.push_back(
            localizedCount("%lld files not committed", "%lld file not committed",
                           "Fact in a Git Worktrees row; %lld is a number of changed files",
                           *uncommitted, {*uncommitted}));
    }
    if (*commits > 0) {
        outcome.facts.push_back(
            localizedCount("%lld commits on no branch", "%lld commit on no branch",
                           "Fact in a Git Worktrees row: commits only this detached worktree holds",
                           *commits, {*commits}));
    }
    return outcome;
}

std::optional<std::string> lockReason(const Worktree& worktree,
                                      const ProjectActivity::WorkingCopyChange& activity,
                                      const std::optional<Clock::time_point>& newest,
                                      Clock::time_point dayMark) {
    // git's own lock takes precedence over the activity check.
    if (worktree.lockedInGit) {
        return model::Text::localized(
            "Locked in git (git worktree lock).",
            "Why a git worktree can't be selected; keep the command as is");
    }
    // An incomplete activity search can't rule out a recent change, so it locks the row just as a
    // change after dayMark does.
    if (!activity.complete || (newest && *newest > dayMark)) {
        return model::Text::localized("Changed in the last day; a session may be running.",
                                      "Why an AI agent's session history can't be selected");
    }
    return std::nullopt;
}

std::optional<model::CleanupItem> row(const Worktree& worktree, const std::optional<Git>& git,
                                      const model::ScanContext& context,
                                      const std::stop_token& stop) {
    auto working = model::FileTarget::watching(worktree.path, stop);
    auto metadata = model::FileTarget::watching(worktree.metadata, stop);
    // No row is made when either target can't be made.
    if (!working || !metadata) {
        return std::nullopt;
    }
    const model::FileSizer::Measurement measurement =
        model::FileSizer::measure(worktree.path, context.progress.get(), stop);
    // A worktree that can't be measured gives no row rather than one with a wrong size.
    if (!measurement.readable) {
        return std::nullopt;
    }
    const auto activity = ProjectActivity::newestChange(worktree.path, kActivityLimit, stop);
    std::optional<std::int64_t> uncommitted;
    std::optional<std::int64_t> commits;
    // git is asked only when it was found, the worktree holds no clone, and the metadata has no
    // entry git could block on. Skipped checks leave the counts nullopt, which shows as "not
    // checked".
    if (git && !activity.holdsClone && hasPlainMetadata(worktree.metadata, stop)) {
        // When the worktree holds a repository, status is skipped, so uncommitted stays unknown.
        if (!activity.holdsRepository) {
            uncommitted = uncommittedChanges(worktree, *git, stop);
        }
        commits = commitsOnNoBranch(worktree, *git, stop);
    }
    std::optional<Clock::time_point> newest = activity.date;
    // git's own dates for the worktree are folded into the activity date; the result drives both
    // the "changed" fact and the lock.
    for (const auto date : ProjectActivity::gitDates(worktree.path)) {
        ProjectActivity::fold(newest, date);
    }

    std::vector<std::string> facts{model::PathDisplay::abbreviated(worktree.path)};
    if (newest) {
        facts.push_back(model::Text::localized(
            "changed %@", "Fact in a row's detail line; %@ is a relative date like '3 months ago'",
            {model::relativeDescription(*newest, context.now)}));
    }
    GitOutcome outcome = gitOutcome(git.has_value(), uncommitted, commits);
    facts.insert(facts.end(), outcome.facts.begin(), outcome.facts.end());

    // These settings go with the working copy's target into the removal.
    working->projectQuietForADay = true;
    working->gitLockFile = worktree.metadata + "/locked";

    model::CleanupItem item;
    item.id = worktree.path;
    item.category = model::CategoryID::worktrees;
    item.title = lastComponent(worktree.path);
    item.badge = worktree.branch
                     ? *worktree.branch
                     : model::Text::localized("No branch", "Badge of a git worktree whose HEAD is "
                                                           "detached (not on a branch)");
    item.detail = model::Text::joined(facts);
    item.size = measurement.allocated;
    // Both the working copy and its metadata folder are trashed together.
    item.removal = model::TrashRemoval{{std::move(*working), std::move(*metadata)}};
    // dayMark is now minus 86,400 s; for example, a change at now minus 2 hours is after it, so
    // the row is locked.
    item.lockedReason = lockReason(worktree, activity, newest, context.now - kDay);
    item.date = newest;
    item.projectPath = worktree.repository;
    item.safetyLevel = outcome.safety;
    return item;
}

} // namespace

model::ScanOutput items(const std::vector<std::string>& repositories,
                        const model::ScanContext& context, std::stop_token stop) {
    const std::vector<Worktree> found = candidates(repositories, context);
    if (found.empty()) {
        // With no candidates there is no search for git and no note.
        return {};
    }
    const std::optional<Git> git = Git::find(context.tools);
    auto rows = model::Concurrency::map(
        found, kRowsAtOnce, stop, [&](const Worktree& w) { return row(w, git, context, stop); });
    model::ScanOutput output;
    output.items = largestFirst(std::move(rows));
    // Every row and note is discarded, and only the not-scanned note is returned.
    if (git && git->wasShortOfResources()) {
        // Rows saying "not checked" for want of a descriptor would pass for git's answer.
        return {{}, {model::notScannedNote()}, std::nullopt};
    }
    // Without git the rows are still shown, all risky and marked not checked, with this note above
    // them.
    if (!git) {
        output.notes.push_back(model::Text::localized(
            "Git isn't installed, so Tarvik can't see changes not committed in these worktrees. "
            "Install git with your system's package manager to see them.",
            "Note above the Git Worktrees list"));
    }
    return output;
}

} // namespace tarvik::scanners::WorktreeFinder
