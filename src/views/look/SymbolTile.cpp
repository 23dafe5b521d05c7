/*
 * Paints a fixed 46 × 46 rounded tile filled with the accent gradient, with a white symbol pixmap
 * from Icons centred on it at the widget's device pixel ratio.
 */
#include "views/look/SymbolTile.h"

#include "views/look/Icons.h"
#include "views/look/Theme.h"

#include <QPainter>

#include <utility>

namespace tarvik::views {

namespace {
constexpr int kSymbolSide = 22;
constexpr qreal kRadius = 13;
} // namespace

SymbolTile::SymbolTile(QString symbol, QWidget* parent)
    : QWidget(parent), m_symbol(std::move(symbol)) {
    setFixedSize(kSide, kSide);
}

void SymbolTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accentGradient(tile));
    painter.drawRoundedRect(tile, kRadius, kRadius);
    // The pixmap is fetched again on every paint, so a change of screen ratio is picked up.
    const QPixmap symbol = Icons::pixmap(m_symbol, Qt::white, kSymbolSide, devicePixelRatioF());
    // (46 − 22) / 2 = 12 pixels on each side.
    const int offset = (kSide - kSymbolSide) / 2;
    painter.drawPixmap(offset, offset, symbol);
}

} // namespace tarvik::views
