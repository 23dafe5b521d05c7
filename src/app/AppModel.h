#pragma once
// The application's one state object: results, selection, navigation, the busy flags and every
// long job's handle. Lives on the main thread; screens read its fields, listen to one signal per
// field and call its operations. Workers never touch it: they post their results to it.

#include "app/AppEnvironment.h"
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

#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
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
    // After refreshSystemState() stored what its probes returned.
    void systemStateRefreshed();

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

    AppEnvironment m_environment;
    const model::AppLanguage::LaunchChoice m_launchChoice;
    SettingsModel m_settings;
    StatsModel m_stats;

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
};

} // namespace tarvik::app
