// Full scans, single-category rescans, the filtering of what scanners return and the duplicate
// index.

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "model/NotScanned.h"
#include "model/Removal.h"
#include "model/Text.h"
#include "scanners/developer/KnownLocations.h"

#include <algorithm>
#include <utility>

namespace tarvik::app {

namespace {

using model::CategoryID;
using model::CategoryResult;

// Added by apply to each list that arrives after a stop was asked for.
std::string stoppedListNote() {
    return model::Text::localized("The scan was stopped; this list may be incomplete.",
                                  "Note above a category's list when a scan was stopped");
}

// Added by endScanning to categories that never delivered before the scan ended stopped.
std::string stoppedCategoryNote() {
    return model::Text::localized(
        "The scan was stopped before this category finished.",
        "Note above a category's list when the scan was stopped before it was scanned");
}

CategoryResult scanningResult() {
    CategoryResult result;
    result.state = CategoryResult::State::scanning;
    return result;
}

} // namespace

bool AppModel::isBusyScanning() const {
    // A full scan or any category still marked as scanning, as a rescan leaves it, counts as busy.
    return m_isScanning || std::any_of(m_results.begin(), m_results.end(), [](const auto& entry) {
               return entry.second.state == CategoryResult::State::scanning;
           });
}

model::CategoryResult AppModel::result(model::CategoryID category) const {
    const auto found = m_results.find(category);
    // A copy is returned. An unknown category gives an empty default result rather than failing.
    return found == m_results.end() ? CategoryResult{} : found->second;
}

std::shared_ptr<const model::ScanContext> AppModel::makeContext() {
    // Full disk access is asked again on each scan and counts as false when no check is supplied.
    setFullDiskAccess(m_environment.hasFullDiskAccess && m_environment.hasFullDiskAccess());
    auto context = std::make_shared<model::ScanContext>();
    context->home = m_environment.home;
    context->roots = m_settings.store().scanRoots();
    context->progress = m_progress;
    context->now = now();
    context->fullDiskAccess = m_fullDiskAccess;
    const std::vector<std::string>& safeFolders = m_settings.store().safeFolders();
    context->safeFolders = std::set<std::string>(safeFolders.begin(), safeFolders.end());
    context->tools = m_environment.tools;
    context->systemPaths = m_environment.systemPaths;
    context->runningApps = m_environment.runningApps;
    context->trash = m_environment.trash;
    // One shared, read-only snapshot is given to every scanner thread, so later settings changes
    // don't reach a scan already running.
    return context;
}

void AppModel::runScanners(const std::shared_ptr<TaskHandle>& task,
                           const std::vector<const model::Scanner*>& scanners,
                           std::shared_ptr<const model::ScanContext> context,
                           std::function<void(model::ScanResults)> deliver) {
    for (const model::Scanner* scanner : scanners) {
        const bool isStarted = task->start([this, scanner, context, deliver](std::stop_token stop) {
            model::ScanResults outputs = scanner->scan(*context, stop);
            m_inbox.post(
                [deliver, outputs = std::move(outputs)]() mutable { deliver(std::move(outputs)); });
        });
        // A scanner that couldn't start still delivers not-scanned results. The remaining count
        // then still reaches zero and the scan finishes.
        if (!isStarted) {
            // The scan goes on without it; its categories say they weren't scanned.
            m_inbox.post(
                [deliver, outputs = model::notScannedResults(scanner->categories())]() mutable {
                    deliver(std::move(outputs));
                });
        }
    }
}

void AppModel::startScan() {
    if (isBusyScanning() || m_cleanup || m_move) {
        return;
    }
    // The context is built before the results are cleared, from the settings as they are now.
    auto context = makeContext();
    const auto started = now();
    analyzeStorage();
    m_progress->reset();
    setSelection({});
    m_results.clear();
    for (const CategoryID category : model::allCategories()) {
        // Every category shows as scanning until one of its scanners delivers, or finishScan ends
        // it.
        m_results[category] = scanningResult();
    }
    resultsDidChange();
    setIsScanning(true);

    auto task = std::make_shared<TaskHandle>();
    setScanTask(task);
    m_scanRun = ScanRun{started, m_environment.scanners.size()};
    // With no scanners nothing would ever deliver, so the finish is posted directly. It is skipped
    // if another scan task has replaced this one by then.
    if (m_environment.scanners.empty()) {
        m_inbox.post([this, weak = std::weak_ptr<TaskHandle>(task)] {
            if (weak.lock() == m_scanTask) {
                finishScan();
            }
        });
        return;
    }
    runScanners(task, m_environment.scanners, std::move(context),
                [this, weak = std::weak_ptr<TaskHandle>(task)](model::ScanResults outputs) {
                    if (const auto owner = weak.lock()) {
                        scanOutputArrived(owner, std::move(outputs));
                    }
                });
}

void AppModel::scanOutputArrived(const std::shared_ptr<TaskHandle>& task,
                                 model::ScanResults outputs) {
    // Outputs from a task that is no longer the current scan are dropped.
    if (task != m_scanTask) {
        return;
    }
    apply(std::move(outputs), task->isStopRequested());
    // When the count of scanners still to deliver reaches zero, the scan finishes. For example,
    // with 3 scanners, the third delivery finishes it.
    if (--m_scanRun.remaining == 0) {
        finishScan();
    }
}

void AppModel::finishScan() {
    const std::shared_ptr<TaskHandle> task = m_scanTask;
    const bool stopped = task->isStopRequested();
    std::set<CategoryID> every(model::allCategories().begin(), model::allCategories().end());
    // Categories still scanning at the end are marked done, with the stopped note if a stop was
    // asked for.
    endScanning(every, stopped);
    setIsScanning(false);
    setHasScanned(true);
    if (!stopped) {
        // Stats are recorded only for scans that ran to the end.
        m_stats.store().recordScan(m_scanRun.started, m_results);
    }
    // Every scanner has delivered; this only waits for their threads to exit.
    task->join();
    task->markDone();
    refreshSystemState();
}

void AppModel::stopScan() {
    if (m_scanTask) {
        // Stop is only asked for, on the full scan and on every rescan; the results still arrive
        // and are applied with the stopped note.
        m_scanTask->requestStop();
    }
    for (const auto& [id, task] : m_rescanTasks) {
        task->requestStop();
    }
}

void AppModel::rescan(model::CategoryID category) {
    // A confirming cleanup doesn't block a rescan; a running one does.
    if (m_isScanning || (m_cleanup && m_cleanup->phase() == CleanupSession::Phase::running) ||
        m_move || result(category).state == CategoryResult::State::scanning) {
        return;
    }
    std::vector<const model::Scanner*> scanners;
    std::set<CategoryID> categories;
    for (const model::Scanner* scanner : m_environment.scanners) {
        const std::vector<CategoryID> filled = scanner->categories();
        if (std::find(filled.begin(), filled.end(), category) != filled.end()) {
            scanners.push_back(scanner);
            // Every category of each matching scanner is reset too, since its delivery replaces
            // all of them. For example, rescanning A with a scanner that fills A and B also
            // rescans B.
            categories.insert(filled.begin(), filled.end());
        }
    }
    if (scanners.empty()) {
        return; // nothing could fill it
    }
    for (const CategoryID filled : categories) {
        const auto found = m_results.find(filled);
        // The rescan is refused if any of those categories is still scanning from another run.
        if (found != m_results.end() && found->second.state == CategoryResult::State::scanning) {
            return;
        }
    }
    auto context = makeContext();
    if (categories.contains(CategoryID::projects)) {
        m_progress->reset();
    }
    Selection selection = m_selection;
    for (const CategoryID filled : categories) {
        // Items of the reset categories are unticked before their lists are emptied.
        for (const model::CleanupItem& item : result(filled).items) {
            selection.erase(item.id);
        }
        m_results[filled] = scanningResult();
    }
    for (const CategoryID other : model::allCategories()) {
        // Categories missing from the results are added with empty default results.
        m_results.try_emplace(other);
    }
    setSelection(std::move(selection));
    resultsDidChange();

    const QUuid id = QUuid::createUuid();
    auto task = std::make_shared<TaskHandle>();
    // The id ties this rescan's task to its run, so several rescans can be going at once.
    m_rescanTasks[id] = task;
    m_rescanRuns[id] = RescanRun{categories, scanners.size()};
    Q_EMIT rescanTasksChanged();
    runScanners(task, scanners, std::move(context),
                [this, id, weak = std::weak_ptr<TaskHandle>(task)](model::ScanResults outputs) {
                    if (const auto owner = weak.lock()) {
                        rescanOutputArrived(id, owner, std::move(outputs));
                    }
                });
}

void AppModel::rescanOutputArrived(const QUuid& id, const std::shared_ptr<TaskHandle>& task,
                                   model::ScanResults outputs) {
    const auto found = m_rescanTasks.find(id);
    // Outputs are dropped when this id's task is gone or was replaced.
    if (found == m_rescanTasks.end() || found->second != task) {
        return;
    }
    apply(std::move(outputs), task->isStopRequested());
    if (--m_rescanRuns[id].remaining == 0) {
        finishRescan(id);
    }
}

void AppModel::finishRescan(const QUuid& id) {
    const std::shared_ptr<TaskHandle> task = m_rescanTasks.at(id);
    endScanning(m_rescanRuns.at(id).categories, task->isStopRequested());
    // The rescan is taken out of both maps before the join, and listeners are told the task list
    // changed.
    m_rescanRuns.erase(id);
    m_rescanTasks.erase(id);
    Q_EMIT rescanTasksChanged();
    task->join();
    task->markDone();
    refreshSystemState();
}

void AppModel::endScanning(const std::set<model::CategoryID>& categories, bool stopped) {
    bool changed = false;
    for (const CategoryID category : categories) {
        const auto found = m_results.find(category);
        // Categories no longer scanning, because their outputs arrived, are left as delivered.
        if (found == m_results.end() || found->second.state != CategoryResult::State::scanning) {
            continue;
        }
        found->second.state = CategoryResult::State::done;
        if (stopped) {
            found->second.notes.push_back(stoppedCategoryNote());
        }
        changed = true;
    }
    if (changed) {
        resultsDidChange();
    }
}

bool AppModel::keeps(const model::CleanupItem& item) const {
    // Items on the Safe List are left out of the results entirely, not just unticked.
    if (m_settings.store().isSafe(item)) {
        return false;
    }
    // Data of the system's own sync services is never offered, wherever a scanner found it.
    const std::vector<std::string> paths = model::removalPaths(item.removal);
    return std::none_of(paths.begin(), paths.end(), [&](const std::string& path) {
        return scanners::KnownLocations::isSyncServiceData(path, m_environment.home);
    });
}

void AppModel::apply(model::ScanResults outputs, bool stopped) {
    // Each delivered category is replaced as a whole and marked done. Filtered items are dropped,
    // and the scanner's notes and summary are kept.
    for (auto& [category, output] : outputs) {
        CategoryResult stored;
        stored.state = CategoryResult::State::done;
        for (model::CleanupItem& item : output.items) {
            if (keeps(item)) {
                stored.items.push_back(std::move(item));
            }
        }
        stored.notes = std::move(output.notes);
        if (stopped) {
            stored.notes.push_back(stoppedListNote());
        }
        stored.summary = std::move(output.summary);
        m_results[category] = std::move(stored);
    }
    // Filtering can leave a duplicate group with a single copy, which is then removed.
    removeLoneCopies();
    resultsDidChange();
}

bool AppModel::removeLoneCopies() {
    const auto found = m_results.find(CategoryID::duplicates);
    if (found == m_results.end()) {
        return false;
    }
    std::vector<model::CleanupItem>& items = found->second.items;
    std::map<std::string, int> counts;
    for (const model::CleanupItem& item : items) {
        if (item.duplicateGroup) {
            // Counts the copies left in each group; items without a group are never removed here.
            ++counts[*item.duplicateGroup];
        }
    }
    std::set<std::string> lone;
    for (const model::CleanupItem& item : items) {
        // For example, a group of 3 with 2 filtered out counts 1, so its last copy is unticked and
        // dropped.
        if (item.duplicateGroup && counts[*item.duplicateGroup] == 1) {
            lone.insert(item.id);
        }
    }
    if (lone.empty()) {
        return false;
    }
    Selection selection = m_selection;
    for (const std::string& id : lone) {
        selection.erase(id);
    }
    setSelection(std::move(selection));
    std::erase_if(items, [&](const model::CleanupItem& item) { return lone.contains(item.id); });
    return true;
}

void AppModel::indexDuplicates() {
    // The index is rebuilt from scratch from the duplicates list, and it is empty when that
    // category is absent.
    std::map<std::string, std::string> groupOf;
    std::map<std::string, std::vector<std::string>> members;
    const auto found = m_results.find(CategoryID::duplicates);
    if (found != m_results.end()) {
        for (const model::CleanupItem& item : found->second.items) {
            if (item.duplicateGroup) {
                groupOf[item.id] = *item.duplicateGroup;
                members[*item.duplicateGroup].push_back(item.id);
            }
        }
    }
    m_duplicateGroupOf = std::move(groupOf);
    m_duplicateMembers = std::move(members);
}

void AppModel::resultsDidChange() {
    // The index is rebuilt before the signal, so listeners read group data that matches the
    // results.
    indexDuplicates();
    Q_EMIT resultsChanged();
}

} // namespace tarvik::app
