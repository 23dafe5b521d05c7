/*
 * Builds AppModel instances on fake scanners and a fake storage analyzer, and reaches into a
 * model's private task lists. fakeEnvironment fixes the home folder, clock, disk space, full disk
 * access and in-memory defaults. It routes storage analysis to a FakeStorage shared with the test.
 * makeModel makes sure a QGuiApplication exists, then waits for the model's first
 * systemStateRefreshed. Both fakes can be held so a run blocks until release or its stop token
 * fires. They keep their counters under a mutex so the test thread can poll them with waitFor.
 * settle waits until every tracked task is done, then drains posted events.
 */
#include "AppTestKit.h"

#include "app/CleanupSession.h"
#include "app/MoveSession.h"
#include "app/TaskHandle.h"
#include "model/Removal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QSignalSpy>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tarvik::app {

void AppModelTestAccess::setCleanup(AppModel& model, std::shared_ptr<CleanupSession> session) {
    model.setCleanup(std::move(session));
}

void AppModelTestAccess::setMove(AppModel& model, std::shared_ptr<MoveSession> session) {
    model.setMove(std::move(session));
}

// A null task counts as done. Rescan tasks must be gone from their list, not merely done.
bool AppModelTestAccess::isSettled(const AppModel& model) {
    const auto isDone = [](const std::shared_ptr<TaskHandle>& task) {
        return !task || task->isDone();
    };
    return std::all_of(model.m_background.begin(), model.m_background.end(),
                       [&](const AppModel::BackgroundJob& job) { return isDone(job.task); }) &&
           std::all_of(model.m_measurements.begin(), model.m_measurements.end(), isDone) &&
           model.m_rescanTasks.empty() && isDone(model.m_scanTask) && isDone(model.m_storageTask);
}

} // namespace tarvik::app

