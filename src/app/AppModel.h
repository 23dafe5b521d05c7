#pragma once
// The application's one state object: results, selection, navigation, the busy flags and every
// long job's handle. Lives on the main thread; screens read its fields, listen to one signal per
// field and call its operations. Workers never touch it: they post their results to it.

#include "app/AppEnvironment.h"
#include "app/MainThreadInbox.h"
#include "app/SettingsModel.h"
#include "app/SidebarDestination.h"
#include "app/StatsModel.h"
#include "app/SupportPrompt.h"
#include "app/TaskHandle.h"
#include "model/AppLanguage.h"
#include "model/CategoryID.h"
#include "model/CleanupItem.h"
#include "model/DiskSpace.h"
#include "model/ScanContext.h"
#include "model/ScanOutput.h"
#include "model/ScanProgress.h"
#include "services/StorageReport.h"
#include "services/UpdateChecker.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tarvik::app {

class CleanupSession;
class MoveSession;

class AppModel : public QObject {
    Q_OBJECT

public:
    using Results = std::map<model::CategoryID, model::CategoryResult>;
    using Selection = std::set<std::string>;
    // A toast confirms what was done, or warns of what went wrong.
    enum class ToastKind { confirmation, warning };

    // Starts measuring free space and Full Disk Access; no scan starts by itself.
    explicit AppModel(AppEnvironment environment, QObject* parent = nullptr);
    // Stops every job and waits for its threads; results still on their way are dropped.
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    const AppEnvironment& environment() const { return m_environment; }
    // The interface language this process started with, read once at construction.
    const model::AppLanguage::LaunchChoice& launchChoice() const { return m_launchChoice; }

    // Fields. The stores outlive every job of the model.
    SettingsModel& settings() { return m_settings; }
    const SettingsModel& settings() const { return m_settings; }
    StatsModel& stats() { return m_stats; }
    const StatsModel& stats() const { return m_stats; }
    // An assignment of an equal value notifies nobody, except for results (and the
    // sessions and the storage report, which notify on every assignment).
    const std::shared_ptr<model::ScanProgress>& progress() const { return m_progress; }
    const std::optional<SidebarDestination>& destination() const { return m_destination; }
    void setDestination(std::optional<SidebarDestination> destination);
    const std::optional<SidebarDestination>& pendingDestination() const {
        return m_pendingDestination;
    }
    void setPendingDestination(std::optional<SidebarDestination> destination);
    // The navigation guard, the one way a request changes the screen: nothing when destination
    // is already shown; held in pendingDestination (which raises "Clean the selected items?")
    // while items are ticked; otherwise shown.
    void requestDestination(std::optional<SidebarDestination> destination);
    const Results& results() const { return m_results; }
    // Item id to duplicate-group key, for the items of the duplicates category.
    const std::map<std::string, std::string>& duplicateGroupOf() const {
        return m_duplicateGroupOf;
    }
    // Duplicate-group key to the ids of its items, in list order.
    const std::map<std::string, std::vector<std::string>>& duplicateMembers() const {
        return m_duplicateMembers;
    }
    const Selection& selection() const { return m_selection; }
    // Ids as given; the tick rules of setSelected and setAll are not applied (Clear Selection).
    void setSelection(Selection selection);
    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    const std::optional<model::DiskSpace>& disk() const { return m_disk; }
    bool fullDiskAccess() const { return m_fullDiskAccess; }
    const std::shared_ptr<CleanupSession>& cleanup() const { return m_cleanup; }
    const std::shared_ptr<MoveSession>& move() const { return m_move; }
    // The report of the last storage run that was not stopped.
    const std::optional<services::StorageReport>& storage() const { return m_storage; }
    bool isAnalyzingStorage() const { return m_isAnalyzingStorage; }
    const std::shared_ptr<model::ScanProgress>& storageProgress() const {
        return m_storageProgress;
    }
    // The last storage run's task; the storage screens' Stop asks it to stop.
    const std::shared_ptr<TaskHandle>& storageTask() const { return m_storageTask; }
    bool isEmptyingTrash() const { return m_isEmptyingTrash; }
    const std::optional<QString>& toast() const { return m_toast; }
    // Of the toast shown; changes with it (toastChanged).
    ToastKind toastKind() const { return m_toastKind; }
    const std::optional<QString>& trashMessage() const { return m_trashMessage; }
    void setTrashMessage(std::optional<QString> message);
    const std::optional<SupportPrompt>& support() const { return m_support; }
    void setSupport(std::optional<SupportPrompt> prompt);
    bool isCheckingForUpdates() const { return m_isCheckingForUpdates; }
    bool isInstallingUpdate() const { return m_isInstallingUpdate; }
    const std::optional<QString>& updateInstallError() const { return m_updateInstallError; }
    // The running single-category rescans, each under its own id until it ends.
    const std::map<QUuid, std::shared_ptr<TaskHandle>>& rescanTasks() const {
        return m_rescanTasks;
    }

