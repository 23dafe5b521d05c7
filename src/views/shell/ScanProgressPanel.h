#pragma once
// The dashboard's panel while a full scan runs: a spinner, how many categories are ready, how
// many entries the scan has visited and the folder it is in. The scan's progress is polled every
// half second, and only while the panel is shown.

#include "views/look/Card.h"

class QLabel;
class QTimer;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

class ElidedLabel;

class ScanProgressPanel : public Card {
    Q_OBJECT
public:
    static constexpr int kPollMilliseconds = 500;

    explicit ScanProgressPanel(app::AppModel& model, QWidget* parent = nullptr);

    // Reads the progress and the results now.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    app::AppModel& m_model;
    QLabel* m_title;
    ElidedLabel* m_detail;
    QTimer* m_timer;
};

} // namespace tarvik::views
