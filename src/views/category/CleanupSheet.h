#pragma once
// The cleanup sheet: confirms one cleanup run, follows it while it runs and sums it up when it
// has finished. It keeps no copy of the run: it shows the session's phase and counters as the
// session announces them, and acts only through the application model.

#include "views/look/Sheet.h"

#include <QPointer>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tarvik::app {
class AppModel;
class CleanupSession;
} // namespace tarvik::app

namespace tarvik::views {

class ElidedLabel;
class NoteBanner;
class Spinner;

class CleanupSheet : public Sheet {
    Q_OBJECT
public:
    CleanupSheet(app::AppModel& model, std::shared_ptr<app::CleanupSession> session,
                 QWidget* parent);

    const std::shared_ptr<app::CleanupSession>& session() const { return m_session; }

    // Escape and the window's close button: "Cancel" while confirming, "Done" once finished;
    // refused while the run is going or the Trash is being emptied.
    void reject() override;

private:
    void showPhase();
    QWidget* confirmation();
    QWidget* running();
    QWidget* finished();
    void refreshRunning();
    void refreshFinished();
    void confirmPermanent();
    void confirmEmptyTrash();
    // Closes through the model, when the model still holds this sheet's run.
    void closeThroughModel();
    void onCleanupChanged();

    app::AppModel& m_model;
    const std::shared_ptr<app::CleanupSession> m_session;
    QWidget* m_page = nullptr;

    // Running.
    QProgressBar* m_progress = nullptr;
    ElidedLabel* m_progressText = nullptr;
    QPushButton* m_stop = nullptr;

    // Finished.
    bool m_hasResultLines = false;
    QWidget* m_freeDivider = nullptr;
    QWidget* m_freeLine = nullptr;
    QLabel* m_freeValue = nullptr;
    NoteBanner* m_trashNote = nullptr;
    QPushButton* m_emptyTrash = nullptr;
    Spinner* m_emptying = nullptr;
    QPushButton* m_done = nullptr;

    QPointer<QWidget> m_alert;
};

} // namespace tarvik::views
