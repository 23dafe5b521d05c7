// Moving one found item to another disk.

#include "app/AppModel.h"
#include "app/MoveSession.h"
#include "model/NotScanned.h"
#include "model/Removal.h"

#include <utility>

namespace tarvik::app {

void AppModel::startMove(const model::CleanupItem& item, const QString& destination) {
    // A move starts only when no other move or cleanup is open, no scan is going and the item
    // allows it.
    if (m_move || m_cleanup || isBusyScanning() || !item.canMoveToAnotherDisk()) {
        return;
    }
    shareScanFolders();
    auto session = std::make_shared<MoveSession>(item, destination);
    // The session is shown before the Safe List check, so a refused item still opens the sheet
    // with its reason.
    setMove(session);
    auto task = std::make_shared<TaskHandle>();
    session->setTask(task);
    if (isSafeNow(item)) {
        session->setOutcome(services::Mover::Failed{onSafeListReason()});
        task->markDone();
        Q_EMIT workEnded();
        return;
    }
    // Every callback holds the session only weakly, so reports arriving after the session was
    // dropped do nothing.
    const std::weak_ptr<MoveSession> weak = session;
    // Called on the mover's threads: each report goes to the main thread on its own.
    services::Mover::Progress progress = [this, weak](std::int64_t copied, std::int64_t total) {
        m_inbox.post([weak, copied, total] {
            if (const auto owner = weak.lock()) {
                owner->setProgress(copied, total);
            }
        });
    };
    const bool isStarted = task->start([this, weak, item, destination = destination.toStdString(),
                                        move = m_environment.move, progress](std::stop_token stop) {
        // The move itself runs on the task's thread, and its outcome is handed to the main thread
        // through the inbox.
        services::Mover::Outcome outcome = move(item, destination, progress, stop);
        m_inbox.post([this, weak, outcome = std::move(outcome)] {
            const auto owner = weak.lock();
            if (!owner) {
                return;
            }
            owner->setOutcome(outcome);
            // Only a successful move unticks the item, takes it and anything inside its paths out
            // of the results, and counts its size and one item in the stats.
            if (std::holds_alternative<services::Mover::Moved>(outcome)) {
                Selection selection = m_selection;
                selection.erase(owner->item().id);
                setSelection(std::move(selection));
                removeFromResults(owner->item(), model::removalPaths(owner->item().removal));
                m_stats.store().recordCleanup(owner->item().size, 0, 1);
            }
            // workEnded is sent even if the session is gone by now; only markDone needs the
            // session.
            refreshSystemStateThen([this, weak] {
                refreshTrash();
                if (const auto ended = weak.lock()) {
                    ended->task()->markDone();
                }
                Q_EMIT workEnded();
            });
        });
    });
    if (!isStarted) {
        // Nothing was copied: the item stays where it is, and the sheet says why.
        session->setOutcome(services::Mover::Failed{model::workNotStarted()});
        task->markDone();
        Q_EMIT workEnded();
    }
}

void AppModel::closeMove() {
    // Nothing is closed until an outcome is set, so a move still copying keeps its sheet.
    if (m_move && m_move->hasOutcome()) {
        const std::shared_ptr<MoveSession> session = m_move;
        setMove(nullptr);
        // The move's thread has delivered its outcome; this only waits for it to exit.
        if (session->task()) {
            session->task()->join();
        }
    }
}

} // namespace tarvik::app
