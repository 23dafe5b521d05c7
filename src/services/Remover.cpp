/*
 * Decides whether each scanned target may still go to the Trash, then moves it there. problem
 * compares what lstat, a fresh folder fingerprint and the resolved parent path show now with what
 * the scan recorded, then checks locks and recent activity. moveToTrash runs those checks, the
 * mount check and the running-program checks over every target before moving any, then moves the
 * targets one by one. Each move checks again, renames through a parent folder opened without links
 * with a last look right before the rename, and may hand an Applications app to Finder. Moved
 * targets are remembered under a lock so a retried batch skips those already gone, and remove
 * sends each other kind of item to its own removal.
 */
#include "services/Remover.h"

#include "model/FolderFingerprint.h"
#include "model/TemporaryFolders.h"
#include "model/Text.h"
#include "model/TrashFailureText.h"
#include "platform/FolderReader.h"
#include "platform/LinkFreeFolder.h"
#include "platform/PathText.h"
#include "platform/Timestamps.h"
#include "scanners/developer/AndroidScanner.h"
#include "scanners/developer/EditorsScanner.h"
#include "scanners/developer/ProjectActivity.h"
#include "scanners/everyday/BrowserCachesScanner.h"
#include "services/FinderTrash.h"
#include "services/MountsInside.h"
#include "services/WritableTree.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvik::services {

