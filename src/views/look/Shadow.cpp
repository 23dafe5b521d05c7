/*
 * Paints soft shadows for rounded rectangles. paintShadow() draws the shape as an alpha mask in
 * device pixels, padded by twice the blur on each side. It blurs the mask with three box-blur
 * passes and keeps it in a cache keyed by size, radius and blur. It then tints a copy with the
 * shadow colour and draws it at the shape's position plus the offset. shadowRoom() gives callers
 * the margins this falloff and offset need.
 */
#include "views/look/Shadow.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvik::views {
namespace {

// One horizontal and one vertical box pass over the alpha channel.
void boxBlur(QImage& image, int radius) {
    if (radius <= 0) {
        return;
    }
    const int width = image.width();
    const int height = image.height();
    // The row or column is copied out first because the pass writes its results back into the same
    // pixels.
    std::vector<int> line(static_cast<std::size_t>(std::max(width, height)));
    const int window = 2 * radius + 1;
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? height : width;
        const int length = horizontal ? width : height;
        for (int i = 0; i < count; ++i) {
            auto alphaAt = [&](int j) -> uchar& {
                const int x = horizontal ? j : i;
                const int y = horizontal ? i : j;
                return image.scanLine(y)[x];
            };
            for (int j = 0; j < length; ++j) {
                line[static_cast<std::size_t>(j)] = alphaAt(j);
            }
            int sum = 0;
            for (int j = -radius; j <= radius; ++j) {
                // Pixels outside the image count as zero, so the edges fade toward transparent.
                // With radius 1 the window is 3, and each pixel becomes the mean of itself and its
                // two neighbours.
                sum += (j >= 0 && j < length) ? line[static_cast<std::size_t>(j)] : 0;
            }
            for (int j = 0; j < length; ++j) {
                alphaAt(j) = static_cast<uchar>(sum / window);
                const int out = j - radius;
                const int in = j + radius + 1;
                sum -= (out >= 0) ? line[static_cast<std::size_t>(out)] : 0;
                sum += (in < length) ? line[static_cast<std::size_t>(in)] : 0;
            }
        }
    };
    pass(true);
    pass(false);
}

QString cacheKey(QSize pixels, qreal radius, int blur) {
    return QStringLiteral("%1x%2/%3/%4")
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(radius)
        .arg(blur);
}

} // namespace

QMargins shadowRoom(const ShadowLook& look) {
    const int blur = static_cast<int>(std::ceil(look.blur));
    const int dx = static_cast<int>(std::ceil(std::abs(look.offset.x())));
    const int dy = static_cast<int>(std::ceil(std::abs(look.offset.y())));
    // The blur spreads on every side, and the offset adds room only on the side the shadow falls
    // toward. With blur 24 and offset (0, 8), the margins are 24, 24, 24 and 32.
    return {blur + (look.offset.x() < 0 ? dx : 0), blur + (look.offset.y() < 0 ? dy : 0),
            blur + (look.offset.x() > 0 ? dx : 0), blur + (look.offset.y() > 0 ? dy : 0)};
}

void paintShadow(QPainter& painter, const QRectF& shape, qreal radius, const ShadowLook& look) {
    if (look.colour.alpha() == 0 || shape.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int blur = static_cast<int>(std::ceil(look.blur * ratio));
    const QSize shapePixels(qRound(shape.width() * ratio), qRound(shape.height() * ratio));
    // The padding of 2 * blur on each side leaves room for the blurred falloff outside the shape.
    const QSize pixels = shapePixels + QSize(4 * blur, 4 * blur);

    // The alpha mask only depends on size, radius and blur; the colour is applied on drawing.
    static QCache<QString, QImage> cache(64);
    const QString key = cacheKey(pixels, radius * ratio, blur);
    QImage* mask = cache.object(key);
    if (!mask) {
        auto* image = new QImage(pixels, QImage::Format_Alpha8);
        image->fill(0);
        {
            QPainter shapePainter(image);
            shapePainter.setRenderHint(QPainter::Antialiasing);
            shapePainter.setPen(Qt::NoPen);
            shapePainter.setBrush(Qt::black);
            shapePainter.drawRoundedRect(
                QRectF(2 * blur, 2 * blur, shapePixels.width(), shapePixels.height()),
                radius * ratio, radius * ratio);
        }
        // Three box passes come close to a gaussian of the same radius.
        for (int i = 0; i < 3; ++i) {
            // Each pass uses half the blur as its radius, but never less than 1, so even a zero
            // blur softens the edge by one pass.
            boxBlur(*image, std::max(1, blur / 2));
        }
        // The cache owns the image from here on; each entry costs 1, so up to 64 masks are kept.
        cache.insert(key, image);
        mask = image;
    }

    QImage coloured(mask->size(), QImage::Format_ARGB32_Premultiplied);
    coloured.fill(Qt::transparent);
    {
        QPainter tint(&coloured);
        tint.drawImage(0, 0, *mask);
        // SourceIn keeps the colour only where the mask has alpha, scaled by it.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(coloured.rect(), look.colour);
    }
    // The image is marked with the device ratio so it is drawn at its logical size; the origin
    // removes the padding in logical units.
    coloured.setDevicePixelRatio(ratio);
    const QPointF origin =
        shape.topLeft() + look.offset - QPointF(2.0 * blur / ratio, 2.0 * blur / ratio);
    painter.drawImage(origin, coloured);
}

} // namespace tarvik::views