    // Measures free space and Full Disk Access off the main thread and stores both when done
    // (a failed measurement clears disk). Calls may overlap: the last to finish wins.
    // systemStateRefreshed follows each store.
    void refreshSystemState();

    // Scans. A full scan runs every scanner at once; each output is filtered and stored as it
    // arrives. Refused (silently) while a scan or rescan runs or a cleanup or move sheet is open.
    bool isBusyScanning() const;
    void startScan();
    // Stops the full scan and every rescan (not the storage run). They end through their own
    // last steps, keeping what arrived, with the stop notes.
    void stopScan();
    // The category's result; idle and empty when it has none.
    model::CategoryResult result(model::CategoryID category) const;
    // Scans again every category that the scanners of category fill. Refused while a full scan
    // or a cleanup run is going, a move sheet is open, or one of those categories is scanning.
    void rescan(model::CategoryID category);

    // Runs the storage analysis unless one runs. Only a stop of storageTask stops it (not
    // stopScan); a stopped run keeps the previous report and summary.
    void analyzeStorage();

    // Selection. Locked items and the Trash row can't be ticked, and one copy of every
    // duplicate group always stays unticked.
    // The ticked items that can be ticked: duplicates first, then the other categories in
    // order; an id listed twice comes back once.
    std::vector<model::CleanupItem> selectedItems() const;
    std::int64_t selectedSize() const;
    // Every ticked entry of the given categories' lists, counted as often as it is listed.
    std::int64_t selectedSize(std::span<const model::CategoryID> categories) const;
    // True when every other recorded copy of the item's group is ticked (or there is none).
    bool isLastUnselectedCopy(const model::CleanupItem& item) const;
    void setSelected(const model::CleanupItem& item, bool on);
    void setAll(const std::vector<model::CleanupItem>& items, bool selected);

    // Cleanup. prepareCleanup opens a session over the ticked items in the order of removal
    // (to the Trash first, largest first; then docker, then the simulator), leaving out what
    // would take the last copy of a duplicate group along. It opens nothing while nothing is
    // ticked, a scan or rescan runs, or a cleanup or move sheet is open.
    void prepareCleanup();
    // Runs the confirmed session: one item at a time on a worker, the stop flag read between
    // items; results and selection follow each removal.
    void startCleanup();
    // The run stops after the item in progress.
    void stopCleanup();
    // Closes the sheet unless the run is going.
    void closeCleanup();
    // The window's report that the sheet has gone: may open the donation sheet after the first
    // cleanup that freed bytes.
    void cleanupSheetClosed();
    // The session last started, until cleanupSheetClosed has looked at it once it finished.
    const std::shared_ptr<CleanupSession>& lastRunCleanup() const { return m_lastRunCleanup; }

