#pragma once
// A cleaner group's card on the dashboard: the group's icon and title, the bytes found in it
// (by the scan of this run, else at the last scan) and one clickable line per category with its
// size, a spinner while it is scanned, or a dash when nothing was found.

#include "model/CleanerGroup.h"
#include "views/look/Card.h"

#include <vector>

class QLabel;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

class CategoryLine;

class GroupCard : public Card {
    Q_OBJECT
public:
    GroupCard(app::AppModel& model, model::CleanerGroup group, QWidget* parent = nullptr);

    // Reads the results, the scan flags and the stored last scan again.
    void refresh();

private:
    app::AppModel& m_model;
    const model::CleanerGroup m_group;
    QLabel* m_total;
    std::vector<CategoryLine*> m_lines;
};

} // namespace tarvik::views
