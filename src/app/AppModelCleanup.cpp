// Cleanups: preparing the session, the run item by item, and closing the sheet.

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "app/MoveSession.h"
#include "model/AllowedPlaces.h"
#include "model/NotScanned.h"
#include "model/Removal.h"
#include "model/Text.h"
#include "services/LastCopy.h"
#include "services/SelectionIndex.h"

#include <algorithm>
#include <utility>

namespace tarvik::app {

namespace {

using model::CategoryID;
using services::isAtOrInside;

// The order of removal by kind: everything that goes to the Trash first, then docker's
// containers, images, volumes and build cache, then the simulator's devices and runtimes.
int kindNumber(const model::Removal& removal) {
    // Docker removals take 1 plus the index of their operation's alternative, so the first
    // alternative sorts as 1. Anything not matched here, including items moved to the Trash, gets
    // 0 and sorts first, and emptying the Trash (7) sorts last.
    if (const auto* docker = std::get_if<model::DockerRemoval>(&removal)) {
        return 1 + static_cast<int>(docker->operation.index());
    }
    if (std::holds_alternative<model::SimulatorDevice>(removal)) {
        return 5;
    }
    if (std::holds_alternative<model::SimulatorRuntime>(removal)) {
        return 6;
    }
    if (std::holds_alternative<model::EmptyTrash>(removal)) {
        return 7;
    }
    return 0;
}

// True when the path is at or inside any one of the folders; an empty folder list gives false.
bool liesInside(const std::string& path, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& folder) { return isAtOrInside(path, folder); });
}

// An empty path list gives false, so an item with no paths is never taken as already gone with an
// earlier item.
bool allInside(const std::vector<std::string>& paths, const std::vector<std::string>& folders) {
    return !paths.empty() && std::all_of(paths.begin(), paths.end(), [&](const std::string& path) {
        return liesInside(path, folders);
    });
}

} // namespace

// Hands the remover the scan roots that lie on other disks, worked out from the current settings
// and the system paths. It runs before each cleanup or move, so a change to the scan roots since
// the last run is seen.
void AppModel::shareScanFolders() {
    m_environment.remover->setScanFoldersOnOtherDisks(model::AllowedPlaces::foldersOnOtherDisks(
        m_settings.store().scanRoots(), m_environment.systemPaths));
}

void AppModel::prepareCleanup() {
    // An open session is never replaced: its run could be going, and a second run would start
    // on the same items.
    if (m_cleanup || m_move) {
        return;
    }
    // The selection comes back deduplicated by id, duplicates first, so the stable sort below
    // keeps that order among items of equal kind and size.
    std::vector<model::CleanupItem> items = selectedItems();
    std::stable_sort(items.begin(), items.end(),
                     [](const model::CleanupItem& a, const model::CleanupItem& b) {
                         const int kindA = kindNumber(a.removal);
                         const int kindB = kindNumber(b.removal);
                         // Sorts by kind number, then by size from largest down. For example,
                         // trash items of 5 GB and 1 GB and a docker image come out as 5 GB, 1 GB,
                         // then the image.
                         return kindA != kindB ? kindA < kindB : a.size > b.size;
                     });
    // The filter runs after the sort, and its result replaces the list, so the session only ever
    // sees what it keeps.
    items = services::LastCopy::leaveOneOfEveryGroup(std::move(items),
                                                     result(CategoryID::duplicates).items);
    // Nothing is opened when the filter left no items or any category is still scanning; the sheet
    // then stays closed.
    if (items.empty() || isBusyScanning()) {
        return;
    }
    shareScanFolders();
    setCleanup(std::make_shared<CleanupSession>(std::move(items)));
}

bool AppModel::isSafeNow(const model::CleanupItem& item) {
    // The settings are read again if their file changed, so an item added to the Safe List while
    // the sheet was open is caught here.
    m_settings.store().readAgainIfChanged();
    return m_settings.store().isSafe(item);
}