namespace {

using model::FileTarget;
using model::Text::localized;

// Bound handed to ProjectActivity::newestChange; a walk it reports incomplete is refused as recent
// in problem.
constexpr std::int64_t kProjectWalkLimit = 1'000'000;
// One day in seconds (24 × 3,600); problem refuses anything changed after the current time minus
// this.
constexpr std::chrono::seconds kQuietPeriod{86'400};

// Reasons used by several checks below; each is a sentence for the user with a note for
// translators.
std::string changedText() {
    return localized("It changed since the scan. Scan again.",
                     "Why an item was not removed: it is no longer what the scan saw");
}
std::string linkPathText() {
    return localized("Its path goes through a symbolic link.",
                     "Why an item was not removed: a folder on its path is a link");
}
std::string goneText() {
    return localized("It no longer exists.", "Why an item was not removed: it is gone");
}
std::string runningText() {
    return localized("Running. Quit it to remove it.",
                     "Why an item was not removed: the application or emulator is running");
}

// A mount renamed into the Trash goes along where no emptying can remove it, and a mount point
// can't be renamed at all: either is refused before anything moves. Told by the mount table read
// once for all targets; the fingerprint's walk, where one was made, shows the file systems that
// are no mounts, and stands in for the table where it can't be read.
std::optional<std::string> mountProblem(const std::string& path, const MountsInside::Table& table,
                                        const MountsInside::Met* met, const std::stop_token& stop) {
    // Checked before the table: the item itself being a mount point refuses it whatever lies
    // below.
    if (MountsInside::isMountPoint(path)) {
        return localized("It is a mount point, so it can't be moved to the Trash. Nothing was "
                         "changed.",
                         "Why an item was not removed: the item itself is where a disk, folder or "
                         "file is mounted");
    }
    // Every answer but none refuses; unknown falls out of the switch into the refusal below it, so
    // an undecided check never lets a move go ahead.
    switch (MountsInside::below(path, table, met, stop)) {
    case MountsInside::Mount::none:
        return std::nullopt;
    case MountsInside::Mount::otherDisk:
        return localized("Another disk is mounted inside it, so it can't be moved to the Trash. "
                         "Nothing was changed.",
                         "Why an item was not removed: another disk is mounted inside it");
    case MountsInside::Mount::ofThisDisk:
        return localized("Another folder or file is mounted inside it, so it can't be moved to the "
                         "Trash. Nothing was changed.",
                         "Why an item was not removed: a folder or file of the same disk is "
                         "mounted inside it (a bind mount)");
    case MountsInside::Mount::otherFileSystem:
        return localized("Another file system is inside it, so it can't be moved to the Trash. "
                         "Nothing was changed.",
                         "Why an item was not removed: a folder inside it lies on another file "
                         "system that is not mounted there, such as a btrfs subvolume");
    case MountsInside::Mount::unknown:
        break;
    }
    return localized("Tarvik couldn't tell whether another disk is mounted inside it, so it can't "
                     "be moved to the Trash. Nothing was changed.",
                     "Why an item was not removed: the system tells neither through the file "
                     "system nor through its mount table whether a disk is mounted inside it");
}

// Lowers byte by byte; only single-byte letters change case, and the unsigned char cast keeps
// bytes above 127 valid for tolower.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Some leading part of path (the whole path included) is a link or can't be examined.
bool passesThroughLink(const std::string& path) {
    // Grows prefix one piece at a time and lstats each: "/a//b" checks "/a" then "/a/b", since an
    // empty piece between slashes fails slash > start and is skipped. A prefix lstat can't examine
    // counts the same as a link.
    std::string prefix;
    std::size_t start = 0;
    while (start <= path.size()) {
        // find gives npos after the last slash; min turns it into the end so the last piece is
        // checked, and start then passes the end, ending the loop.
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) {
            prefix += "/" + path.substr(start, slash - start);
            struct stat status {};
            if (::lstat(prefix.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) {
                return true;
            }
        }
        start = slash + 1;
    }
    return false;
}

// Whether the target as lstat sees it now is still the entry the scan recorded.
bool isSameEntry(const FileTarget& target, const struct stat& status) {
    // Identity is device and inode; a target with recorded content must also keep its size and its
    // modification time to the nanosecond, while one without only keeps its identity.
    if (!target.device.isDeviceOf(status) ||
        static_cast<std::uint64_t>(status.st_ino) != target.inode) {
        return false;
    }
    if (target.content) {
        return status.st_size == target.content->size &&
               platform::saturatingNanoseconds(status.st_mtim) == target.content->modified;
    }
    return true;
}

// The entry the scan recorded, of the kind it recorded: never a link, a folder stays a folder.
bool isScannedEntry(const FileTarget& target, const struct stat& status) {
    // A link never passes, a target with a tree must still be a folder, and one with recorded
    // content must not have become a folder.
    if (S_ISLNK(status.st_mode) || (target.tree && !S_ISDIR(status.st_mode)) ||
        (target.content && S_ISDIR(status.st_mode))) {
        return false;
    }
    return isSameEntry(target, status);
}

// Whether the folder open as folder still holds the scanned entry under any name.
bool holdsEntry(int folder, const FileTarget& target) {
    // Lists the held folder and looks for the scanned device and inode under every name, so a move
    // that only renamed the item inside its folder is caught.
    const auto listing =
        platform::readFolderNamesAt(folder, ".", platform::FolderReader::FinalLink::refuse);
    for (const std::string& entryName : listing.names) {
        struct stat status {};
        if (::fstatat(folder, entryName.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            isSameEntry(target, status)) {
            return true;
        }
    }
    return false;
}

bool fingerprintChanged(const model::FolderFingerprint::Fingerprint& stored,
                        const model::FolderFingerprint::Fingerprint& fresh) {
    // Any unreadable entry, in the stored fingerprint or the fresh one, counts as a change, so a
    // folder the scan couldn't read in full never passes.
    return fresh.unreadable != 0 || fresh.files != stored.files || fresh.bytes != stored.bytes ||
           stored.unreadable != 0 || fresh.latestChange != stored.latestChange ||
           fresh.layout != stored.layout || fresh.stamps != stored.stamps;
}

} // namespace

// A trash built from the home folder and the other-disk roots, and an empty scan state, fill in
// whatever the collaborators left unset.
Remover::Remover(Collaborators collaborators) : m_with(std::move(collaborators)) {
    if (!m_with.trash) {
        m_with.trash = std::make_shared<const platform::Trash>(platform::Trash::standard(
            m_with.home, m_with.systemPaths.get(platform::SystemPaths::kOtherDiskRoots)));
    }
    if (!m_with.dockerScanState) {
        m_with.dockerScanState = std::make_shared<const scanners::DockerScanState>();
    }
}

// Replaces the folders on other disks that problem's allowed-place check accepts.
void Remover::setScanFoldersOnOtherDisks(std::vector<std::string> folders) {
    m_scanFoldersOnOtherDisks.set(std::move(folders));
}

// An injected clock, when given, replaces the system clock for the recent-change cutoff.
Remover::TimePoint Remover::now() const {
    return m_with.clock ? m_with.clock() : std::chrono::system_clock::now();
}

// Same checks without recording the mounts the fingerprint walk meets.
std::optional<std::string> Remover::problem(const FileTarget& target, std::stop_token stop) const {
    return problem(target, std::move(stop), nullptr);
}

std::optional<std::string> Remover::problem(const FileTarget& target, std::stop_token stop,
                                            MountsInside::Met* met) const {
    // Checks run from cheap to costly and the first refusal is returned: allowed place, presence,
    // link, identity, fingerprint walk, parent path, lock file, then recent activity.
    const std::string& path = target.path;
    if (!model::AllowedPlaces::isInAllowedPlace(path, m_scanFoldersOnOtherDisks.get(),
                                                m_with.systemPaths, m_with.home)) {
        return localized("It is outside your home folder.",
                         "Why an item was not removed: it lies where nothing may be removed");
    }
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return goneText();
    }
    if (S_ISLNK(status.st_mode)) {
        return localized("It is a symbolic link.",
                         "Why an item was not removed: it is a link, not the item itself");
    }
    if (!isSameEntry(target, status)) {
        return changedText();
    }
    if (target.tree) {
        // When met is given, every entry the fingerprint walk sees is passed to it, so the later
        // mount check can use this walk instead of a second one.
        model::FolderFingerprint::MountSeen mountSeen;
        if (met != nullptr) {
            mountSeen = [met](const platform::ParallelWalk::Entry& entry) { met->see(entry); };
        }
        const auto fresh = model::FolderFingerprint::fingerprint(
            path, model::FolderFingerprint::Stoppable::yes, stop, mountSeen);
        if (fingerprintChanged(*target.tree, fresh)) {
            return changedText();
        }
    }
    // The parent must resolve; a result that differs from it is accepted only when it differs in
    // letter case alone and no piece of the parent is a link.
    const std::string parent = platform::parentFolder(path);
    const auto resolved = platform::realPath(parent);
    if (!resolved) {
        return localized("Its folder can't be read.",
                         "Why an item was not removed: the folder that holds it can't be read");
    }
    if (*resolved != parent) {
        // A disk that ignores case may resolve to other letters without any link.
        if (lowercased(*resolved) != lowercased(parent) || passesThroughLink(parent)) {
            return linkPathText();
        }
    }
    // The lock file existing at all refuses the worktree; status is only reused as scratch here.
    if (target.gitLockFile && ::lstat(target.gitLockFile->c_str(), &status) == 0) {
        return localized("Locked in git (git worktree lock).",
                         "Why a worktree was not removed: git keeps it locked");
    }
    // Example: at noon the cutoff is noon the day before, and a change at 12:01 that day is
    // recent.
    const TimePoint current = now();
    const TimePoint cutoff = current - kQuietPeriod;
    const std::string recent = localized("Changed in the last day; a session may be running.",
                                         "Why an item was not removed: it changed recently");
    if (target.projectQuietForADay) {
        const auto walk = scanners::ProjectActivity::newestChange(path, kProjectWalkLimit, stop);
        // An incomplete walk or a clone inside the project refuses it as recent, as does a newest
        // change after the cutoff.
        if (!walk.complete || walk.holdsClone || (walk.date && *walk.date > cutoff)) {
            return recent;
        }
        // Any of the project's git dates after the cutoff refuses it too.
        const auto gitDates = scanners::ProjectActivity::gitDates(path);
        if (std::any_of(gitDates.begin(), gitDates.end(),
                        [&](TimePoint date) { return date > cutoff; })) {
            return recent;
        }
    }
    if (target.quietForADay) {
        // No answer from newestChange passes; only a known change after the cutoff refuses.
        const auto newest = model::TemporaryFolders::newestChange(path, stop, current);
        if (newest && *newest > cutoff) {
            return recent;
        }
    }
    return std::nullopt;
}

bool Remover::anyUnchanged(const std::vector<FileTarget>& targets, std::stop_token stop) const {
    // True as soon as one target passes problem; an empty list gives false.
    return std::any_of(targets.begin(), targets.end(),
                       [&](const FileTarget& target) { return !problem(target, stop); });
}

std::optional<std::string> Remover::runningProblem(const std::string& path,
                                                   std::stop_token stop) const {
    const platform::RunningApps* apps = m_with.runningApps.get();
    // Applications compare by resolved path; when the path can't be resolved or no running-app
    // list is set the check passes.
    if (path.ends_with(".app")) {
        const auto resolved = platform::realPath(path);
        if (!resolved || apps == nullptr) {
            return std::nullopt;
        }
        for (const platform::RunningApp& app : apps->list()) {
            if (app.bundlePath.empty()) {
                continue;
            }
            if (const auto bundle = platform::realPath(app.bundlePath);
                bundle && *bundle == *resolved) {
                return runningText();
            }
        }
        return std::nullopt;
    }
    if (path.ends_with(".avd")) {
        // Removes the ".avd" suffix: "Pixel.avd" becomes the emulator name "Pixel".
        std::string name = platform::lastComponent(path);
        name.resize(name.size() - 4);
        const auto running = scanners::AndroidScanner::runningAVDs(m_with.tools, stop);
        // When the running emulators can't be listed the emulator counts as running and is
        // refused.
        if (!running || running->contains(name)) {
            return runningText();
        }
        return std::nullopt;
    }
    // An editor owning the path is looked for first; the browser check runs only when none is
    // found.
    auto owner = scanners::EditorsScanner::runningOwner(path, apps);
    if (!owner) {
        owner = scanners::BrowserCachesScanner::runningOwner(path, m_with.home, apps);
    }
    if (owner) {
        return localized("Running. Quit %@ to clean its cache.",
                         "Why a cache was not removed; %@ is the editor or browser that uses it",
                         {*owner});
    }
    return std::nullopt;
}

std::optional<std::string> Remover::usedByRunningApp(const FileTarget& target) const {
    // Nothing to match, or no list of running apps, passes.
    if (target.usedWhileRunning.empty() || !m_with.runningApps) {
        return std::nullopt;
    }
    const auto& names = target.usedWhileRunning;
    const auto listed = [&](const std::string& text) {
        return std::find(names.begin(), names.end(), text) != names.end();
    };
    for (const platform::RunningApp& app : m_with.runningApps->list()) {
        // A bundle identifier must match exactly; an app's name is lowercased before it is looked
        // up among the target's names.
        if ((!app.bundleIdentifier.empty() && listed(app.bundleIdentifier)) ||
            (!app.name.empty() && listed(lowercased(app.name)))) {
            return runningText();
        }
    }
    return std::nullopt;
}

bool Remover::wasMoved(const FileTarget& target) const {
    // m_movedLock guards the set of moved targets, which wasMoved and recordMoved may reach from
    // different threads.
    const std::lock_guard lock(m_movedLock);
    return m_movedTargets.contains(target);
}

void Remover::recordMoved(const FileTarget& target) {
    const std::lock_guard lock(m_movedLock);
    m_movedTargets.insert(target);
}

Remover::Outcome Remover::moveToTrash(const std::vector<FileTarget>& targets,
                                      std::stop_token stop) {
    // A target this remover already moved whose path is now gone is skipped, so retrying a batch
    // that failed halfway starts at what is left.
    std::vector<const FileTarget*> pending;
    for (const FileTarget& target : targets) {
        struct stat status {};
        if (wasMoved(target) && ::lstat(target.path.c_str(), &status) != 0) {
            continue;
        }
        pending.push_back(&target);
    }
    // Every target already moved and gone: reported as gone, not as success.
    if (pending.empty()) {
        return Failed{goneText()};
    }
    // The mount table is read once and shared by every target's mount check.
    const MountsInside::Table mountTable = MountsInside::Table::read();
    // Every check runs for every pending target before any move, so one refusal leaves all of them
    // in place.
    for (const FileTarget* target : pending) {
        MountsInside::Met met(target->device);
        auto reason = problem(*target, stop, &met);
        if (!reason) {
            // The walk's record is offered only for folders, the only targets whose fingerprint
            // walk fed it.
            reason = mountProblem(target->path, mountTable, target->tree ? &met : nullptr, stop);
        }
        if (!reason) {
            reason = runningProblem(target->path, stop);
        }
        if (!reason) {
            reason = usedByRunningApp(*target);
        }
        if (reason) {
            return Failed{std::move(*reason)};
        }
    }
    // Each move rechecks every application in the batch, not only its own path, for running.
    std::vector<std::string> applications;
    for (const FileTarget* target : pending) {
        if (target->path.ends_with(".app")) {
            applications.push_back(target->path);
        }
    }
    // Moves go in order and stop at the first failure; those moved before it stay in the Trash.
    for (const FileTarget* target : pending) {
        if (auto reason = moveOne(*target, applications, stop)) {
            return Failed{std::move(*reason)};
        }
    }
    return MovedToTrash{};
}

std::optional<std::string> Remover::moveOne(const FileTarget& target,
                                            const std::vector<std::string>& applications,
                                            std::stop_token stop) {
    // Checked again because time has passed since the batch was checked.
    if (auto reason = problem(target, stop)) {
        return reason;
    }
    // A set drops duplicates, so the target's own path is checked once even when it is one of the
    // applications.
    std::set<std::string> owners(applications.begin(), applications.end());
    owners.insert(target.path);
    for (const std::string& path : owners) {
        if (auto reason = runningProblem(path, stop)) {
            return reason;
        }
    }
    if (auto reason = usedByRunningApp(target)) {
        return reason;
    }
    // Go keeps its module cache read-only; the Trash can take it only once its owner may write.
    std::optional<WritableTree> madeWritable;
    if (!m_with.home.empty() && target.path == m_with.home + "/go/pkg/mod") {
        madeWritable = WritableTree::make(target.path, stop);
        // Checked again after the permission change; when refused, restore undoes the change
        // before returning.
        if (auto reason = problem(target, stop)) {
            madeWritable->restore();
            return reason;
        }
    }
    auto reason = renameIntoTrash(target, stop);
    // Restored only on failure: after a successful rename the tree lies in the Trash.
    if (reason && madeWritable) {
        madeWritable->restore();
    }
    return reason;
}

std::optional<std::string> Remover::renameIntoTrash(const FileTarget& target,
                                                    std::stop_token stop) {
    // Optional callbacks at this point and once the folder is open; without them nothing is
    // called.
    if (m_hooks.beforeMove) {
        m_hooks.beforeMove(target);
    }
    const std::string parentPath = platform::parentFolder(target.path);
    const std::string name = platform::lastComponent(target.path);
    // The parent is opened without following links; the rename then works on this descriptor, not
    // on the path text.
    auto opened = platform::openLinkFreeFolder(parentPath);
    if (const auto* error = std::get_if<platform::LinkFreeFolderError>(&opened)) {
        if (error->passesThroughLink) {
            return linkPathText();
        }
        // A missing folder reads as gone; any other error as an unreadable folder.
        return error->error == ENOENT ? goneText()
                                      : localized("Its folder can't be read.",
                                                  "Why an item was not removed: the folder that "
                                                  "holds it can't be read");
    }
    const platform::UniqueFd& folder = std::get<platform::UniqueFd>(opened);
    struct stat folderStatus {};
    // The open folder's device and inode are kept so the last look can tell whether the path still
    // reaches this same folder.
    if (::fstat(folder.get(), &folderStatus) != 0) {
        return localized("Its folder can't be read.",
                         "Why an item was not removed: the folder that holds it can't be read");
    }
    if (m_hooks.folderOpened) {
        m_hooks.folderOpened(target);
    }
    // Right before the rename: the entry in the folder we hold is still the one checked, and
    // that folder is still the one its path names, reached without a link.
    const auto lastLook = [&](const struct stat& entry) -> std::optional<std::string> {
        // Runs on the entry trashEntry passes in, which must still be the scanned entry and not a
        // link.
        if (S_ISLNK(entry.st_mode)) {
            return localized("It is a symbolic link.",
                             "Why an item was not removed: it is a link, not the item itself");
        }
        if (!isScannedEntry(target, entry)) {
            return changedText();
        }
        // The path is opened again: a link now on it refuses as a link, any other error as
        // changed.
        auto again = platform::openLinkFreeFolder(parentPath);
        if (const auto* error = std::get_if<platform::LinkFreeFolderError>(&again)) {
            return error->passesThroughLink ? linkPathText() : changedText();
        }
        // Reached without a link but another folder (one mounted over it, or put in its place):
        // not the folder the scan saw.
        struct stat now {};
        if (::fstat(std::get<platform::UniqueFd>(again).get(), &now) != 0 ||
            now.st_dev != folderStatus.st_dev || now.st_ino != folderStatus.st_ino) {
            return changedText();
        }
        return std::nullopt;
    };
    // Between the last look and the rename another entry can take the name; what arrived in
    // the Trash is checked, and anything but the scanned item goes back.
    const auto arrived = [&](const struct stat& entry) -> std::optional<std::string> {
        if (!isScannedEntry(target, entry)) {
            return changedText();
        }
        return std::nullopt;
    };
    // trashEntry gets the held folder, the name in it and both checks; no failure means the item
    // is in the Trash and is recorded as moved.
    const auto failure =
        m_with.trash->trashEntry(folder.get(), name, target.path, lastLook, arrived, stop);
    if (!failure) {
        recordMoved(target);
        return std::nullopt;
    }
    // Something else was trashed under the name and couldn't be put back; the user is told where
    // it lies.
    if (!failure->keptInTrashAs.empty()) {
        return localized("It changed since the scan. What took its place went to the Trash as "
                         "\u201C%@\u201D and couldn't be put back. Scan again.",
                         "Why an item was not removed: another file took its name at the last "
                         "moment and its old name was taken again; %@ is where it lies in the "
                         "Trash",
                         {failure->keptInTrashAs});
    }
    // An application the file manager may not move goes to Finder, which can ask for a password;
    // where there is no Finder to ask, the move's own reason stands.
    if ((failure->error == EACCES || failure->error == EPERM) &&
        model::AllowedPlaces::isApplicationsApp(target.path, m_with.systemPaths) &&
        FinderTrash::isAvailable(m_with.tools)) {
        return trashWithFinder(target, folder.get(), name, stop);
    }
    // Every other failure gets its text from trashFailureText.
    return model::trashFailureText(*failure);
}

// Finder moves by path: the entry is looked at right before it is handed over, and afterwards
// the scanned item must not still lie in its folder under another name.
std::optional<std::string> Remover::trashWithFinder(const FileTarget& target, int folder,
                                                    const std::string& name, std::stop_token stop) {
    // The entry is looked at through the held folder without following a link.
    struct stat entry {};
    if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        return goneText();
    }
    if (!isScannedEntry(target, entry)) {
        return changedText();
    }
    // Finder is given the path, not the held folder, so the entry may change between this look and
    // the move.
    auto reason = FinderTrash::trash(target.path, m_with.tools, stop);
    if (reason) {
        return reason;
    }
    // Finder reporting success is not enough: the scanned device and inode still in the folder
    // under any name means the move did not happen.
    if (holdsEntry(folder, target)) {
        return changedText();
    }
    recordMoved(target);
    return std::nullopt;
}

Remover::Outcome Remover::remove(const model::CleanupItem& item, std::stop_token stop) {
    // Each removal kind goes to its own way; the Trash row is refused, and the last branch covers
    // every kind not named above.
    return std::visit(
        [&](const auto& removal) -> Outcome {
            using Kind = std::decay_t<decltype(removal)>;
            if constexpr (std::is_same_v<Kind, model::TrashRemoval>) {
                return moveToTrash(removal.targets, stop);
            } else if constexpr (std::is_same_v<Kind, model::EmptyTrash>) {
                return Failed{localized("The Trash is emptied with Empty Trash.",
                                        "Why the Trash row can't be cleaned like other items")};
            } else if constexpr (std::is_same_v<Kind, model::SimulatorDevice>) {
                return removeSimulatorDevice(removal, stop);
            } else if constexpr (std::is_same_v<Kind, model::SimulatorRuntime>) {
                return removeSimulatorRuntime(removal, stop);
            } else {
                return removeWithDocker(removal.operation, stop);
            }
        },
        item.removal);
}

} // namespace tarvik::services
