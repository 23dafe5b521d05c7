/*
 * Paints one storage row from its content in a single pass: geometry() derives the tile, title,
 * size, bar, detail and chevron rectangles from the widget's rect and the two fonts. paintEvent
 * and the tooltip handler both call it, so the shortening the tooltip tests for is the one that
 * was drawn. sizeHint adds up the same column of title, spacing, bar, spacing and detail that
 * geometry centres. Clickability is a flag that the mouse and key handlers check before handing
 * events to QAbstractButton; a row that isn't clickable ignores them, so they go on to its parent.
 */
#include "views/storage/UsageRow.h"

#include "views/look/Buttons.h"
#include "views/look/Icons.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QtMath>

#include <algorithm>
#include <utility>

namespace tarvik::views {
namespace {

// Side of the square icon tile; sizeHint keeps the row at least this tall between its paddings.
constexpr qreal kTile = 28;
constexpr qreal kTileRadius = 8;
// Pixel size of the symbol drawn in the middle of the tile, passed to Icons::pixmap as the icon's
// size.
constexpr int kTileSymbol = 14;
// Gap between the title line and the bar, and again between the bar and the detail line.
constexpr qreal kLineSpacing = 4;
constexpr qreal kBarHeight = 5;
constexpr int kChevron = 10;

// Used for both the title and the size text, so the size's width in geometry() is measured with
// the font it is drawn in.
QFont titleFont() {
    return Theme::font(13.5, QFont::DemiBold);
}
QFont detailFont() {
    return Theme::font(11.5);
}

} // namespace

// Rectangles in widget coordinates, worked out again on every paint and tooltip rather than kept,
// so they always follow the current size.
struct UsageRow::Geometry {
    QRectF tile;
    QRectF title;
    QRectF size;
    QRectF bar;
    QRectF detail;
    QRectF chevron;
};

UsageRow::UsageRow(UsageRowContent content, QWidget* parent)
    : QAbstractButton(parent), m_content(std::move(content)) {
    // The height stays fixed at sizeHint's, while the width takes whatever the layout offers.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A new row can't take the focus until setClickable(true) lets Tab reach it.
    setFocusPolicy(Qt::NoFocus);
    // The button's own text is the title, even though paintEvent draws everything from m_content.
    setText(m_content.title);
}

void UsageRow::setClickable(bool clickable) {
    m_clickable = clickable;
    // TabFocus only, not click focus, so a click never puts the focus ring on the row.
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
    setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

qreal UsageRow::fillWidth(std::int64_t bytes, std::int64_t total, qreal track) {
    if (total <= 0 || track <= 0) {
        return 0;
    }
    // For example, 1 GB of 4 GB in a 200-pixel track gives 50 pixels.
    const qreal share = static_cast<qreal>(bytes) * track / static_cast<qreal>(total);
    // The 2-pixel floor keeps a tiny share visible, and it also gives 2 pixels when bytes is 0 and
    // total is positive; a share above total is cut back to the whole track.
    return std::min(std::max(share, 2.0), track);
}

QSize UsageRow::sizeHint() const {
    const qreal lines = QFontMetricsF(titleFont()).height() + kLineSpacing + kBarHeight +
                        kLineSpacing + QFontMetricsF(detailFont()).height();
    // 480 is only a preferred width; the height is the taller of the text column and the tile,
    // plus the padding above and below, rounded up.
    return {480, qCeil(std::max(lines, kTile) + 2 * Theme::kRowPaddingY)};
}

QSize UsageRow::minimumSizeHint() const {
    // A much narrower minimum lets layouts squeeze the row, and the title and detail are then
    // shortened to fit.
    return {160, sizeHint().height()};
}

UsageRow::Geometry UsageRow::geometry() const {
    Geometry result;
    const QRectF inner = QRectF(rect()).adjusted(Theme::kRowPaddingX, Theme::kRowPaddingY,
                                                 -Theme::kRowPaddingX, -Theme::kRowPaddingY);
    // The tile is centred vertically in the padded area, whatever the row's height.
    result.tile = QRectF(inner.left(), inner.center().y() - kTile / 2, kTile, kTile);
    qreal right = inner.right();
    // The chevron sits on the right edge, and the text column then ends one row spacing before it.
    if (m_content.chevron) {
        result.chevron =
            QRectF(right - kChevron, inner.center().y() - kChevron / 2.0, kChevron, kChevron);
        right -= kChevron + Theme::kRowSpacing;
    }
    const qreal left = result.tile.right() + Theme::kRowSpacing;
    const qreal titleHeight = QFontMetricsF(titleFont()).height();
    const qreal detailHeight = QFontMetricsF(detailFont()).height();
    const qreal column = titleHeight + kLineSpacing + kBarHeight + kLineSpacing + detailHeight;
    // The whole column is centred, so the title, bar and detail move together when the row is
    // taller than its sizeHint.
    const qreal top = inner.center().y() - column / 2;
    // The width is clamped at zero, so a row narrower than its tile and paddings yields empty
    // rectangles rather than negative ones.
    const QRectF line(left, top, std::max<qreal>(right - left, 0), titleHeight);
    const qreal sizeWidth =
        QFontMetricsF(titleFont()).horizontalAdvance(byteCount(m_content.bytes));
    result.size = QRectF(line.right() - sizeWidth, line.top(), sizeWidth, titleHeight);
    result.title = QRectF(line.left(), line.top(), std::max<qreal>(line.width() - sizeWidth - 8, 0),
                          titleHeight);
    // The bar and the detail span the full line, under both the title and the size.
    result.bar = QRectF(line.left(), line.bottom() + kLineSpacing, line.width(), kBarHeight);
    result.detail =
        QRectF(line.left(), result.bar.bottom() + kLineSpacing, line.width(), detailHeight);
    return result;
}

QColor UsageRow::glyphColour(const QColor& tile) {
    // White reads on every kind's colour but the palest (Other Files' beige), where a deep
    // shade of the tile's own colour does.
    const qreal luminance = 0.2126 * tile.redF() + 0.7152 * tile.greenF() + 0.0722 * tile.blueF();
    // Example: white has a luminance of 1, above 0.7, so it gets a deep shade of itself; a mid
    // grey at 0.5 gets white.
    return luminance > 0.7 ? tile.darker(280) : QColor(Qt::white);
}

void UsageRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry shape = geometry();

    painter.setPen(Qt::NoPen);
    painter.setBrush(m_content.colour);
    painter.drawRoundedRect(shape.tile, kTileRadius, kTileRadius);
    // Drawn at the device pixel ratio so the symbol stays sharp on high-density screens.
    const QPixmap symbol = Icons::pixmap(m_content.icon, glyphColour(m_content.colour), kTileSymbol,
                                         devicePixelRatioF());
    painter.drawPixmap(QPointF(shape.tile.center().x() - kTileSymbol / 2.0,
                               shape.tile.center().y() - kTileSymbol / 2.0),
                       symbol);

    // While pressed, the title and size are drawn dimmed; this is the row's only sign of a press.
    const QColor ink = isDown() ? Theme::faded(Theme::text(), 0.7) : Theme::text();
    painter.setPen(ink);
    painter.setFont(titleFont());
    const QFontMetricsF titleMetrics(titleFont());
    painter.drawText(shape.title, Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_content.title, Qt::ElideRight, shape.title.width()));
    painter.drawText(shape.size, Qt::AlignRight | Qt::AlignVCenter, byteCount(m_content.bytes));

