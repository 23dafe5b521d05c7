#pragma once
// Soft shadows under painted shapes (cards, buttons, the toast, the brand mark), painted by the
// shape's own widget: no graphics effects on containers.

#include <QColor>
#include <QMargins>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace tarvik::views {

struct ShadowLook {
    QColor colour;  // alpha included
    qreal blur = 0; // the blur radius, in logical pixels
    QPointF offset; // where the shadow falls
};

// The room a shape needs around it so its shadow isn't cut off by its widget's edges.
QMargins shadowRoom(const ShadowLook& look);

// Paints the shadow of a rounded rectangle (radius; half the height for a capsule).
void paintShadow(QPainter& painter, const QRectF& shape, qreal radius, const ShadowLook& look);

} // namespace tarvik::views
