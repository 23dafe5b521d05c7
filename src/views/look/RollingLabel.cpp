/*
 * Animates changes of a label's text. roll keeps the old text in m_previous and starts an ease-out
 * animation whose value, 0 to 1, becomes m_progress. While m_previous is set, paintEvent draws the
 * shared start and end in place, the changed middle of the old text rising out and the new middle
 * rising in, and the size hint holds the wider text. When the animation finishes it clears
 * m_previous, and QLabel paints again.
 */
#include "views/look/RollingLabel.h"

#include "views/look/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace tarvik::views {
namespace {

// The characters both texts start with and end with; the rest is what changed.
struct Change {
    qsizetype prefix = 0;
    qsizetype suffix = 0;
};

// Example: "12 files" to "13 files" gives prefix 1 and suffix 6, so only "2" and "3" change.
Change changeBetween(const QString& before, const QString& after) {
    Change change;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (change.prefix < shorter && before[change.prefix] == after[change.prefix]) {
        ++change.prefix;
    }
    // The suffix stops before the prefix so they never overlap: "aa" to "aaa" gives prefix 2 and
    // suffix 0, and "a" comes in.
    while (change.suffix < shorter - change.prefix &&
           before[before.size() - 1 - change.suffix] == after[after.size() - 1 - change.suffix]) {
        ++change.suffix;
    }
    return change;
}

} // namespace

RollingLabel::RollingLabel(QWidget* parent)
    : QLabel(parent), m_animation(new QVariantAnimation(this)) {
    setTextFormat(Qt::PlainText);
    m_animation->setObjectName(QStringLiteral("rollingLabel.motion"));
    m_animation->setDuration(Theme::kDigitsMs);
    m_animation->setEasingCurve(Theme::easeOut());
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_previous.clear();
        m_progress = 1;
        // The layout shrinks back to the new text once the roll ends.
        updateGeometry();
        update();
    });
}

void RollingLabel::roll(const QString& next) {
    if (next == text()) {
        return;
    }
    const QString shown = text();
    m_animation->stop();
    setText(next);
    // A hidden label, or a first text, changes at once without motion.
    if (!isVisible() || shown.isEmpty()) {
        m_previous.clear();
        m_progress = 1;
        updateGeometry();
        return;
    }
    m_previous = shown;
    m_progress = 0;
    // Before start, so the size hint already includes the old text's width.
    updateGeometry();
    m_animation->start();
}

QSize RollingLabel::sizeHint() const {
    QSize size = QLabel::sizeHint();
    if (!m_previous.isEmpty()) {
        // Room for the wider of the two while they roll.
        const int extra = QFontMetrics(font()).horizontalAdvance(m_previous) -
                          QFontMetrics(font()).horizontalAdvance(text());
        // Example: old text 40 px wide and new text 30 px gives 10 px extra until the roll ends; a
        // wider new text adds nothing.
        size.rwidth() += std::max(0, extra);
    }
    return size;
}

QSize RollingLabel::minimumSizeHint() const {
    // The minimum width is the full hint, so a layout never cuts the rolling text.
    return QSize(sizeHint().width(), QLabel::minimumSizeHint().height());
}

void RollingLabel::paintEvent(QPaintEvent* event) {
    if (m_previous.isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRectF area = contentsRect();
    const QFontMetricsF metrics(font());
    const QString& after = text();
    const Change change = changeBetween(m_previous, after);
    const QString prefix = after.left(change.prefix);
    const QString gone =
        m_previous.mid(change.prefix, m_previous.size() - change.prefix - change.suffix);
    const QString come = after.mid(change.prefix, after.size() - change.prefix - change.suffix);
    const QString suffix = after.right(change.suffix);
    const qreal left = area.left() + metrics.horizontalAdvance(prefix);
    const qreal rise = metrics.height() * 0.6;
    const auto draw = [&](const QString& part, qreal x, qreal y, qreal opacity) {
        if (part.isEmpty() || opacity <= 0) {
            return;
        }
        painter.setOpacity(opacity);
        painter.drawText(QRectF(x, area.top() + y, area.right() - x + 1, area.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, part);
    };
    const qreal p = m_progress;
    draw(prefix, area.left(), 0, 1);
    // At p 0 the old part sits in place and fully opaque; it rises by 0.6 of a line height and
    // fades out as the new part rises into place from below.
    draw(gone, left, -rise * p, 1 - p);
    draw(come, left, rise * (1 - p), p);
    const qreal from = left + metrics.horizontalAdvance(gone);
    const qreal to = left + metrics.horizontalAdvance(come);
    // The suffix slides from after the old part to after the new one.
    draw(suffix, from + (to - from) * p, 0, 1);
}

} // namespace tarvik::views
