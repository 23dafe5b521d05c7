#pragma once
// How a safety level looks wherever it shows (row badges, the legend): its symbol and colour,
// and the painted badge, a capsule with the icon and title in the level's colour.

#include "model/Safety.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace tarvik::views::SafetyLook {

QString symbol(model::Safety safety);
QColor colour(model::Safety safety);
QString title(model::Safety safety);
QString meaning(model::Safety safety);
QString help(model::Safety safety);

// The badge of an item row: 10.5 semibold, padded 7 by 3, on the colour at 0.1.
QFont badgeFont();
QSize badgeSize(model::Safety safety);
void paintBadge(QPainter& painter, const QRect& rect, model::Safety safety);

} // namespace tarvik::views::SafetyLook
