/*
 * Maps the screens' symbol names to theme icon names through one table built on first use, and
 * turns a theme icon into a one-colour icon. themeIcon looks the name up and loads the theme's
 * "-symbolic" variant. tinted paints it into a transparent image and replaces its colour while
 * keeping its alpha. icon wraps this in TintedEngine, which tints again at each requested size and
 * pixel ratio, while pixmap tints once at a fixed size.
 */
#include "views/look/Icons.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>

#include <map>
#include <utility>

namespace tarvik::views::Icons {
namespace {

// Symbol name → icon of the theme (without its "-symbolic" suffix).
const std::map<QString, QString>& table() {
    // Built once, at the first lookup; std::map keeps the symbols sorted.
    static const std::map<QString, QString> icons = [] {
        const std::pair<const char*, const char*> rows[] = {
            // Sidebar and window.
            {"sparkles", "starred"},
            {"chart.bar.xaxis", "drive-harddisk"},
            {"folder", "folder"},
            {"folder.fill", "folder"},
            {"folder.badge.plus", "folder-new"},
            {"checkmark.shield", "security-high"},
            {"checkmark.shield.fill", "security-high"},
            {"heart.fill", "emote-love"},
            {"info.circle", "help-about"},
            {"info.circle.fill", "help-about"},
            {"exclamationmark.triangle.fill", "dialog-warning"},
            {"exclamationmark.octagon.fill", "dialog-error"},
            {"exclamationmark.circle.fill", "emblem-important"},
            {"checkmark.circle.fill", "emblem-ok"},
            {"checkmark", "object-select"},
            {"arrow.clockwise", "view-refresh"},
            {"arrow.down.circle.fill", "software-update-available"},
            {"chevron.right", "go-next"},
            {"chevron.down", "go-down"},
            {"circle.dashed", "content-loading"},
            {"ellipsis.circle", "view-more"},
            {"house.fill", "user-home"},
            {"lock.fill", "changes-prevent"},
            {"lock.shield", "channel-secure"},
            {"magnifyingglass", "edit-find"},
            {"xmark.circle.fill", "edit-clear"},
            {"magnifyingglass.circle", "system-search"},
            {"play.rectangle", "media-playback-start"},
            {"square.and.arrow.up", "send-to"},
            {"square.stack.3d.down.right", "view-continuous"},
            {"internaldrive", "drive-harddisk"},
            {"gearshape", "emblem-system"},
            {"paperplane", "mail-send"},
            {"hammer.fill", "applications-utilities"},
            {"clock", "document-open-recent"},
            // Categories.
            {"folder.badge.gearshape", "applications-engineering"},
            {"arrow.triangle.branch", "view-dual"},
            {"hammer", "applications-utilities"},
            {"iphone", "phone-apple-iphone"},
            {"cpu", "computer"},
            {"archivebox", "package-x-generic"},
            {"chevron.left.forwardslash.chevron.right", "accessories-text-editor"},
            {"shippingbox", "insert-object"},
            {"brain", "applications-science"},
            {"sparkles.rectangle.stack", "system-run"},
            {"square.grid.2x2", "view-app-grid"},
            {"puzzlepiece.extension", "application-x-addon"},
            {"square.stack.3d.up", "drive-multidisk"},
            {"doc.text", "text-x-generic"},
            {"globe", "web-browser"},
            {"arrow.down.app", "system-software-install"},
            {"clock.arrow.circlepath", "document-open-recent"},
            {"hourglass", "appointment-soon"},
            {"doc.zipper", "media-zip"},
            {"doc.on.doc", "edit-copy"},
            {"ipad.and.iphone", "computer-apple-ipad"},
            {"trash", "user-trash"},
            // Storage kinds.
            {"photo", "image-x-generic"},
            {"film", "video-x-generic"},
            {"music.note", "audio-x-generic"},
            {"envelope", "mail-unread"},
            {"doc", "x-office-document"},
            // Settings, about and support screens.
            {"at", "avatar-default"},
        };
        std::map<QString, QString> result;
        for (const auto& [symbol, name] : rows) {
            // emplace keeps the first row for a symbol listed twice.
            result.emplace(QString::fromLatin1(symbol), QString::fromLatin1(name));
        }
        return result;
    }();
    return icons;
}

QIcon themeIcon(const QString& symbol) {
    const auto name = themeName(symbol);
    // A screen that names a symbol the table lacks fails its tests instead of drawing nothing.
    Q_ASSERT_X(name, "Icons", qPrintable(QStringLiteral("no icon for \"%1\"").arg(symbol)));
    // In builds without assertions an unknown symbol gives a null icon, which icon() and pixmap()
    // pass on as null.
    if (!name) {
        return {};
    }
    // For example "trash" maps to "user-trash" and loads "user-trash-symbolic".
    return QIcon::fromTheme(*name + QStringLiteral("-symbolic"));
}

QImage tinted(const QIcon& source, const QColor& colour, QSize pixels) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Cleared to transparent, so pixels the icon doesn't cover stay empty.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    source.paint(&painter, QRect(QPoint(0, 0), pixels));
    // The theme's icons are one colour with alpha: keep their shape, give them ours.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // With SourceIn each pixel takes the colour at the icon's alpha there: a pixel at alpha 0.5
    // becomes the colour at half its own alpha.
    painter.fillRect(image.rect(), colour);
    painter.end();
    return image;
}

// Draws the theme icon in one colour at whatever size and pixel ratio the painter asks for.
class TintedEngine final : public QIconEngine {
public:
    TintedEngine(QIcon source, QColor colour) : m_source(std::move(source)), m_colour(colour) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // A painter with no device counts as ratio 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // Example: a 16×16 rect on a ratio-2 screen gives a 32×32 image, marked ratio 2 so that
        // drawImage fills the 16×16 rect sharply.
        const QSize pixels = rect.size() * ratio;
        QColor colour = m_colour;
        // Disabled icons keep 40% of the colour's alpha: an opaque colour becomes alpha 0.4.
        if (mode == QIcon::Disabled) {
            colour.setAlphaF(colour.alphaF() * 0.4F);
        }
        QImage image = tinted(m_source, colour, pixels);
        image.setDevicePixelRatio(ratio);
        painter->drawImage(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // A plain pixmap request is the scaled one at scale 1.
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        QColor colour = m_colour;
        if (mode == QIcon::Disabled) {
            colour.setAlphaF(colour.alphaF() * 0.4F);
        }
        // size is logical; the image is size × scale pixels, marked with scale as its ratio.
        QImage image = tinted(m_source, colour, size * scale);
        image.setDevicePixelRatio(scale);
        return QPixmap::fromImage(std::move(image));
    }