    // AI questions: copied to the clipboard as plain text, confirmed by a toast. The single
    // question is built off the main thread (it lists folders); the list names at most 150.
    void copyForAI(const model::CleanupItem& item);
    void copyListForAI(const std::vector<model::CleanupItem>& items, model::CategoryID category);

    // Safe list. Adding an item drops it and everything it now protects from the results; so
    // does a reading of the settings file that brought safe folders or items written there.
    void addToSafeList(const model::CleanupItem& item);
    void removeSafeItemsFromResults();
    // Takes the item off the list and scans its category again when that has a finished result.
    void removeFromSafeList(const std::string& id);

    // Puts text on the clipboard as plain text and confirms with the toast (a shared link).
    void copyText(const QString& text, const QString& toast);

    // Shows path in the file manager (never opens the item), off the main thread.
    void reveal(const std::string& path);
    // Puts path, in full, on the clipboard as plain text ("Copy Path").
    void copyPath(const std::string& path);

    // The category screens' size filter as stored under "sizeFilter": the raw integer, nothing
    // when missing or not an integer (the screens decide what a value means). Storing a
    // different value signals sizeFilterChanged, and so does another value read from the
    // settings file after someone else saved it.
    std::optional<std::int64_t> storedSizeFilter() const;
    void setStoredSizeFilter(std::int64_t value);
    // Opens an https or mailto address with the desktop; anything else is refused (false).
    bool openLink(const QUrl& url);

    // Empties the Trash (one emptying at a time); a failure goes to trashMessage. Then free
    // space and the Trash row are measured again.
    void emptyTrash();

    // Updates.
    const std::optional<services::UpdateChecker::Result>& updateResult() const {
        return m_updateResult;
    }
    // Refused while a check or an install runs.
    void checkForUpdates();
    // The menu command "Check for Updates…": shows the about screen (through the question about
    // ticked items when there are some) and checks.
    void checkForUpdatesCommand();
    // No install, scan, rescan, cleanup or move sheet, and no install done in this process.
    bool canInstallUpdate() const;
    void installUpdate(const services::UpdateChecker::Release& release);
    // A new copy replaced this one; the process is on its way out.
    bool isUpdateInstalled() const { return m_updateInstalled; }
    // This build's version, build number and product page; a release's download page.
    const services::UpdateChecker& updateChecker() const { return m_updateChecker; }
    // This copy can replace itself (a signed bundle in a folder it may write), and release names
    // a disk image it would accept.
    bool canInstall(const services::UpdateChecker::Release& release) const;
    // Starts a new instance of the application and quits this one through quitRequested (and so
    // through the quit guard); nothing happens when the new one can't start.
    void relaunch();

    // Moves one item to another disk. Refused while a scan or rescan runs, a cleanup or move
    // sheet is open, or the item can't move (no path, locked, a git worktree).
    void startMove(const model::CleanupItem& item, const QString& destination);
    // Closes the move sheet once the move has its outcome.
    void closeMove();

    // Quit guard. True while a cleanup runs or a move has no outcome yet.
    bool isChangingFiles() const;
    // Stops the cleanup after its current item and the move, then calls done once on the main
    // thread: when both have ended, or after the quit wait at the latest.
    void stopForQuit(std::function<void()> done);

Q_SIGNALS:
    void destinationChanged();
    void pendingDestinationChanged();
    void resultsChanged();
    void selectionChanged();
    void isScanningChanged();
    void hasScannedChanged();
    void diskChanged();
    void fullDiskAccessChanged();
    void cleanupChanged();
    void moveChanged();
    void storageChanged();
    void isAnalyzingStorageChanged();
    void storageTaskChanged();
    void isEmptyingTrashChanged();
    void toastChanged();
    void trashMessageChanged();
    void supportChanged();
    void isCheckingForUpdatesChanged();
    void isInstallingUpdateChanged();
    void updateInstallErrorChanged();
    void lastRunCleanupChanged();
    void scanTaskChanged();
    void rescanTasksChanged();
    void updateResultChanged();
    void sizeFilterChanged();
    // After refreshSystemState() stored what its probes returned.
    void systemStateRefreshed();
    // After the Trash row was measured again and stored.
    void trashRefreshed();
    // A cleanup run or a move has run its last step.
    void workEnded();
    // The model asks the application to quit through its quit guard (after an update).
    void quitRequested();

private:
    friend class AppModelTestAccess;

