/*
 * Holds the fixed light palette, gradient, easing curve and font helpers every screen paints with,
 * plus install, which sets up the application once. install registers the library's resources,
 * loads the packaged font files, and puts a Fusion-based proxy style in place. It then builds and
 * installs the palette from the colour functions, sets the 13 px application font, and points the
 * icon theme at the system's icon folders. The colour functions return new values on each call and
 * share no state.
 */
#include "views/look/Theme.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QPalette>
#include <QProxyStyle>
#include <QStandardPaths>
#include <QStyleFactory>

#include <algorithm>

// The resources of a static library are registered by hand (outside any namespace).
static void registerResources() {
    // Q_INIT_RESOURCE must run outside any namespace, which is why this wrapper sits above the
    // Theme namespace.
    Q_INIT_RESOURCE(views);
}

namespace tarvik::views::Theme {
namespace {

// The packaged font (fonts-open-sans): a humanist sans whose digits are tabular by default.
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/open-sans";
constexpr const char* kFontFamily = "Open Sans";
constexpr const char* kIconTheme = "Adwaita";

// Fusion, with room around a plain button's label: Fusion pads a label by about 4 px a side
// and widens only short ones (to 80 px), so a long label ("プライバシー設定を開く") touches its
// button's edges.
class ApplicationStyle final : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the Fusion style made here.
    ApplicationStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        if (type == CT_PushButton) {
            // Only push buttons are widened, and never narrowed: a 200 px label gives at least 224
            // px, and Fusion's own size wins when it is larger.
            size.setWidth(std::max(size.width(), contents.width() + 2 * kPlainButtonPadding));
        }
        return size;
    }

private:
    static constexpr int kPlainButtonPadding = 12;
};

} // namespace

QColor background() {
    return QColor(246, 244, 241);
}
QColor surface() {
    return QColor(255, 255, 255);
}
QColor text() {
    return QColor(20, 18, 16);
}
QColor secondaryText() {
    return QColor(107, 100, 94);
}
QColor accent() {
    return QColor(255, 106, 19);
}
QColor accentDeep() {
    return QColor(194, 65, 12);
}
QColor accentSoft() {
    // faded multiplies the existing alpha, so the opaque accent ends up at alpha 0.12.
    return faded(accent(), 0.12);
}
QColor success() {
    return QColor(18, 183, 106);
}
QColor danger() {
    return QColor(217, 45, 32);
}
QColor warning() {
    return QColor(245, 165, 36);
}
QColor hairline() {
    // qRound(255 × 0.07) = qRound(17.85) = 18.
    return QColor(0, 0, 0, qRound(255 * 0.07));
}
QColor focusRing() {
    // accentDeep is opaque, so the ring's alpha is 0.85.
    return faded(accentDeep(), 0.85);
}
QColor sheetDim() {
    // qRound(255 × 0.18) = qRound(45.9) = 46.
    return QColor(0, 0, 0, qRound(255 * 0.18));
}

QLinearGradient accentGradient(const QRectF& rect) {
    // The gradient runs diagonally, so on a square tile the two colours meet along the other
    // diagonal.
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, accent());
    gradient.setColorAt(1, accentDeep());
    return gradient;
}

QEasingCurve easeOut() {
    // The usual ease-out: fast at first, settling gently.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The first control point at the start and the last at the end make a curve that leaves
    // quickly and flattens toward 1.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QColor faded(QColor colour, qreal opacity) {
    // Clamping keeps the alpha in 0…1 even for an opacity above 1 or below 0: alpha 0.5 with
    // opacity 0.5 gives 0.25, and with opacity 3 gives 1.
    colour.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return colour;
}

QString fontFamily() {
    return QString::fromLatin1(kFontFamily);
}

QFont font(qreal pixelSize, QFont::Weight weight) {
    QFont result(fontFamily());
    // Sizes are rounded to whole pixels and never go below 1: 12.5 becomes 13, and 0.3 becomes 1.
    result.setPixelSize(std::max(1, qRound(pixelSize)));
    result.setWeight(weight);
    result.setStyleStrategy(QFont::PreferAntialias);
    return result;
}

void install(QApplication& application) {
    registerResources();
    const QDir fonts(QString::fromLatin1(kFontFolder));
    // Only .ttf files are loaded. A missing folder lists nothing, and the family name then falls
    // back to whatever Qt's font matching picks.
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    }
    // QApplication takes ownership of the style object.
    QApplication::setStyle(new ApplicationStyle);

    // Every role not set below keeps the default palette's colour.
    QPalette palette;
    palette.setColor(QPalette::Window, background());
    palette.setColor(QPalette::WindowText, text());
    palette.setColor(QPalette::Base, surface());
    palette.setColor(QPalette::AlternateBase, background());
    palette.setColor(QPalette::Text, text());
    palette.setColor(QPalette::Button, surface());
    palette.setColor(QPalette::ButtonText, text());
    palette.setColor(QPalette::BrightText, surface());
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, surface());
    palette.setColor(QPalette::Link, accentDeep());
    palette.setColor(QPalette::PlaceholderText, secondaryText());
    palette.setColor(QPalette::ToolTipBase, surface());
    palette.setColor(QPalette::ToolTipText, text());
    palette.setColor(QPalette::Mid, QColor(0, 0, 0, 40));
    // Disabled text in all three text roles uses the secondary colour, so disabled controls read
    // as greyed out.
    palette.setColor(QPalette::Disabled, QPalette::Text, secondaryText());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, secondaryText());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, secondaryText());
    QApplication::setPalette(palette);

    // The application's font is set after the style and palette, and widgets made later use it.
    application.setFont(font(13));
    // Platform plugins without a desktop theme (offscreen, minimal window managers) search no
    // system folders for icons: name them.
    QStringList iconFolders = QIcon::themeSearchPaths();
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        iconFolders.append(data + QStringLiteral("/icons"));
    }
    iconFolders.append(QStringLiteral("/usr/share/icons"));
    // The folders added above may already appear among Qt's defaults, so duplicates are dropped
    // before the list is installed.
    iconFolders.removeDuplicates();
    QIcon::setThemeSearchPaths(iconFolders);
    // The theme name is set after the search paths so the theme is looked up in the folders just
    // named.
    QIcon::setThemeName(QString::fromLatin1(kIconTheme));
}

} // namespace tarvik::views::Theme
