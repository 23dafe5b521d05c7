/*
 * Draws a busy indicator of twelve spokes that fade behind the newest one. A timer the widget owns
 * moves m_step on every 80 ms and asks for a repaint, and paintEvent turns m_step into each
 * spoke's opacity. showEvent starts the timer and hideEvent stops it, so a hidden spinner gets no
 * ticks. The widget's fixed size is the square side() gives for its Size.
 */
#include "views/look/Spinner.h"

#include "views/look/Theme.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace tarvik::views {
namespace {

constexpr int kSpokes = 12;

} // namespace

int Spinner::side(Size size) {
    switch (size) {
    case Size::mini:
        return 12;
    case Size::small:
        return 16;
    case Size::large:
        return 32;
    }
    // Reached only by a value outside the three enumerators; it falls back to the small side.
    return 16;
}

Spinner::Spinner(Size size, QWidget* parent)
    : QWidget(parent), m_size(size), m_timer(new QTimer(this)) {
    // sizeHint already knows m_size here because m_size is initialised before the constructor body
    // runs.
    setFixedSize(sizeHint());
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Wraps 11 back to 0, so m_step always names one of the twelve spokes.
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

QSize Spinner::sizeHint() const {
    return {side(m_size), side(m_size)};
}

void Spinner::showEvent(QShowEvent* event) {
    m_timer->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
    m_timer->stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = side(m_size) / 2.0;
    const qreal inner = radius * 0.45;
    // Pen width scales with the side but never drops under 1.2: large gives radius 16, inner 7.2
    // and width 3.52, while mini gives radius 6 and width max(1.2, 1.32) = 1.32.
    const qreal width = std::max(1.2, radius * 0.22);
    // QRect::center rounds down (7 for a 16-wide widget), and the half pixel moves the origin
    // toward the middle of the pixels.
    painter.translate(rect().center() + QPointF(0.5, 0.5));
    for (int i = 0; i < kSpokes; ++i) {
        // The newest spoke is darkest; the others fade behind it.
        const int age = (m_step - i + kSpokes) % kSpokes;
        QColor colour = Theme::secondaryText();
        // Age 0 gets alpha 1.0 and age 11 gets 0.25, falling linearly in between.
        colour.setAlphaF(1.0F - 0.75F * static_cast<float>(age) / static_cast<float>(kSpokes - 1));
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
        const qreal angle = 2 * M_PI * i / kSpokes;
        // Angle 0 points straight up because y grows downward, so spokes run clockwise as i and
        // m_step grow.
        const QPointF direction(std::sin(angle), -std::cos(angle));
        // The outer end stops half a pen width short of the radius so the round cap stays inside
        // the widget.
        painter.drawLine(direction * inner, direction * (radius - width / 2));
    }
}

} // namespace tarvik::views