// Put on the Safe List after the sheet opened: in the settings file by hand, or by another
// program.
std::string AppModel::onSafeListReason() {
    return model::Text::localized("It is on the Safe List, so it was left as it is.",
                                  "Why an item of a cleanup was not removed: it was put on the "
                                  "Safe List after the cleanup was asked for");
}

void AppModel::startCleanup() {
    // Only a session waiting for confirmation can start, so a second press while running or after
    // finishing does nothing.
    if (!m_cleanup || m_cleanup->phase() != CleanupSession::Phase::confirming) {
        return;
    }
    const std::shared_ptr<CleanupSession> session = m_cleanup;
    // The phase becomes running before any work is queued, so closeCleanup and rescan already
    // refuse from this point on.
    session->setPhase(CleanupSession::Phase::running);
    // The session is also kept as the last run, which outlives closing the sheet and is read by
    // cleanupSheetClosed.
    setLastRunCleanup(session);
    session->setTask(std::make_shared<TaskHandle>());
    auto run = std::make_shared<CleanupRun>();
    run->session = session;
    // The queued call runs after this method returns. The free space is read just before the first
    // item, and it stays unknown when there is no disk information.
    QMetaObject::invokeMethod(
        this,
        [this, run] {
            run->session->setFreeBefore(m_disk ? std::optional(m_disk->available) : std::nullopt);
            cleanupNext(run);
        },
        Qt::QueuedConnection);
}

void AppModel::cleanupNext(const std::shared_ptr<CleanupRun>& run) {
    CleanupSession& session = *run->session;
    const std::vector<model::CleanupItem>& items = session.items();
    // Each pass either skips an item at once or starts one background removal and returns.
    // cleanupItemDone then calls back in with the next index. A stop request is only checked here,
    // between items.
    while (run->next < items.size() && !session.stopRequested()) {
        const model::CleanupItem& item = items[run->next];
        if (allInside(model::removalPaths(item.removal), run->removedPaths)) {
            // It went with an earlier item.
            Selection selection = m_selection;
            // Such an item is unticked but not recorded, so it counts neither as removed nor as
            // failed.
            selection.erase(item.id);
            setSelection(std::move(selection));
            ++run->next;
            continue;
        }
        if (isSafeNow(item)) {
            // The item is recorded as failed with the Safe List reason and stays ticked and in the
            // results.
            session.record(item, services::Remover::Failed{onSafeListReason()});
            ++run->next;
            continue;
        }
        session.setCurrent(item.title);
        // The duplicates list and the items from this one to the end are passed, so copies that
        // later items will remove are taken into account.
        std::optional<std::vector<model::FileTarget>> survivors =
            services::LastCopy::survivingCopies(
                item, result(CategoryID::duplicates).items,
                std::span<const model::CleanupItem>(items).subspan(run->next));
        // The run (and its session) stays on the main thread; the removal's thread fills only
        // the outcome.
        auto outcome = std::make_shared<services::Remover::Outcome>();
        runInBackground(
            [item, survivors = std::move(survivors), remover = m_environment.remover,
             outcome](std::stop_token stop) {
                // When copies must survive and none of them is still unchanged, the item is failed
                // with the no-copy-left reason and the remover is never called.
                if (survivors && !remover->anyUnchanged(*survivors, stop)) {
                    *outcome = services::Remover::Failed{services::LastCopy::noCopyLeft()};
                } else {
                    *outcome = remover->remove(item, stop);
                }
                return std::function<void()>();
            },
            [this, run, item, outcome] { cleanupItemDone(run, item, std::move(*outcome)); },
            // The item stays as it was; the run goes on with the next one.
            [this, run, item] {
                cleanupItemDone(run, item, services::Remover::Failed{model::workNotStarted()});
            });
        return;
    }
    finishCleanup(run);
}

