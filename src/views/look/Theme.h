#pragma once
// The application's one look: the fixed light palette, the accent gradient, the font and the
// few shared metrics. Every colour and size a screen paints with comes from here.

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QLinearGradient>
#include <QRectF>
#include <QSize>

class QApplication;

namespace tarvik::views::Theme {

QColor background();    // #F6F4F1: window, pane and sheet background
QColor surface();       // white: cards
QColor text();          // #141210
QColor secondaryText(); // #6B645E
QColor accent();        // #FF6A13
QColor accentDeep();    // #C2410C
QColor accentSoft();    // accent at 0.12
QColor success();       // #12B76A
QColor danger();        // #D92D20
QColor warning();       // #F5A524
QColor hairline();      // black at 0.07
QColor sheetDim();      // black at 0.18: the window's content behind a sheet
QColor focusRing();     // accentDeep at 0.85: the ring around a button reached by the keyboard

// accent at the top-left corner of rect to accentDeep at its bottom-right corner.
QLinearGradient accentGradient(const QRectF& rect);

// colour with its alpha multiplied by opacity.
QColor faded(QColor colour, qreal opacity);

// The application's font at a size in logical pixels (the sizes the screens are drawn at).
// Its digits all have one width, so counts and sizes don't jitter as they change.
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal);
QString fontFamily();

// Shared metrics, in logical pixels.
inline constexpr int kGap = 8;
inline constexpr int kCardRadius = 18;     // Card (the intro, empty and progress panels)
inline constexpr int kListCardRadius = 16; // the cards that stack rows of a list
inline constexpr int kButtonRadius = 12;

// The room around a screen's or a sheet's content, and the widest column of the list screens.
inline constexpr int kScreenPadding = 28;
inline constexpr int kColumnWidth = 980;
// The rows of the lists (category items and groups, storage usage rows): padding and spacing.
inline constexpr int kRowPaddingX = 14;
inline constexpr int kRowPaddingY = 10;
inline constexpr int kRowSpacing = 12;
// The controls of the window's toolbar row (the size filter, the search field).
inline constexpr int kControlHeight = 28;

// Motion, in milliseconds, and its curve.
inline constexpr int kPressMs = 120;  // a primary button pressed or released
inline constexpr int kGroupMs = 150;  // a group of a list opening or closing
inline constexpr int kDigitsMs = 250; // the digits of the selection's size changing
QEasingCurve easeOut();

// The least room between a sheet and the edges of the window it is drawn in.
inline constexpr int kSheetMargin = 16;

// The folder chooser: the path box, the folders and the buttons stay usable at its minimum.
inline constexpr QSize kFolderChooserMinimum{560, 400};
inline constexpr QSize kFolderChooserSize{720, 480};

// Fusion with the fixed light palette, the application's font and the icon theme. Call once,
// right after the QApplication is made (the application, tests and the screenshot tour).
void install(QApplication& application);

} // namespace tarvik::views::Theme
