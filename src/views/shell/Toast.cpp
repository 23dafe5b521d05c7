/*
 * Shows a one-line-or-wrapped message in a rounded card near the bottom of its parent, with a
 * check or warning icon. A single QVariantAnimation drives m_progress from 0 to 1 to show the
 * toast and back to 0 to hide it. Each animation step calls place(), which slides the widget up
 * from the parent's bottom edge, and paintEvent uses the same value as opacity. shownLines() wraps
 * the text to the parent's current width, and sizeHint, place and paintEvent all build on it. An
 * event filter on the parent keeps the toast placed while the parent is resized.
 */
#include "views/shell/Toast.h"

#include "views/look/Icons.h"
#include "views/look/Shadow.h"
#include "views/look/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace tarvik::views {
namespace {

constexpr int kIconSide = 15;
constexpr int kIconGap = 7;
constexpr int kPaddingX = 16;
constexpr int kPaddingY = 10;
constexpr int kDurationMs = 200;
constexpr int kMaxLines = 4;
constexpr qreal kWrappedRadius = 14;

ShadowLook toastShadow() {
    return {QColor(0, 0, 0, 31), 12, QPointF(0, 4)};
}

QFont toastFont() {
    return Theme::font(13, QFont::Medium);
}

} // namespace

// The toast never takes clicks or focus. The parent must not be null, because the constructor
// installs the event filter on it.
Toast::Toast(QWidget* parent) : QWidget(parent), m_animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("root.toast"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_animation->setDuration(kDurationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        place();
        update();
    });
    // Clearing the text and hiding run only when the animation has ended at 0, the end of a hide.
    // An animation that ends at 1 leaves the toast in place.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_progress <= 0) {
            m_text.clear();
            hide();
        }
    });
    parent->installEventFilter(this);
    hide();
}

void Toast::setText(const std::optional<QString>& text, bool isWarning) {
    // Stopping first lets a new text cut off a show or hide that is still running. The new text
    // then animates again from 0, out of sight.
    m_animation->stop();
    if (text) {
        m_text = *text;
        m_isWarning = isWarning;
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_progress = 0;
        // Geometry is refreshed before show(), so the first frame uses the new text's size and
        // sits just below the parent.
        updateGeometry();
        place();
        show();
        raise();
        m_animation->start();
    } else if (isVisible()) {
        // The hide starts from the current progress, so a toast stopped halfway down its slide
        // goes back from where it is instead of jumping.
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(0.0);
        m_animation->start();
    } else {
        // The text is cleared without animating when the toast is already hidden.
        m_text.clear();
    }
}

