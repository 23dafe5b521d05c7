// The storage analysis run: one at a time, beside scans, stopped only through its own task.

#include "app/AppModel.h"
#include "model/NotScanned.h"

#include <utility>

namespace tarvik::app {

void AppModel::analyzeStorage() {
    if (m_isAnalyzingStorage) {
        return;
    }
    setIsAnalyzingStorage(true);
    m_storageProgress->reset();
    services::StorageAnalyzer::Request request;
    request.home = m_environment.home;
    // A fresh answer for the analysis only; the model's own field waits for its next refresh.
    request.fullDiskAccess = m_environment.hasFullDiskAccess && m_environment.hasFullDiskAccess();
    request.applicationFolders = services::StorageAnalyzer::applicationFolders(
        m_environment.systemPaths, m_environment.home);
    request.diskSpace = m_environment.diskSpace;

    auto task = std::make_shared<TaskHandle>();
    setStorageTask(task);
    const bool isStarted =
        task->start([this, weak = std::weak_ptr<TaskHandle>(task), request = std::move(request),
                     analyze = m_environment.analyzeStorage,
                     progress = m_storageProgress](std::stop_token stop) {
            services::StorageReport report = analyze(request, *progress, stop);
            m_inbox.post([this, weak, report = std::move(report)]() mutable {
                if (const auto owner = weak.lock()) {
                    storageArrived(owner, std::move(report));
                }
            });
        });
    if (!isStarted) {
        // Never on this thread: the window would freeze and its Stop couldn't be clicked.
        setIsAnalyzingStorage(false);
        task->markDone();
        showToast(QString::fromStdString(model::workNotStarted()), ToastKind::warning);
    }
}

void AppModel::storageArrived(const std::shared_ptr<TaskHandle>& task,
                              services::StorageReport report) {
    if (task != m_storageTask) {
        return;
    }
    setIsAnalyzingStorage(false);
    if (!task->isStopRequested()) {
        m_storage = std::move(report);
        Q_EMIT storageChanged();
        m_stats.store().recordStorage(*m_storage);
    }
    task->markDone();
}

} // namespace tarvik::app