    // A radius of half the bar's height turns the track into a capsule.
    const qreal capsule = kBarHeight / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::hairline());
    painter.drawRoundedRect(shape.bar, capsule, capsule);
    // The track is always drawn; the coloured fill only when fillWidth is positive, that is, when
    // total is above 0.
    const qreal fill = fillWidth(m_content.bytes, m_content.total, shape.bar.width());
    if (fill > 0) {
        painter.setBrush(m_content.colour);
        // The horizontal radius is capped at half the fill, so a 2-pixel fill stays within its own
        // width.
        painter.drawRoundedRect(QRectF(shape.bar.topLeft(), QSizeF(fill, kBarHeight)),
                                std::min(capsule, fill / 2), capsule);
    }

    painter.setPen(Theme::secondaryText());
    painter.setFont(detailFont());
    // The detail is shortened in the middle, so a path keeps both its start and its end.
    painter.drawText(shape.detail, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(detailFont())
                         .elidedText(m_content.detail, Qt::ElideMiddle, shape.detail.width()));

    if (m_content.chevron) {
        painter.drawPixmap(shape.chevron.topLeft(),
                           Icons::pixmap(QStringLiteral("chevron.right"),
                                         Theme::faded(Theme::secondaryText(), 0.6), kChevron,
                                         devicePixelRatioF()));
    }
    if (hasFocus()) {
        // Only Tab gives a row the focus (a click doesn't): ringed as a button reached by Tab.
        paintFocusRing(painter, QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 6);
    }
}

bool UsageRow::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // The whole title and detail, only when the row had to shorten one of them.
        const Geometry shape = geometry();
        // The full texts are measured against the rectangles geometry() gives paintEvent, so the
        // tip shows exactly when one of them was shortened.
        const bool titleCut =
            QFontMetricsF(titleFont()).horizontalAdvance(m_content.title) > shape.title.width();
        const bool detailCut =
            QFontMetricsF(detailFont()).horizontalAdvance(m_content.detail) > shape.detail.width();
        auto* help = static_cast<QHelpEvent*>(event);
        if (titleCut || detailCut) {
            QToolTip::showText(help->globalPos(),
                               tooltipText(m_content.title + QLatin1Char('\n') + m_content.detail),
                               this);
        } else {
            // Hides any tip still showing, for example after the row was widened until nothing is
            // cut.
            QToolTip::hideText();
        }
        // The ToolTip event is consumed in both branches, so QAbstractButton's handling never sees
        // it.
        return true;
    }
    return QAbstractButton::event(event);
}

void UsageRow::mousePressEvent(QMouseEvent* event) {
    // Ignoring the press lets it go on to the parent and keeps the button from going down; context
    // menus come as a separate event, so they still work.
    if (!m_clickable) {
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void UsageRow::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_clickable) {
        event->ignore();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void UsageRow::keyPressEvent(QKeyEvent* event) {
    // Key presses are passed on too, so Space or Enter never clicks a row that isn't clickable.
    if (!m_clickable) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace tarvik::views
