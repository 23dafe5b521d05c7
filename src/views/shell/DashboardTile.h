#pragma once
// One of the dashboard's three summary tiles: a titled card with one large figure, a line of
// explanation under it and, for the disk, a bar of the space in use. Its content stays at the
// top when the row makes it taller than it needs.

#include "views/look/Card.h"
#include "views/shell/DashboardLines.h"

class QLabel;

namespace tarvik::views {

class FactsLabel;

class DashboardTile : public Card {
    Q_OBJECT
public:
    DashboardTile(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    void setContent(const DashboardLines::Tile& tile);
    // The line with no-break spaces around the numbers of its facts.
    static QString keepNumbersWhole(const QString& line);

private:
    class UsageBar;

    QLabel* m_title;
    QLabel* m_figure;
    FactsLabel* m_line;
    UsageBar* m_bar;
};

} // namespace tarvik::views