void AppModel::cleanupItemDone(const std::shared_ptr<CleanupRun>& run,
                               const model::CleanupItem& item, services::Remover::Outcome outcome) {
    // Every outcome is recorded, failures included. Only a success unticks the item and adds its
    // paths to the removed list, so later items inside those paths are skipped.
    run->session->record(item, outcome);
    if (!std::holds_alternative<services::Remover::Failed>(outcome)) {
        Selection selection = m_selection;
        selection.erase(item.id);
        setSelection(std::move(selection));
        for (std::string& path : model::removalPaths(item.removal)) {
            run->removedPaths.push_back(std::move(path));
        }
        removeFromResults(item, run->removedPaths);
    }
    ++run->next;
    // The run goes on with the next index whatever the outcome was.
    cleanupNext(run);
}

void AppModel::finishCleanup(const std::shared_ptr<CleanupRun>& run) {
    const std::shared_ptr<CleanupSession> session = run->session;
    // The session counts as stopped whenever a stop was asked for, even if the request came after
    // the last item.
    session->setStopped(session->stopRequested());
    // The third figure is the number processed less the number of failures. For example, 10
    // processed with 3 failures records 7.
    m_stats.store().recordCleanup(session->movedToTrash(), session->removedByTools(),
                                  session->processed() -
                                      static_cast<std::int64_t>(session->failures().size()));
    // The free space after the run, the finished phase, the Trash refresh and the task's end all
    // wait until the system state has been read again.
    refreshSystemStateThen([this, session] {
        session->setFreeAfter(m_disk ? std::optional(m_disk->available) : std::nullopt);
        session->setPhase(CleanupSession::Phase::finished);
        refreshTrash();
        // Docker results are scanned again only when containers were removed.
        if (session->removedContainers()) {
            rescan(CategoryID::docker);
        }
        session->task()->markDone();
        Q_EMIT workEnded();
    });
}

void AppModel::removeFromResults(const model::CleanupItem& item,
                                 const std::vector<std::string>& removedPaths) {
    Selection selection = m_selection;
    for (auto& [category, stored] : m_results) {
        // An item with the same id is dropped from every category it appears in. Trash items are
        // also dropped once all their paths lie inside what was removed. Other kinds are only
        // dropped by id.
        std::erase_if(stored.items, [&](const model::CleanupItem& other) {
            const bool drop = other.id == item.id ||
                              (std::holds_alternative<model::TrashRemoval>(other.removal) &&
                               allInside(model::removalPaths(other.removal), removedPaths));
            if (drop) {
                selection.erase(other.id);
            }
            return drop;
        });
    }
    setSelection(std::move(selection));
    // Dropping copies can leave a duplicate group with one member; that member is removed too,
    // before the index is rebuilt.
    removeLoneCopies();
    resultsDidChange();
}

void AppModel::stopCleanup() {
    if (m_cleanup) {
        // This only raises the flag. The item being removed still finishes, and cleanupNext stops
        // before the next one.
        m_cleanup->setStopRequested(true);
    }
}

void AppModel::closeCleanup() {
    // A running session can't be closed. A confirming or finished one is dropped, and a finished
    // run stays reachable as the last run.
    if (m_cleanup && m_cleanup->phase() == CleanupSession::Phase::running) {
        return;
    }
    setCleanup(nullptr);
}

void AppModel::cleanupSheetClosed() {
    // Only acts once per finished run, because the last run is cleared straight away.
    if (!m_lastRunCleanup || m_lastRunCleanup->phase() != CleanupSession::Phase::finished) {
        return;
    }
    const std::shared_ptr<CleanupSession> session = m_lastRunCleanup;
    setLastRunCleanup(nullptr);
    const std::int64_t freed = session->movedToTrash() + session->removedByTools();
    // The prompt appears only when something was freed and the stats show exactly one cleanup.
    if (freed > 0 && m_stats.stats().cleanups == 1) {
        setSupport(SupportPrompt::afterCleanup(freed));
    }
}

void AppModel::setLastRunCleanup(std::shared_ptr<CleanupSession> session) {
    m_lastRunCleanup = std::move(session);
    Q_EMIT lastRunCleanupChanged();
}

} // namespace tarvik::app