    struct ScanRun {
        std::chrono::system_clock::time_point started;
        std::size_t remaining = 0;
    };
    struct RescanRun {
        std::set<model::CategoryID> categories;
        std::size_t remaining = 0;
    };

    std::chrono::system_clock::time_point now() const;
    std::shared_ptr<const model::ScanContext> makeContext();
    // Runs each scanner on its own thread of task; every output comes back through deliver.
    void runScanners(const std::shared_ptr<TaskHandle>& task,
                     const std::vector<const model::Scanner*>& scanners,
                     std::shared_ptr<const model::ScanContext> context,
                     std::function<void(model::ScanResults)> deliver);
    void scanOutputArrived(const std::shared_ptr<TaskHandle>& task, model::ScanResults outputs);
    void finishScan();
    void rescanOutputArrived(const QUuid& id, const std::shared_ptr<TaskHandle>& task,
                             model::ScanResults outputs);
    void finishRescan(const QUuid& id);
    // Marks every category of categories still scanning as done, with the stop note if stopped.
    void endScanning(const std::set<model::CategoryID>& categories, bool stopped);

    void apply(model::ScanResults outputs, bool stopped);
    bool keeps(const model::CleanupItem& item) const;
    // Drops copies left without another copy; true when something was dropped.
    bool removeLoneCopies();
    void indexDuplicates();
    // Call after every change of m_results: rebuilds the duplicate index and notifies.
    void resultsDidChange();

    std::optional<std::string> duplicateGroup(const model::CleanupItem& item) const;
    bool isTickable(const model::CleanupItem& item) const;

    void setIsScanning(bool value);
    void setHasScanned(bool value);
    void setDisk(std::optional<model::DiskSpace> value);
    void setFullDiskAccess(bool value);
    void setCleanup(std::shared_ptr<CleanupSession> session);
    void setMove(std::shared_ptr<MoveSession> session);
    void setScanTask(std::shared_ptr<TaskHandle> task);
    void setIsAnalyzingStorage(bool value);
    void setStorageTask(std::shared_ptr<TaskHandle> task);
    void storageArrived(const std::shared_ptr<TaskHandle>& task, services::StorageReport report);

    struct CleanupRun {
        std::shared_ptr<CleanupSession> session;
        std::size_t next = 0;
        // The paths of every item removed so far in this run, in order.
        std::vector<std::string> removedPaths;
    };

