/*
 * Three QPushButton subclasses that paint themselves and share helpers. labelSize measures an icon
 * and text for size hints, and paintLabel centres them and elides when given room. isKeyboardFocus
 * decides whether the focus ring shows, and paintFocusRing draws it. Primary and secondary buttons
 * inset their shape by PrimaryButton::room(), so both line up and the primary shadow fits. When
 * made shortenable, minimumSizeHint lets a layout squeeze them, paintLabel elides against
 * shortenedRoom, and resizeEvent puts the whole label in the tooltip. PrimaryButton animates a
 * press value from 0 to 1 that drives its opacity and scale.
 */
#include "views/look/Buttons.h"

#include "views/look/Icons.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <optional>

namespace tarvik::views {
namespace {

constexpr int kIconGap = 6;

// A disabled button keeps the same shadow geometry but a fully transparent colour, so it casts no
// shadow while its margins stay unchanged.
ShadowLook primaryShadow(bool destructive, bool enabled) {
    QColor colour = destructive ? Theme::danger() : Theme::accent();
    colour.setAlphaF(enabled ? 0.25F : 0.0F);
    return {colour, 10, QPointF(0, 4)};
}

// Text with an optional leading icon, centred in rect; shortened with an ellipsis to room (icon
// and text) when given one.
void paintLabel(QPainter& painter, const QRectF& rect, const QString& whole, const QString& symbol,
                const QColor& colour, const QFont& font, std::optional<qreal> labelRoom = {}) {
    painter.setFont(font);
    painter.setPen(colour);
    const QFontMetricsF metrics(font);
    // The icon is 0.9 of the font height. labelSize rounds the same product, so the size hint and
    // the painted label agree.
    const qreal iconSide = symbol.isEmpty() ? 0 : metrics.height() * 0.9;
    // Without labelRoom the text is never elided, because the test on the next line
    // short-circuits. With a room of 100 and a 13-pixel icon, the text gets 100 − 13 − 6 = 81.
    const qreal room = labelRoom.value_or(rect.width()) - (iconSide > 0 ? iconSide + kIconGap : 0);
    const QString text = !labelRoom || metrics.horizontalAdvance(whole) <= room
                             ? whole
                             : metrics.elidedText(whole, Qt::ElideRight, std::max<qreal>(room, 0));
    const qreal textWidth = metrics.horizontalAdvance(text);
    const qreal width = textWidth + (iconSide > 0 ? iconSide + kIconGap : 0);
    // The icon and text are centred as one group, not the text alone.
    qreal x = rect.center().x() - width / 2;
    if (iconSide > 0) {
        const QIcon icon = Icons::icon(symbol, colour);
        const QRectF iconRect(x, rect.center().y() - iconSide / 2, iconSide, iconSide);
        icon.paint(&painter, iconRect.toAlignedRect());
        x += iconSide + kIconGap;
    }
    painter.drawText(QRectF(x, rect.top(), textWidth + 1, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

// Whether the focus event leaves the button with keyboard focus: reached by Tab, Shift+Tab or a
// shortcut, or back with its window after it had such focus.
bool isKeyboardFocus(const QFocusEvent& event, bool before) {
    // A mouse click or other reason gives false. Coming back with the window keeps the earlier
    // state, so the ring returns only if the focus was from the keyboard before.
    switch (event.reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        return true;
    case Qt::ActiveWindowFocusReason:
        return before;
    default:
        return false;
    }
}

} // namespace

void paintFocusRing(QPainter& painter, const QRectF& shape, qreal radius) {
    // The ring sits 2.5 outside the shape, with its radius grown by the same amount so it stays
    // concentric. The save, restore and opacity of 1 keep it at full strength inside a faded or
    // pressed button.
    constexpr qreal kGap = 2.5;
    painter.save();
    painter.setOpacity(1.0);
    painter.setPen(QPen(Theme::focusRing(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(shape.adjusted(-kGap, -kGap, kGap, kGap), radius + kGap, radius + kGap);
    painter.restore();
}

namespace {

QSize labelSize(const QString& text, const QString& symbol, const QFont& font) {
    const QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(text);
    if (!symbol.isEmpty()) {
        // Rounded the same way paintLabel sizes the icon.
        width += qRound(metrics.height() * 0.9) + kIconGap;
    }
    return {width, metrics.height()};
}

// The smallest a shortenable button gets: its padding, its icon and an ellipsis with a letter.
QSize shortenedSize(const QSize& whole, const QString& text, const QString& symbol,
                    const QFont& font) {
    const QSize label = labelSize(text, symbol, font);
    // The narrowest label keeps one letter and an ellipsis. For example, a 200 hint with a 120
    // label and a 30 "M…" label gives a minimum width of 110.
    const QSize least = labelSize(QStringLiteral("M\u2026"), symbol, font);
    return {whole.width() - label.width() + least.width(), whole.height()};
}

// The room a button's label has when the button is narrower than its size hint (padding at each
// side), else none: the label shows whole.
std::optional<qreal> shortenedRoom(const QPushButton& button, qreal padding) {
    // Shortening applies only once the button is narrower than its hint; at or above it, the label
    // is painted whole.
    if (button.width() >= button.sizeHint().width()) {
        return std::nullopt;
    }
    const QMargins room = PrimaryButton::room();
    // Width minus the shadow margins minus the padding at each side. The padding is 22 for primary
    // (half of the 44 in its sizeHint) and 18 for secondary (half of 36).
    return button.width() - room.left() - room.right() - 2 * padding;
}

// A shortened label shows whole as the button's tooltip; a button with a tooltip of its own
// keeps it.
void showWholeWhenShortened(QPushButton& button, bool shortened) {
    // This property marks a tooltip that this helper set, so it can later be cleared without
    // wiping a tooltip the caller set.
    const char* kOwn = "wholeLabelTooltip";
    const bool ours = button.property(kOwn).toBool();
    if (shortened && (button.toolTip().isEmpty() || ours)) {
        button.setToolTip(tooltipText(button.text()));
        button.setProperty(kOwn, true);
    } else if (!shortened && ours) {
        button.setToolTip({});
        button.setProperty(kOwn, false);
    }
}

} // namespace

PrimaryButton::PrimaryButton(const QString& text, QWidget* parent, bool destructive)
    : QPushButton(text, parent), m_destructive(destructive),
      m_animation(new QVariantAnimation(this)) {
    setFont(Theme::font(14, QFont::DemiBold));
    // Keeps the button from becoming a dialog's default button when it gets focus.
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setObjectName(QStringLiteral("primaryButton.press"));
    m_animation->setDuration(Theme::kPressMs);
    m_animation->setEasingCurve(Theme::easeOut());
    // Each animation step stores the current value in m_press and repaints.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_press = value.toReal();
        update();
    });
    connect(this, &QPushButton::pressed, this, [this] { animatePress(true); });
    connect(this, &QPushButton::released, this, [this] { animatePress(false); });
}

void PrimaryButton::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

void PrimaryButton::setShortenable(bool shortenable) {
    m_shortenable = shortenable;
    // Maximum lets a layout shrink the button below its hint, down to minimumSizeHint, but never
    // grow it.
    setSizePolicy(shortenable ? QSizePolicy::Maximum : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

QSize PrimaryButton::minimumSizeHint() const {
    return m_shortenable ? shortenedSize(sizeHint(), text(), m_symbol, font()) : sizeHint();
}

void PrimaryButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    // The same test as shortenedRoom, so the tooltip appears exactly when paintLabel elides.
    showWholeWhenShortened(*this, width() < sizeHint().width());
}

QMargins PrimaryButton::room() {
    return shadowRoom(primaryShadow(false, true));
}

QSize PrimaryButton::sizeHint() const {
    const QSize label = labelSize(text(), m_symbol, font());
    // 44 pixels of horizontal padding (22 per side) and 20 vertical, then the shadow room on top
    // of that.
    return QSize(label.width() + 44, label.height() + 20).grownBy(room());
}

void PrimaryButton::focusInEvent(QFocusEvent* event) {
    // Passes the previous state so that reactivating the window keeps or drops the ring as it was.
    m_keyboardFocus = isKeyboardFocus(*event, m_keyboardFocus);
    QPushButton::focusInEvent(event);
}

void PrimaryButton::animatePress(bool pressed) {
    // Starts from the current m_press, so a release midway through the press animation reverses
    // from that point.
    m_animation->stop();
    m_animation->setStartValue(m_press);
    m_animation->setEndValue(pressed ? 1.0 : 0.0);
    m_animation->start();
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    // A disabled button ignores the animation and shows only whether it is down.
    const qreal press = enabled ? m_press : (isDown() ? 1.0 : 0.0);
    // Full press dims the button to 0.85 opacity; a disabled button is drawn at 0.4.
    painter.setOpacity(enabled ? 1.0 - 0.15 * press : 0.4);

    QRectF shape = QRectF(rect()).marginsRemoved(room());
    // A full press shrinks the shape by 2% around its centre, so a 100-wide shape becomes 98.
    const qreal scale = 1.0 - 0.02 * press;
    const QPointF centre = shape.center();
    shape.setSize(shape.size() * scale);
    shape.moveCenter(centre);

    paintShadow(painter, shape, Theme::kButtonRadius * scale,
                primaryShadow(m_destructive, enabled));
    painter.setPen(Qt::NoPen);
    if (m_destructive) {
        painter.setBrush(Theme::danger());
    } else {
        painter.setBrush(Theme::accentGradient(shape));
    }
    painter.drawRoundedRect(shape, Theme::kButtonRadius * scale, Theme::kButtonRadius * scale);
    if (hasFocus() && m_keyboardFocus) {
        paintFocusRing(painter, shape, Theme::kButtonRadius * scale);
    }
    QFont scaled = font();
    // The font scales with the shape so the label shrinks with the press. For example, 14 px ×
    // 0.98 = 13.72 rounds back to 14.
    scaled.setPixelSize(qRound(font().pixelSize() * scale));
    paintLabel(painter, shape, text(), m_symbol, Qt::white, scaled, shortenedRoom(*this, 22));
}

SecondaryButton::SecondaryButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setFont(Theme::font(14, QFont::DemiBold));
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SecondaryButton::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

void SecondaryButton::setShortenable(bool shortenable) {
    m_shortenable = shortenable;
    setSizePolicy(shortenable ? QSizePolicy::Maximum : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

QSize SecondaryButton::minimumSizeHint() const {
    return m_shortenable ? shortenedSize(sizeHint(), text(), m_symbol, font()) : sizeHint();
}

void SecondaryButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    showWholeWhenShortened(*this, width() < sizeHint().width());
}

QSize SecondaryButton::sizeHint() const {
    const QSize label = labelSize(text(), m_symbol, font());
    // Aligned with primary buttons: the same room around the shape.
    return QSize(label.width() + 36, label.height() + 20).grownBy(PrimaryButton::room());
}

void SecondaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.75 : 1.0);
    const QRectF shape = QRectF(rect()).marginsRemoved(PrimaryButton::room());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::surface());
    painter.drawRoundedRect(shape, Theme::kButtonRadius, Theme::kButtonRadius);
    painter.setBrush(Qt::NoBrush);
    // The border is inset half a pixel so the 1-pixel line lands on pixel centres. It takes an
    // accent tint under any focus, while the ring is only for keyboard focus.
    painter.setPen(QPen(hasFocus() ? Theme::faded(Theme::accent(), 0.6) : Theme::hairline(), 1));
    painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), Theme::kButtonRadius,
                            Theme::kButtonRadius);
    paintLabel(painter, shape, text(), m_symbol, Theme::accentDeep(), font(),
               shortenedRoom(*this, 18));
    if (hasFocus() && m_keyboardFocus) {
        paintFocusRing(painter, shape, Theme::kButtonRadius);
    }
}

void SecondaryButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = isKeyboardFocus(*event, m_keyboardFocus);
    QPushButton::focusInEvent(event);
}

LinkButton::LinkButton(const QString& text, QWidget* parent, qreal pixelSize)
    : QPushButton(text, parent), m_colour(Theme::accentDeep()) {
    setFont(Theme::font(pixelSize, QFont::DemiBold));
    setAutoDefault(false);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LinkButton::setColour(const QColor& colour) {
    m_colour = colour;
    update();
}

void LinkButton::setSymbol(const QString& symbol) {
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSize LinkButton::sizeHint() const {
    const QSize label = labelSize(text(), m_symbol, font());
    // Link buttons reserve no shadow room, only 4 pixels of slack around the label.
    return {label.width() + 4, label.height() + 4};
}

void LinkButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void LinkButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void LinkButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = isKeyboardFocus(*event, m_keyboardFocus);
    QPushButton::focusInEvent(event);
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = m_colour;
    if (!isEnabled()) {
        // Disabled fades the colour to 0.4 and pressed to 0.7; otherwise the colour is used as
        // set.
        colour = Theme::faded(colour, 0.4);
    } else if (isDown()) {
        colour = Theme::faded(colour, 0.7);
    }
    QFont look = font();
    // The underline shows only while the pointer is over an enabled link.
    look.setUnderline(m_hovered && isEnabled());
    paintLabel(painter, QRectF(rect()), text(), m_symbol, colour, look);
    if (hasFocus() && m_keyboardFocus) {
        // Inside the button's own small margin: a link has no room around it.
        paintFocusRing(painter, QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 2);
    }
}

} // namespace tarvik::views