    // Any requested size is drawn exactly, since the image is made at that size.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // The clone tints the same source with the same colour.
    QIconEngine* clone() const override { return new TintedEngine(m_source, m_colour); }
    QString key() const override { return QStringLiteral("tarvik-tinted"); }
    // Null follows the source icon.
    bool isNull() override { return m_source.isNull(); }

private:
    QIcon m_source;
    QColor m_colour;
};

} // namespace

std::optional<QString> themeName(const QString& symbol) {
    const auto& icons = table();
    // Lookup by the exact symbol name; any other name gives nothing.
    const auto found = icons.find(symbol);
    if (found == icons.end()) {
        return std::nullopt;
    }
    return found->second;
}

QStringList symbols() {
    QStringList result;
    // Names come out in the map's sorted order, not in the order of the rows.
    for (const auto& [symbol, name] : table()) {
        result.append(symbol);
    }
    return result;
}

QIcon icon(const QString& symbol, const QColor& colour) {
    QIcon source = themeIcon(symbol);
    // A null theme icon gives a null icon rather than an engine that paints nothing.
    if (source.isNull()) {
        return {};
    }
    // QIcon takes ownership of the engine, which holds the source icon and the colour.
    return QIcon(new TintedEngine(std::move(source), colour));
}

QPixmap pixmap(const QString& symbol, const QColor& colour, int side, qreal devicePixelRatio) {
    const QIcon source = themeIcon(symbol);
    if (source.isNull()) {
        return {};
    }
    // The logical side times the ratio, rounded: side 16 at ratio 1.25 gives a 20×20 image, marked
    // ratio 1.25 so it shows as 16 logical pixels.
    const QSize pixels(qRound(side * devicePixelRatio), qRound(side * devicePixelRatio));
    QImage image = tinted(source, colour, pixels);
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(std::move(image));
}

} // namespace tarvik::views::Icons
