/*
 * Lays out the tone's 15-pixel icon beside a wrapping, selectable plain-text label, and paints the
 * rounded tinted background itself. symbol and colour turn the tone into the icon name and the
 * colour that the icon and the background share.
 */
#include "views/look/NoteBanner.h"

#include "views/look/Icons.h"
#include "views/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace tarvik::views {

QString NoteBanner::symbol(Tone tone) {
    switch (tone) {
    case Tone::info:
        return QStringLiteral("info.circle.fill");
    case Tone::warning:
        return QStringLiteral("exclamationmark.triangle.fill");
    case Tone::danger:
        return QStringLiteral("exclamationmark.octagon.fill");
    }
    // Only a value outside the enum reaches these fallbacks.
    return {};
}

QColor NoteBanner::colour(Tone tone) {
    switch (tone) {
    case Tone::info:
        return Theme::accentDeep();
    case Tone::warning:
        return Theme::warning();
    case Tone::danger:
        return Theme::danger();
    }
    return Theme::accentDeep();
}

NoteBanner::NoteBanner(const QString& text, Tone tone, QWidget* parent)
    : QWidget(parent), m_tone(tone), m_icon(new QLabel(this)), m_text(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    // 12 pixels of padding on every edge inside the rounded fill.
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    m_icon->setFixedSize(16, 17);
    m_icon->setAlignment(Qt::AlignCenter);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(Theme::font(12.5));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, Theme::text());
    m_text->setPalette(palette);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Both are top-aligned, so the icon stays beside the first line as the text wraps.
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1, Qt::AlignTop);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setText(text);
    // The icon is rendered once, at the pixel ratio the widget has when it is built.
    refreshIcon();
}

void NoteBanner::setText(const QString& text) {
    m_text->setText(text);
}

QString NoteBanner::text() const {
    return m_text->text();
}

void NoteBanner::refreshIcon() {
    m_icon->setPixmap(Icons::pixmap(symbol(m_tone), colour(m_tone), 15, devicePixelRatioF()));
}

void NoteBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // No outline: the tone's colour at 0.1 opacity, with corners of radius 12.
    painter.setBrush(Theme::faded(colour(m_tone), 0.1));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

} // namespace tarvik::views