QStringList Toast::shownLines() const {
    const QWidget* area = parentWidget();
    const QMargins room = shadowRoom(toastShadow());
    // The usable line width is the parent's width less a fixed 48 px, the shadow margins, both
    // paddings, the icon and its gap. It never goes below 40 px, so a very narrow parent still
    // gives a usable width.
    const int widest = std::max(
        area->width() - 48 - room.left() - room.right() - 2 * kPaddingX - kIconSide - kIconGap, 40);
    const QFont font = toastFont();
    // Between words, and inside one (a path) only when it is longer than a line.
    QTextLayout layout(m_text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(widest);
        // Each line is cut out of m_text by its start and length, then trimmed. This drops the
        // space the layout leaves at a word break.
        lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    // For example, with six wrapped lines the first three are kept. Lines four to six are joined
    // with spaces into a single string and elided to the line width as the fourth line.
    if (lines.size() > kMaxLines) {
        // Beyond what a toast should hold: the last line shown ends with an ellipsis.
        QString last = lines.mid(kMaxLines - 1).join(QLatin1Char(' '));
        lines = lines.mid(0, kMaxLines - 1);
        lines.append(QFontMetrics(font).elidedText(last, Qt::ElideRight, widest));
    }
    return lines;
}

QSize Toast::sizeHint() const {
    const QFontMetrics metrics(toastFont());
    const QMargins room = shadowRoom(toastShadow());
    const QStringList lines = shownLines();
    int textWidth = 0;
    for (const QString& line : lines) {
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    }
    // The block is one full line height plus one line spacing for each further line. This is the
    // same formula paintEvent uses to centre the text.
    const int textHeight =
        metrics.height() + (static_cast<int>(lines.size()) - 1) * metrics.lineSpacing();
    const int width = 2 * kPaddingX + kIconSide + kIconGap + textWidth;
    // The icon sets a minimum height, so a single short line still fits the 15 px icon between the
    // paddings.
    const int height = 2 * kPaddingY + std::max(textHeight, kIconSide);
    return {width + room.left() + room.right(), height + room.top() + room.bottom()};
}

QRect Toast::capsule() const {
    return geometry().marginsRemoved(shadowRoom(toastShadow()));
}

void Toast::place() {
    const QWidget* area = parentWidget();
    const QSize size = sizeHint();
    const QMargins room = shadowRoom(toastShadow());
    // The capsule's bottom, which is the widget's bottom less its shadow margin, rests kBottomGap
    // above the parent's bottom. For example, if the parent is 600 px high, the hint is 60 px and
    // the bottom shadow margin is 16 px, the resting top is 472. At a progress of 0.5 the top is
    // 600 + round(-128 × 0.5) = 536.
    const int restingTop = area->height() - kBottomGap - (size.height() - room.bottom());
    // Out of sight, the capsule sits just below the area's bottom edge.
    const int hiddenTop = area->height();
    const int top = hiddenTop + qRound((restingTop - hiddenTop) * m_progress);
    setGeometry((area->width() - size.width()) / 2, top, size.width(), size.height());
}

bool Toast::eventFilter(QObject* watched, QEvent* event) {
    // Only a visible toast is placed again. setText calls place() before showing, so a hidden
    // toast is positioned when it next appears.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void Toast::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Opacity follows the same progress as the slide, so the toast fades while it moves.
    painter.setOpacity(m_progress);
    const QRectF capsule = QRectF(rect()).marginsRemoved(shadowRoom(toastShadow()).toMarginsF());
    // A capsule while it holds one line; a wrapped text gets a rounded card.
    const QFontMetrics metrics(toastFont());
    const QStringList lines = shownLines();
    // A single line gets a radius of half the height, which gives fully round ends. Several lines
    // get a fixed 14 px radius.
    const qreal radius = lines.size() > 1 ? kWrappedRadius : capsule.height() / 2;
    paintShadow(painter, capsule, radius, toastShadow());
    QPainterPath path;
    path.addRoundedRect(capsule, radius, radius);
    painter.fillPath(path, Theme::surface());
    painter.setPen(QPen(Theme::hairline(), 1));
    painter.drawPath(path);

    const QRectF inner = capsule.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    // The sign stands beside the first line.
    const qreal firstLine =
        lines.size() > 1 ? inner.top() + metrics.height() / 2.0 : inner.center().y();
    const QRectF iconRect(inner.left(), firstLine - kIconSide / 2.0, kIconSide, kIconSide);
    painter.drawPixmap(iconRect.topLeft(),
                       m_isWarning ? Icons::pixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                                   Theme::warning(), kIconSide, devicePixelRatioF())
                                   : Icons::pixmap(QStringLiteral("checkmark.circle.fill"),
                                                   Theme::text(), kIconSide, devicePixelRatioF()));
    painter.setFont(toastFont());
    painter.setPen(Theme::text());
    const QRectF text = inner.adjusted(kIconSide + kIconGap, 0, 0, 0);
    const qreal textHeight =
        metrics.height() + static_cast<qreal>(lines.size() - 1) * metrics.lineSpacing();
    // The text block is centred vertically in the inner rectangle. sizeHint makes that rectangle
    // exactly as tall as the block whenever the text is taller than the icon.
    qreal top = text.center().y() - textHeight / 2;
    for (const QString& line : lines) {
        painter.drawText(QRectF(text.left(), top, text.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        top += metrics.lineSpacing();
    }
}

} // namespace tarvik::views