    // Runs work on a thread of its own; the operation it returns runs on the main thread,
    // followed by then. Only work goes to the thread: then, which may hold sessions and runs,
    // never leaves the main thread. The thread is kept (and stopped and joined by the
    // destructor) until it has delivered. When no thread can be had, long work (given
    // refused) doesn't run: refused runs on the main thread, after this returns, instead of
    // work and then. Short work then runs on the calling thread before this returns.
    void runInBackground(std::function<std::function<void()>(std::stop_token)> work,
                         std::function<void()> then = {}, std::function<void()> refused = {});
    void backgroundDelivered(const std::shared_ptr<TaskHandle>& task,
                             const std::function<void()>& delivered);
    // refreshSystemState, then then() once the measurement is stored.
    void refreshSystemStateThen(std::function<void()> then);
    // Asks every short job and the move to stop (their tools are ended; nothing is joined).
    void stopBackgroundWork();
    // Hands the scan folders on other disks to the removal engine.
    void shareScanFolders();
    // On the Safe List as the settings file holds it now (a hand edit or another program may
    // have changed it since it was read): asked right before an item is removed or moved.
    bool isSafeNow(const model::CleanupItem& item);
    // Why a cleanup or a move left an item that is on the Safe List.
    static std::string onSafeListReason();
    void cleanupNext(const std::shared_ptr<CleanupRun>& run);
    void cleanupItemDone(const std::shared_ptr<CleanupRun>& run, const model::CleanupItem& item,
                         services::Remover::Outcome outcome);
    void finishCleanup(const std::shared_ptr<CleanupRun>& run);
    // Drops item, and every Trash item whose paths all lie at or inside removedPaths, from the
    // results and the selection; then the copies left alone.
    void removeFromResults(const model::CleanupItem& item,
                           const std::vector<std::string>& removedPaths);
    void refreshTrash();
    void showToast(QString text, ToastKind kind = ToastKind::confirmation);
    void setToast(std::optional<QString> text, ToastKind kind = ToastKind::confirmation);
    void setIsEmptyingTrash(bool value);
    void setLastRunCleanup(std::shared_ptr<CleanupSession> session);
    void setIsCheckingForUpdates(bool value);
    void setIsInstallingUpdate(bool value);
    void setUpdateInstallError(std::optional<QString> text);
    void setUpdateResult(std::optional<services::UpdateChecker::Result> result);

    AppEnvironment m_environment;
    const model::AppLanguage::LaunchChoice m_launchChoice;
    SettingsModel m_settings;
    StatsModel m_stats;
    // The size filter last signalled.
    std::optional<std::int64_t> m_sizeFilter;

    const std::shared_ptr<model::ScanProgress> m_progress;
    std::optional<SidebarDestination> m_destination = SidebarDestination::overview();
    std::optional<SidebarDestination> m_pendingDestination;
    Results m_results;
    std::map<std::string, std::string> m_duplicateGroupOf;
    std::map<std::string, std::vector<std::string>> m_duplicateMembers;
    Selection m_selection;
    bool m_isScanning = false;
    bool m_hasScanned = false;
    std::optional<model::DiskSpace> m_disk;
    bool m_fullDiskAccess = false;
    std::shared_ptr<CleanupSession> m_cleanup;
    std::shared_ptr<MoveSession> m_move;
    std::optional<services::StorageReport> m_storage;
    bool m_isAnalyzingStorage = false;
    const std::shared_ptr<model::ScanProgress> m_storageProgress;
    std::shared_ptr<TaskHandle> m_storageTask;
    bool m_isEmptyingTrash = false;
    std::optional<QString> m_toast;
    ToastKind m_toastKind = ToastKind::confirmation;
    std::optional<QString> m_trashMessage;
    std::optional<SupportPrompt> m_support;
    bool m_isCheckingForUpdates = false;
    bool m_isInstallingUpdate = false;
    std::optional<QString> m_updateInstallError;
    std::shared_ptr<CleanupSession> m_lastRunCleanup;
    std::shared_ptr<TaskHandle> m_scanTask;
    std::map<QUuid, std::shared_ptr<TaskHandle>> m_rescanTasks;

    ScanRun m_scanRun;
    std::map<QUuid, RescanRun> m_rescanRuns;
    // The measurements of refreshSystemState still running (and some that ended).
    std::vector<std::shared_ptr<TaskHandle>> m_measurements;
    // The short jobs of runInBackground still running (and some that ended), each with what
    // runs after its result.
    struct BackgroundJob {
        std::shared_ptr<TaskHandle> task;
        std::function<void()> then;
    };
    std::vector<BackgroundJob> m_background;
    std::optional<services::UpdateChecker::Result> m_updateResult;
    services::UpdateChecker m_updateChecker;
    // The new copy is in place: this process must not install again before it quits.
    bool m_updateInstalled = false;
    // Where every worker hands its result back.
    MainThreadInbox m_inbox;
};

} // namespace tarvik::app
