/*
 * Builds the "Recent cleanups" card: a bold title above a column widget whose vertical layout
 * setHistory empties and refills on every call. DashboardLines::history turns the cleanup records
 * into lines. Each line becomes a row of date, detail and a right-hand total, and a line whose
 * divider flag is set is followed by a one-pixel rule.
 */
#include "views/shell/HistoryPanel.h"

#include "views/look/Texts.h"
#include "views/look/Theme.h"
#include "views/shell/DashboardLines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tarvik::views {
namespace {

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("dashboard.history.divider"));
        // One pixel high and as wide as the column allows, so it reads as a rule between two rows.
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::faded(Qt::black, 0.1));
    }
};

// The colour goes into the palette's WindowText role, the role a label draws its text with.
QLabel* lineLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setFont(font);
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, colour);
    label->setPalette(colours);
    return label;
}

QWidget* lineRow(const DashboardLines::HistoryLine& line, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("dashboard.history.line"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(lineLabel(line.date, Theme::font(12.5), Theme::text(), row));
    QString counts = line.items;
    // The tools text joins after a single space only when there is one, so a line without tools
    // ends on its item count with no trailing space.
    if (!line.tools.isEmpty()) {
        counts += QLatin1Char(' ') + line.tools;
    }
    auto* detail = lineLabel(counts, Theme::font(12), Theme::secondaryText(), row);
    detail->setObjectName(QStringLiteral("dashboard.history.detail"));
    layout->addWidget(detail);
    // The stretch pushes the total to the row's right edge, whatever the widths of the date and
    // detail.
    layout->addStretch(1);
    auto* total = lineLabel(line.total, Theme::font(13, QFont::DemiBold), Theme::text(), row);
    total->setObjectName(QStringLiteral("dashboard.history.total"));
    layout->addWidget(total);
    return row;
}

} // namespace

HistoryPanel::HistoryPanel(QWidget* parent) : Card(20, parent), m_lines(new QWidget(this)) {
    setObjectName(QStringLiteral("dashboard.history"));
    contentLayout()->setSpacing(10);
    auto* title =
        plainLabel(text("Recent cleanups", "Dashboard, title of the cleanup history"), this);
    title->setFont(Theme::font(15, QFont::Bold));
    contentLayout()->addWidget(title);
    auto* lines = new QVBoxLayout(m_lines);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(10);
    contentLayout()->addWidget(m_lines);
}

void HistoryPanel::setHistory(const std::vector<services::StatsStore::CleanupRecord>& history) {
    auto* lines = m_lines->layout();
    // takeAt hands each item to the caller and returns null once the layout is empty. Both the row
    // widget and its item are deleted, or each call would stack new rows under the old ones.
    while (QLayoutItem* item = lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const DashboardLines::HistoryLine& line : DashboardLines::history(history)) {
        lines->addWidget(lineRow(line, m_lines));
        if (line.divider) {
            lines->addWidget(new Divider(m_lines));
        }
    }
}

} // namespace tarvik::views
