/*
 * Badge paints its own capsule: a rounded background, then an optional symbol and the text in the
 * foreground colour. sizeHint measures the text, and the icon when there is one, in the widget's
 * font. paintEvent lays them out with the same padding and gap constants, so the painted content
 * fits the hinted size. The policy is fixed, so a layout gives the badge exactly its hint.
 */
#include "views/look/Badge.h"

#include "views/look/Icons.h"
#include "views/look/Theme.h"

#include <QPainter>

namespace tarvik::views {
namespace {

// Horizontal padding at each end of the capsule; kPaddingY is added above and below the font
// height, and kIconGap separates the symbol from the text.
constexpr int kPaddingX = 8;
constexpr int kPaddingY = 3;
constexpr int kIconGap = 4;

} // namespace

Badge::Badge(const QString& text, const QColor& foreground, const QColor& background,
             QWidget* parent, qreal pixelSize)
    : QWidget(parent), m_text(text), m_foreground(foreground), m_background(background) {
    setFont(Theme::font(pixelSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Badge::setText(const QString& text) {
    m_text = text;
    // A new text changes the badge's width, so the layout must ask for sizeHint again before the
    // repaint.
    updateGeometry();
    update();
}

void Badge::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

void Badge::setColours(const QColor& foreground, const QColor& background) {
    m_foreground = foreground;
    m_background = background;
    // Colours don't affect size, so only a repaint is needed, with no geometry update.
    update();
}

QSize Badge::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    int width = metrics.horizontalAdvance(m_text) + 2 * kPaddingX;
    if (!m_symbol.isEmpty()) {
        // The icon is a square of the font height minus 2, the same side paintEvent uses. For
        // example, a font height of 14 adds a 12-pixel icon plus a 4-pixel gap, 16 in all.
        width += metrics.height() - 2 + kIconGap;
    }
    return {width, metrics.height() + 2 * kPaddingY};
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_background);
    // A radius of half the height rounds both ends into semicircles, whatever the badge's width.
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    qreal x = kPaddingX;
    if (!m_symbol.isEmpty()) {
        const int side = fontMetrics().height() - 2;
        Icons::icon(m_symbol, m_foreground)
            .paint(&painter, QRect(qRound(x), (height() - side) / 2, side, side));
        x += side + kIconGap;
    }
    painter.setPen(m_foreground);
    // The text starts after the left padding and any icon and fills the rest of the width, centred
    // vertically.
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

} // namespace tarvik::views