namespace tarvik::testing {

void flushPostedEvents() {
    // Twice: a delivered result may post the next step.
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::sendPostedEvents();
        // Objects queued with deleteLater are deleted here only because this event type is asked
        // for explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Events are flushed even when the wait timed out, and the wait's result is what gets returned.
bool settle(const app::AppModel& model) {
    const bool isSettled = waitFor([&] { return app::AppModelTestAccess::isSettled(model); });
    flushPostedEvents();
    return isSettled;
}

void ensureApplication() {
    if (QCoreApplication::instance()) {
        return; // the widget tests made theirs
    }
    // Statics, because the application keeps references to argc and argv and they must outlive it.
    static int argc = 1;
    static char name[] = "app_test";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(argc, argv);
}

FakeScanner::FakeScanner(std::vector<model::CategoryID> categories, model::ScanResults outputs)
    : m_categories(std::move(categories)), m_outputs(std::move(outputs)) {}

// The call and its context are recorded before any hold, so held and stopped calls count too. The
// wait needs a condition_variable_any to take the stop token. If the stop fires before release,
// the stopped outputs are returned instead of the normal ones.
model::ScanResults FakeScanner::scan(const model::ScanContext& context,
                                     std::stop_token stop) const {
    std::unique_lock lock(m_mutex);
    ++m_calls;
    m_lastContext = context;
    if (m_held) {
        ++m_waiting;
        const bool released = m_released.wait(lock, stop, [&] { return !m_held; });
        --m_waiting;
        if (!released) {
            return m_stoppedOutputs;
        }
    }
    return m_outputs;
}

void FakeScanner::setOutputs(model::ScanResults outputs) {
    std::lock_guard lock(m_mutex);
    m_outputs = std::move(outputs);
}

void FakeScanner::setStoppedOutputs(model::ScanResults outputs) {
    std::lock_guard lock(m_mutex);
    m_stoppedOutputs = std::move(outputs);
}

void FakeScanner::hold() {
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void FakeScanner::release() {
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    // The lock is dropped before notifying so woken waiters don't block on it at once. Their
    // predicate rechecks m_held.
    m_released.notify_all();
}

int FakeScanner::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

int FakeScanner::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

std::optional<model::ScanContext> FakeScanner::lastContext() const {
    std::lock_guard lock(m_mutex);
    return m_lastContext;
}

// diskUsed is the run count, which lets tests tell whose report they see. A held wait returns the
// same report whether a release or a stop ended it, so the model decides whether to keep it.
services::StorageReport FakeStorage::analyze(const services::StorageAnalyzer::Request& request,
                                             model::ScanProgress& progress, std::stop_token stop) {
    progress.addEntries(1);
    std::unique_lock lock(m_mutex);
    services::StorageReport report;
    report.diskUsed = ++m_runs;
    report.measuredWithFullDiskAccess = request.fullDiskAccess;
    if (m_held) {
        ++m_waiting;
        m_released.wait(lock, stop, [&] { return !m_held; });
        --m_waiting;
    }
    return report;
}

void FakeStorage::hold() {
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void FakeStorage::release() {
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_released.notify_all();
}

int FakeStorage::runs() const {
    std::lock_guard lock(m_mutex);
    return m_runs;
}

int FakeStorage::waiting() const {
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

model::CleanupItem trashItem(const std::string& id, model::CategoryID category,
                             std::vector<std::string> paths, std::int64_t size) {
    model::CleanupItem item;
    item.id = id;
    item.category = category;
    // The title is the id itself, and each path becomes one trash target. An empty list gives an
    // item with no targets.
    item.title = id;
    item.size = size;
    model::TrashRemoval removal;
    for (std::string& path : paths) {
        model::FileTarget target;
        target.path = std::move(path);
        removal.targets.push_back(std::move(target));
    }
    item.removal = std::move(removal);
    return item;
}

model::CleanupItem copyItem(const std::string& id, const std::string& group, bool oldest,
                            std::int64_t size) {
    // The id doubles as the item's only path.
    model::CleanupItem item = trashItem(id, model::CategoryID::duplicates, {id}, size);
    item.duplicateGroup = group;
    item.isOldestCopy = oldest;
    return item;
}

model::ScanOutput outputOf(std::vector<model::CleanupItem> items) {
    model::ScanOutput output;
    output.items = std::move(items);
    return output;
}

app::AppEnvironment fakeEnvironment(std::vector<const model::Scanner*> scanners,
                                    std::shared_ptr<FakeStorage> storage) {
    app::AppEnvironment environment;
    environment.home = "/home/tester";
    environment.scanners = std::move(scanners);
    // A fixed clock at 1,700,000,000 seconds past the epoch keeps recorded times the same across
    // runs.
    environment.now = [] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    };
    environment.diskSpace = [] { return model::DiskSpace{500'000'000'000, 100'000'000'000}; };
    environment.hasFullDiskAccess = [] { return true; };
    environment.defaults = std::make_shared<platform::MemoryUserDefaults>();
    // Tests that pass no storage still get an analyzer. The lambda's captured pointer keeps the
    // fake alive as long as the environment.
    if (!storage) {
        storage = std::make_shared<FakeStorage>();
    }
    environment.analyzeStorage = [storage](const services::StorageAnalyzer::Request& request,
                                           model::ScanProgress& progress, std::stop_token stop) {
        return storage->analyze(request, progress, std::move(stop));
    };
    return environment;
}

std::unique_ptr<app::AppModel> makeModel(app::AppEnvironment environment) {
    ensureApplication();
    auto model = std::make_unique<app::AppModel>(std::move(environment));
    QSignalSpy refreshed(model.get(), &app::AppModel::systemStateRefreshed);
    // The wait's result is ignored, so a model that never signals is still returned after
    // kHangGuardMs. Otherwise tests start only after the model's startup refresh.
    static_cast<void>(refreshed.wait(kHangGuardMs));
    return model;
}

} // namespace tarvik::testing
