#pragma once
// The "Updates" panel of the about screen: the check on request and its outcome, and for a
// newer release the way to it: "Download" (its web page), and "Install and Relaunch" where this
// copy can replace itself. It only reads the model's update state and calls its operations.

#include "app/AppModel.h"
#include "views/look/Card.h"

class QLabel;

namespace tarvik::views {

class SecondaryButton;
class Spinner;

class UpdateSection : public Card {
    Q_OBJECT
public:
    explicit UpdateSection(app::AppModel& model, QWidget* parent = nullptr);

private:
    void refresh();
    // The part below the title line, by the last check's outcome.
    QWidget* updateStatus();
    QWidget* releaseBlock(const services::UpdateChecker::Release& release);
    void download(const services::UpdateChecker::Release& release);

    app::AppModel& m_model;
    Spinner* m_spinner;
    SecondaryButton* m_check;
    QWidget* m_status = nullptr;
};

} // namespace tarvik::views
