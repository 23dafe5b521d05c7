#include "views/category/ListCard.h"

#include "views/look/Card.h"
#include "views/look/Shadow.h"
#include "views/look/Theme.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace tarvik::views {
namespace {

constexpr int kShortHeight = 96; // taller than the corners and the blur together

} // namespace

ListCard::ListCard(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(Card::room());
    m_layout->setSpacing(0);
}

void ListCard::paintEvent(QPaintEvent* event) {
    const QMargins room = Card::room();
    const qreal ratio = devicePixelRatioF();
    const QSize logical(width(), room.top() + kShortHeight + room.bottom());
    const QSize pixels = logical * ratio;
    if (m_slices.size() != pixels || !qFuzzyCompare(m_slices.devicePixelRatio(), ratio)) {
        m_slices = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_slices.setDevicePixelRatio(ratio);
        m_slices.fill(Qt::transparent);
        QPainter painter(&m_slices);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(QPointF(0, 0), QSizeF(logical)).marginsRemoved(room);
        paintShadow(painter, card, Theme::kListCardRadius, Card::shadow());
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::surface());
        painter.drawRoundedRect(card, Theme::kListCardRadius, Theme::kListCardRadius);
    }
    QPainter painter(this);
    painter.setClipRect(event->rect());
    const qreal half = room.top() + kShortHeight / 2.0;
    const qreal tail = logical.height() - half;
    const qreal w = width();
    // Top and bottom halves as they are; the middle row stretched between them.
    painter.drawImage(QRectF(0, 0, w, half), m_slices, QRectF(0, 0, pixels.width(), half * ratio));
    painter.drawImage(QRectF(0, height() - tail, w, tail), m_slices,
                      QRectF(0, half * ratio, pixels.width(), tail * ratio));
    const qreal middle = height() - half - tail;
    if (middle > 0) {
        // Only the exposed rows, but always the whole width: the source row holds the margin
        // and shadow at its ends, so narrowing the target would squeeze them into the card.
        const QRectF exposed = QRectF(event->rect());
        const qreal top = std::max(half, exposed.top());
        const qreal bottom = std::min(half + middle, exposed.bottom() + 1);
        const QRectF target(0, top, w, bottom - top);
        if (target.height() > 0) {
            painter.drawImage(target, m_slices, QRectF(0, half * ratio - 1, pixels.width(), 1));
        }
    }
}

} // namespace tarvik::views
