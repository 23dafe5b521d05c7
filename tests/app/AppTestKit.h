#pragma once
// Fakes and helpers for tests of the application model: an offscreen application, scanners with
// canned outputs that can be held until released or stopped, item builders and an environment
// over in-memory defaults.

#include "app/AppEnvironment.h"
#include "app/AppModel.h"
#include "model/CategoryID.h"
#include "model/CleanupItem.h"
#include "model/Scanner.h"
#include "support/HangGuard.h"

#include <QTest>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::app {

// Reaches the fields that only later operations of the model set (cleanup and move sheets).
class AppModelTestAccess {
public:
    static void setCleanup(AppModel& model, std::shared_ptr<CleanupSession> session);
    static void setMove(AppModel& model, std::shared_ptr<MoveSession> session);
    // Every job the model started on a thread (background jobs, measurements, scans, the
    // storage analysis) has handed back its result.
    static bool isSettled(const AppModel& model);
};

} // namespace tarvik::app

namespace tarvik::testing {

// Creates the offscreen application once per process.
void ensureApplication();

// Waits (processing events) until condition holds, or a hang guard's time; the caller asserts.
template <typename Condition> bool waitFor(Condition condition) {
    return QTest::qWaitFor(condition, kHangGuardMs);
}

// Delivers the events already posted (results of work that ended, deferred deletions).
void flushPostedEvents();

// Waits until every job of the model has delivered, then flushes what that posted: whatever a
// test then finds missing would have come by now. False when the model didn't settle.
bool settle(const app::AppModel& model);

// Fills the given categories with canned outputs. When held, a scan waits until release() or a
// stop; a stopped scan returns the stopped outputs instead.
class FakeScanner final : public model::Scanner {
public:
    FakeScanner(std::vector<model::CategoryID> categories, model::ScanResults outputs = {});

    std::vector<model::CategoryID> categories() const override { return m_categories; }
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

    void setOutputs(model::ScanResults outputs);
    void setStoppedOutputs(model::ScanResults outputs);
    void hold();
    void release();
    int calls() const;
    // Scans now waiting in hold.
    int waiting() const;
    std::optional<model::ScanContext> lastContext() const;

private:
    const std::vector<model::CategoryID> m_categories;
    mutable std::mutex m_mutex;
    mutable std::condition_variable_any m_released;
    model::ScanResults m_outputs;
    model::ScanResults m_stoppedOutputs;
    bool m_held = false;
    mutable int m_calls = 0;
    mutable int m_waiting = 0;
    mutable std::optional<model::ScanContext> m_lastContext;
};

// The storage analysis: each run returns a report whose diskUsed is the run's number (1, 2, ...)
// and whose measuredWithFullDiskAccess is the flag it was given. When held, a run waits until
// release() or a stop.
class FakeStorage {
public:
    services::StorageReport analyze(const services::StorageAnalyzer::Request& request,
                                    model::ScanProgress& progress, std::stop_token stop);
    void hold();
    void release();
    int runs() const;
    int waiting() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_released;
    bool m_held = false;
    int m_runs = 0;
    int m_waiting = 0;
};

// An item that goes to the Trash as the given paths.
model::CleanupItem trashItem(const std::string& id, model::CategoryID category,
                             std::vector<std::string> paths = {}, std::int64_t size = 1);
// A copy of a duplicate group.
model::CleanupItem copyItem(const std::string& id, const std::string& group, bool oldest = false,
                            std::int64_t size = 1);
model::ScanOutput outputOf(std::vector<model::CleanupItem> items);

// Home "/home/tester", the given scanners, a fixed clock, probes answering 100 GB free of 500 GB
// and Full Disk Access, in-memory defaults, and storage (a new FakeStorage when null).
app::AppEnvironment fakeEnvironment(std::vector<const model::Scanner*> scanners,
                                    std::shared_ptr<FakeStorage> storage = nullptr);

// A model after its start-up measurement has been stored.
std::unique_ptr<app::AppModel> makeModel(app::AppEnvironment environment);

} // namespace tarvik::testing
