/*
 * A dashboard card for one cleaner group: a gradient badge, the group's title, a total line, and
 * one CategoryLine for each of the group's categories. refresh chooses the total: during or after
 * a scan in this run it adds up the live results; otherwise it adds up the sizes stored by the
 * last scan and says when that scan was; with neither, the total is hidden. refresh also refreshes
 * each line, so refreshing the card is enough to update its lines.
 */
#include "views/shell/GroupCard.h"

#include "app/AppModel.h"
#include "views/look/Icons.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"
#include "views/shell/CategoryLine.h"
#include "views/shell/DashboardLines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tarvik::views {
namespace {

// The group's symbol in white on the accent gradient, in a rounded square.
class GroupBadge : public QWidget {
public:
    GroupBadge(QString symbol, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol)) {
        setFixedSize(kSide, kSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The rounded square fills the whole fixed 36-pixel widget, with the accent gradient
        // spread over it.
        const QRectF square = rect();
        painter.setBrush(Theme::accentGradient(square));
        painter.drawRoundedRect(square, 10, 10);
        const QIcon icon = Icons::icon(m_symbol, Qt::white);
        const QRect glyph(0, 0, kGlyph, kGlyph);
        // The 18-pixel glyph's centre is moved onto the widget's centre: (17,17) minus (8,8)
        // places it at 9..26.
        icon.paint(&painter, glyph.translated(rect().center() - glyph.center()));
    }

private:
    static constexpr int kSide = 36;
    static constexpr int kGlyph = 18;
    QString m_symbol;
};

QString groupSymbol(model::CleanerGroup group) {
    // Any group other than developer gets the house symbol.
    return group == model::CleanerGroup::developer ? QStringLiteral("hammer.fill")
                                                   : QStringLiteral("house.fill");
}

QString groupTitle(model::CleanerGroup group) {
    return group == model::CleanerGroup::developer
               ? text("Developer Cleaner", "Dashboard, title of the developer group's card")
               : text("Everyday Cleaner", "Dashboard, title of the everyday group's card");
}

} // namespace

GroupCard::GroupCard(app::AppModel& model, model::CleanerGroup group, QWidget* parent)
    : Card(20, parent), m_model(model), m_group(group), m_total(plainLabel({}, this)) {
    setObjectName(QStringLiteral("dashboard.group.") + qs(std::string(model::rawValue(group))));
    auto* layout = contentLayout();
    layout->setSpacing(14);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    header->addWidget(new GroupBadge(groupSymbol(group), this));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(1);
    auto* title = plainLabel(groupTitle(group), this);
    title->setFont(Theme::font(16, QFont::Bold));
    title->setWordWrap(true);
    titles->addWidget(title);
    m_total->setObjectName(QStringLiteral("dashboard.group.total"));
    m_total->setFont(Theme::font(12));
    m_total->setWordWrap(true); // "297,7 МБ при последнем сканировании, 4 минуты назад"
    QPalette colours = m_total->palette();
    colours.setColor(QPalette::WindowText, Theme::secondaryText());
    m_total->setPalette(colours);
    titles->addWidget(m_total);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    auto* lines = new QVBoxLayout();
    lines->setSpacing(2);
    // Lines follow the order of model::categories(group); m_lines keeps them so refresh can reach
    // each one.
    for (const model::CategoryID category : model::categories(group)) {
        auto* line = new CategoryLine(model, category, this);
        m_lines.push_back(line);
        lines->addWidget(line);
    }
    layout->addLayout(lines);
    layout->addStretch(1);
    refresh();
}

void GroupCard::refresh() {
    const auto categories = model::categories(m_group);
    QString total;
    // A scan running or finished in this run always gives a live total, even "0 found". Categories
    // without a result add nothing.
    if (m_model.isScanning() || m_model.hasScanned()) {
        std::int64_t live = 0;
        for (const model::CategoryID category : categories) {
            if (const auto found = m_model.results().find(category);
                found != m_model.results().end()) {
                live = DashboardLines::sum(live, found->second.totalSize());
            }
        }
        total =
            text("%@ found", "Dashboard, group card: bytes found in the group by this run's scan",
                 {byteCount(live).toStdString()});
    } else if (const auto& lastScan = m_model.stats().stats().lastScan) {
        std::int64_t stored = 0;
        for (const model::CategoryID category : categories) {
            // Stored sizes are keyed by the category's raw value as a string; a missing key adds
            // nothing.
            const auto found = lastScan->categorySizes.find(std::string(model::rawValue(category)));
            if (found != lastScan->categorySizes.end()) {
                stored = DashboardLines::sum(stored, found->second);
            }
        }
        total = text(
            "%@ at the last scan, %@",
            "Dashboard, group card: the first %@ is the size found in the group at the last scan, "
            "the second when that was, a relative time like “4 minutes ago”",
            {byteCount(stored).toStdString(), relativeDate(m_model, lastScan->date).toStdString()});
    }
    m_total->setText(total);
    // With no scan in this run and no scan on record, the total is empty and the label is hidden.
    m_total->setVisible(!total.isEmpty());
    // Lines are refreshed on every card refresh, after the total is set.
    for (CategoryLine* line : m_lines) {
        line->refresh();
    }
}

} // namespace tarvik::views
