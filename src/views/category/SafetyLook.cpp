/*
 * Maps each safety level to a symbol name and a theme colour, and passes its title, meaning and
 * help text on from the model as QStrings. It also measures and paints the capsule badge used in
 * item rows. badgeSize and paintBadge share the padding, icon gap and icon side, so a rect of
 * badgeSize holds the painted icon and title.
 */
#include "views/category/SafetyLook.h"

#include "views/look/Icons.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QFontMetrics>
#include <QPainter>

namespace tarvik::views::SafetyLook {
namespace {

constexpr int kPaddingX = 7;
constexpr int kPaddingY = 3;
constexpr int kIconGap = 4;

// The icon side equals the badge font's ascent, so the icon is as tall as the title's capitals.
int iconSide() {
    return QFontMetrics(badgeFont()).ascent();
}

} // namespace

QString symbol(model::Safety safety) {
    switch (safety) {
    case model::Safety::safe:
        return QStringLiteral("checkmark.shield.fill");
    case model::Safety::askAI:
        return QStringLiteral("sparkles");
    case model::Safety::risky:
        return QStringLiteral("exclamationmark.triangle.fill");
    }
    // Reached only for a value outside the three levels; it gives an empty symbol name.
    return {};
}

QColor colour(model::Safety safety) {
    switch (safety) {
    case model::Safety::safe:
        return Theme::success();
    case model::Safety::askAI:
        return Theme::accentDeep();
    case model::Safety::risky:
        return Theme::danger();
    }
    return Theme::text();
}

QString title(model::Safety safety) {
    return qs(model::title(safety));
}
QString meaning(model::Safety safety) {
    return qs(model::meaning(safety));
}
QString help(model::Safety safety) {
    return qs(model::help(safety));
}

QFont badgeFont() {
    return Theme::font(10.5, QFont::DemiBold);
}

QSize badgeSize(model::Safety safety) {
    const QFontMetrics metrics(badgeFont());
    // Width is 2 × 7 + icon + 4 + title advance; height is the font height + 2 × 3.
    return {2 * kPaddingX + iconSide() + kIconGap +
                metrics.horizontalAdvance(SafetyLook::title(safety)),
            metrics.height() + 2 * kPaddingY};
}

void paintBadge(QPainter& painter, const QRect& rect, model::Safety safety) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = colour(safety);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::faded(tint, 0.1));
    const QRectF shape(rect);
    // A radius of half the height rounds both ends into a capsule.
    painter.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    const int side = iconSide();
    // The icon is centred vertically on the rect, then moved down one pixel.
    const QRect icon(rect.left() + kPaddingX, rect.center().y() - side / 2 + 1, side, side);
    Icons::icon(symbol(safety), tint).paint(&painter, icon);
    painter.setFont(badgeFont());
    painter.setPen(tint);
    // The right inset is 5 rather than 7, which gives the title 2 extra pixels before drawText
    // would cut it.
    const QRect label = rect.adjusted(kPaddingX + side + kIconGap, 0, -kPaddingX + 2, 0);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, SafetyLook::title(safety));
    painter.restore();
}

} // namespace tarvik::views::SafetyLook
