#include "views/look/Card.h"

#include "views/look/Theme.h"

#include <QPainter>

namespace tarvik::views {

ShadowLook Card::shadow() {
    return {QColor(0, 0, 0, qRound(255 * 0.05)), 12, QPointF(0, 4)};
}

QMargins Card::room() {
    // Enough for the blur to fade below a visible step before the widget's edge (at 0.05 the
    // outer part of a 12 blur is under two levels of grey), little enough that cards keep their
    // edges near the column's edges.
    return {8, 6, 8, 10};
}

Card::Card(int padding, QWidget* parent, int radius)
    : QWidget(parent), m_radius(radius), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(room() + QMargins(padding, padding, padding, padding));
    m_layout->setSpacing(0);
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).marginsRemoved(room());
    paintShadow(painter, card, m_radius, shadow());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::surface());
    painter.drawRoundedRect(card, m_radius, m_radius);
}

} // namespace tarvik::views
