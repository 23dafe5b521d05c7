#include "views/shell/DashboardTile.h"

#include "model/Text.h"
#include "views/look/FactsLabel.h"
#include "views/look/Icons.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>

namespace tarvik::views {

// The disk's space in use: a hairline track with the used part in the accent gradient.
class DashboardTile::UsageBar : public QWidget {
public:
    explicit UsageBar(QWidget* parent) : QWidget(parent) {
        setFixedHeight(kHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setShare(double share) {
        m_share = std::clamp(share, 0.0, 1.0);
        update();
    }
    double share() const { return m_share; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track = rect();
        const qreal radius = track.height() / 2;
        painter.setBrush(Theme::hairline());
        painter.drawRoundedRect(track, radius, radius);
        const QRectF used(track.topLeft(), QSizeF(track.width() * m_share, track.height()));
        if (used.width() <= 0) {
            return;
        }
        // A used part narrower than the capsule's ends is clipped by the track's shape, so a
        // sliver still reads as the start of a capsule.
        QPainterPath shape;
        shape.addRoundedRect(track, radius, radius);
        painter.setClipPath(shape);
        painter.setBrush(Theme::accentGradient(used));
        painter.drawRoundedRect(used, radius, radius);
    }

private:
    static constexpr int kHeight = 8;
    double m_share = 0;
};

QString DashboardTile::keepNumbersWhole(const QString& line) {
    // A wrapped fact breaks between words, never between a number and its unit or its date
    // ("25 s", "15 Dec 2026"): those spaces don't break. The " · " between two facts is left
    // as it is: the line breaks there as the category headers' do.
    static const QRegularExpression around(QStringLiteral("(?<=\\d) (?=\\S)|(?<=\\S) (?=\\d)"));
    QStringList facts = line.split(qs(std::string(model::Text::kSeparator)));
    for (QString& fact : facts) {
        fact.replace(around, QStringLiteral("\u00A0"));
    }
    return facts.join(qs(std::string(model::Text::kSeparator)));
}

DashboardTile::DashboardTile(const QString& title, const QString& symbol, QWidget* parent)
    : Card(18, parent), m_title(plainLabel(title)), m_figure(plainLabel({})),
      m_line(new FactsLabel(this)), m_bar(new UsageBar(this)) {
    auto* layout = contentLayout();
    layout->setSpacing(8);

    auto* label = new QWidget(this);
    auto* labelLayout = new QHBoxLayout(label);
    labelLayout->setContentsMargins(0, 0, 0, 0);
    labelLayout->setSpacing(6);
    auto* icon = new QLabel(label);
    icon->setPixmap(Icons::pixmap(symbol, Theme::accentDeep(), 14, devicePixelRatioF()));
    labelLayout->addWidget(icon);
    m_title->setParent(label);
    m_title->setObjectName(QStringLiteral("tile.title"));
    m_title->setFont(Theme::font(12, QFont::DemiBold));
    QPalette titleColours = m_title->palette();
    titleColours.setColor(QPalette::WindowText, Theme::accentDeep());
    m_title->setPalette(titleColours);
    labelLayout->addWidget(m_title, 1);
    layout->addWidget(label);

    m_figure->setParent(this);
    m_figure->setObjectName(QStringLiteral("tile.figure"));
    m_figure->setFont(Theme::font(30, QFont::Bold));
    layout->addWidget(m_figure);

    m_line->setObjectName(QStringLiteral("tile.line"));
    m_line->setFont(Theme::font(12));
    // Its facts wrap as the category headers' do; a sentence wraps between its words.
    m_line->setWrapsInsideFacts(true);
    QPalette lineColours = m_line->palette();
    lineColours.setColor(QPalette::WindowText, Theme::secondaryText());
    m_line->setPalette(lineColours);
    layout->addWidget(m_line);

    m_bar->setObjectName(QStringLiteral("tile.bar"));
    layout->addWidget(m_bar);
    layout->addStretch(1);
}

void DashboardTile::setContent(const DashboardLines::Tile& tile) {
    m_figure->setText(tile.figure);
    QPalette colours = m_figure->palette();
    switch (tile.tone) {
    case DashboardLines::Tone::normal:
        colours.setColor(QPalette::WindowText, Theme::text());
        break;
    case DashboardLines::Tone::muted:
        colours.setColor(QPalette::WindowText, Theme::secondaryText());
        break;
    case DashboardLines::Tone::danger:
        colours.setColor(QPalette::WindowText, Theme::danger());
        break;
    }
    m_figure->setPalette(colours);
    m_line->setLine(japaneseWordsKept(keepNumbersWhole(tile.line)));
    m_line->setVisible(!tile.line.isEmpty());
    m_bar->setVisible(tile.usedShare.has_value());
    m_bar->setShare(tile.usedShare.value_or(0));
}

} // namespace tarvik::views
