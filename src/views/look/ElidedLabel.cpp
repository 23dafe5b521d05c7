/*
 * Paints one line of text, shortened by the font metrics to the widget's width in the chosen elide
 * mode. The full text becomes the tooltip only while the painted text differs from it, so every
 * change of text or width refreshes the tooltip.
 */
#include "views/look/ElidedLabel.h"

#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QPainter>

namespace tarvik::views {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent, Qt::TextElideMode mode)
    : QWidget(parent), m_text(text), m_colour(Theme::text()), m_mode(mode) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    refreshTooltip();
}

void ElidedLabel::setText(const QString& text) {
    // An unchanged text skips the relayout and the repaint.
    if (text == m_text) {
        return;
    }
    m_text = text;
    // The size hint is the text's full advance, so layouts must ask again.
    updateGeometry();
    refreshTooltip();
    update();
}

void ElidedLabel::setColour(const QColor& colour) {
    m_colour = colour;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_text), fontMetrics().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    // Never narrower than three ellipsis widths.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can shorten the text or show it whole again.
    refreshTooltip();
}

void ElidedLabel::refreshTooltip() {
    // The tooltip is rich text to Qt: escape the data.
    setToolTip(shownText() == m_text ? QString() : tooltipText(m_text));
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(m_colour);
    painter.drawText(rect(), static_cast<int>(m_alignment) | Qt::TextSingleLine, shownText());
}

} // namespace tarvik::views
