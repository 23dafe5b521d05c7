/*
 * Draws a row of equal-width segments on a rounded track, with the chosen one painted as a raised
 * surface with bolder text. segmentRect() is the single source of the segment layout: painting,
 * hit-testing and the focus ring all go through it. Clicks and the Left and Right keys go through
 * choose(), which signals activated only when the choice changes, while setCurrentIndex() changes
 * it silently. The focus ring is drawn only when focus arrived by Tab or Backtab.
 */
#include "views/look/SegmentedControl.h"

#include "views/look/Theme.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <utility>

namespace tarvik::views {

namespace {
constexpr int kInset = 2;
constexpr qreal kTextSize = 12.5;
} // namespace

SegmentedControl::SegmentedControl(QStringList titles, QWidget* parent)
    : QWidget(parent), m_titles(std::move(titles)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void SegmentedControl::setCurrentIndex(int index) {
    // Out-of-range indexes are ignored, so an empty title list keeps m_current at 0.
    if (index < 0 || index >= m_titles.size() || index == m_current) {
        return;
    }
    m_current = index;
    update();
}

QRect SegmentedControl::segmentRect(int index) const {
    const int count = static_cast<int>(m_titles.size());
    if (count == 0) {
        return {};
    }
    // Both edges come from the same integer formula, so neighbours share an edge with no gap and
    // the last segment ends exactly at width() - kInset. With width 204 and 3 titles, inner is 200
    // and segment 1 spans 68 to 135.
    const int inner = width() - 2 * kInset;
    const int left = kInset + inner * index / count;
    const int right = kInset + inner * (index + 1) / count;
    return {left, kInset, right - left, height() - 2 * kInset};
}

QSize SegmentedControl::sizeHint() const {
    const QFontMetrics metrics(Theme::font(kTextSize, QFont::Medium));
    int widest = 0;
    for (const QString& title : m_titles) {
        widest = qMax(widest, metrics.horizontalAdvance(title));
    }
    // Every segment gets the widest title plus 24, so the widget asks for equal segments. With 2
    // titles and a widest of 50, that is 2 * 74 + 4 = 152.
    return {static_cast<int>(m_titles.size()) * (widest + 24) + 2 * kInset, Theme::kControlHeight};
}

QSize SegmentedControl::minimumSizeHint() const {
    return sizeHint();
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::faded(Theme::text(), 0.06));
    painter.drawRoundedRect(whole, 8, 8);

    for (int index = 0; index < m_titles.size(); ++index) {
        const QRect segment = segmentRect(index);
        const bool chosen = index == m_current;
        if (chosen) {
            painter.setPen(QPen(Theme::hairline(), 1));
            painter.setBrush(Theme::surface());
            painter.drawRoundedRect(QRectF(segment).adjusted(0.5, 0.5, -0.5, -0.5), 6.5, 6.5);
        } else if (index > 0 && index != m_current + 1) {
            // A thin separator between two segments that are not chosen.
            painter.setPen(QPen(Theme::faded(Theme::text(), 0.12), 1));
            const qreal x = segment.left() + 0.5;
            painter.drawLine(QPointF(x, segment.top() + 6), QPointF(x, segment.bottom() - 5));
        }
        painter.setFont(Theme::font(kTextSize, chosen ? QFont::DemiBold : QFont::Medium));
        painter.setPen(chosen ? Theme::text() : Theme::secondaryText());
        // The 8 pixels leave a margin inside the segment before the title is elided.
        const QString shown = painter.fontMetrics().elidedText(m_titles.at(index), Qt::ElideRight,
                                                               segment.width() - 8);
        painter.drawText(segment, Qt::AlignCenter, shown);
    }
    if (hasFocus() && m_keyboardFocus) {
        painter.setPen(QPen(Theme::faded(Theme::accent(), 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(segmentRect(m_current)).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    for (int index = 0; index < m_titles.size(); ++index) {
        if (segmentRect(index).contains(event->position().toPoint())) {
            choose(index);
            return;
        }
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left) {
        // At either end, choose() rejects the index, so the key does nothing.
        choose(m_current - 1);
    } else if (event->key() == Qt::Key_Right) {
        choose(m_current + 1);
    } else {
        QWidget::keyPressEvent(event);
    }
}

void SegmentedControl::focusInEvent(QFocusEvent* event) {
    // Mouse or programmatic focus clears the flag, so a click never shows the ring.
    m_keyboardFocus =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(event);
}

void SegmentedControl::focusOutEvent(QFocusEvent* event) {
    m_keyboardFocus = false;
    QWidget::focusOutEvent(event);
}

void SegmentedControl::choose(int index) {
    if (index < 0 || index >= m_titles.size() || index == m_current) {
        return;
    }
    m_current = index;
    update();
    // The signal is emitted after the state and repaint request, so handlers see the new
    // currentIndex().
    Q_EMIT activated(index);
}

} // namespace tarvik::views
