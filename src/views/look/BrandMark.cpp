/*
 * Draws the application logo from the bundled SVG, clipped to a rounded square, over a shadow in
 * the accent colour. sizeHint grows the square by the shadow's room, and paintEvent places the
 * mark inside that same room, so the shadow fits within the widget. The static logo renders the
 * clipped image on its own for use outside the widget.
 */
#include "views/look/BrandMark.h"

#include "views/look/Shadow.h"
#include "views/look/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace tarvik::views {
namespace {

// The shadow scales with the mark. A 64-pixel mark gets a 9.6 blur and a 3.84 downward offset, in
// the accent colour at 0.3.
ShadowLook markShadow(int size) {
    return {Theme::faded(Theme::accent(), 0.3), size * 0.15, QPointF(0, size * 0.06)};
}

} // namespace

BrandMark::BrandMark(int size, QWidget* parent) : QWidget(parent), m_size(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString());
}

QSize BrandMark::sizeHint() const {
    return QSize(m_size, m_size).grownBy(shadowRoom(markShadow(m_size)));
}

QPixmap BrandMark::logo(int side, qreal devicePixelRatio) {
    // Renders in device pixels: a side of 64 at ratio 2 makes a 128 × 128 image, which
    // setDevicePixelRatio later makes paint as 64 logical pixels.
    const int pixels = qRound(side * devicePixelRatio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // The corner radius is a fixed fraction of the side. paintEvent passes the same fraction to
    // paintShadow, so the shadow's corners follow the clip.
    const qreal radius = pixels * 0.2237;
    clip.addRoundedRect(QRectF(0, 0, pixels, pixels), radius, radius);
    painter.setClipPath(clip);
    QSvgRenderer renderer(QStringLiteral(":/tarvik/BrandLogo.svg"));
    // Expanding keeps the SVG's proportions while covering the whole square; any overflow is cut
    // off by the rounded clip.
    renderer.setAspectRatioMode(Qt::KeepAspectRatioByExpanding);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // The painter must finish with the image before the image is moved into the pixmap.
    painter.end();
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(std::move(image));
}

void BrandMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QMargins room = shadowRoom(markShadow(m_size));
    const QRectF mark(room.left(), room.top(), m_size, m_size);
    // The shadow is painted first so that the opaque logo covers its inner part.
    paintShadow(painter, mark, m_size * 0.2237, markShadow(m_size));
    painter.drawPixmap(mark.topLeft(), logo(m_size, devicePixelRatioF()));
}

} // namespace tarvik::views
