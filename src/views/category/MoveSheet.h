#pragma once
// The move sheet: follows the move of one found item to a folder on another disk (checking,
// copying) and then says whether it moved. It can't be dismissed until the move has its
// outcome; it shows only what the session announces and acts through the application model.

#include "views/look/Sheet.h"

#include <memory>

class QLabel;
class QProgressBar;
class QWidget;

namespace tarvik::app {
class AppModel;
class MoveSession;
} // namespace tarvik::app

namespace tarvik::views {

class ElidedLabel;

class MoveSheet : public Sheet {
    Q_OBJECT
public:
    MoveSheet(app::AppModel& model, std::shared_ptr<app::MoveSession> session, QWidget* parent);

    const std::shared_ptr<app::MoveSession>& session() const { return m_session; }

    // Escape and the window's close button: refused while the move runs, "Done" or "OK" after.
    void reject() override;

private:
    void showState();
    QWidget* progress();
    QWidget* result();
    void refreshProgress();
    void stop();
    void closeThroughModel();
    void onMoveChanged();

    app::AppModel& m_model;
    const std::shared_ptr<app::MoveSession> m_session;
    QWidget* m_page = nullptr;

    // Checking and copying.
    QWidget* m_checking = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_copied = nullptr;
};

} // namespace tarvik::views
