#pragma once
// The icon table: every symbol name the screens use (the names the model and the screens speak,
// such as "trash" or "checkmark.shield") mapped to a monochrome icon of the packaged icon theme,
// tinted when it is painted.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvik::views::Icons {

// The theme icon that stands for symbol; nothing for a name the table doesn't know.
std::optional<QString> themeName(const QString& symbol);
// Every symbol name in the table.
QStringList symbols();

// The symbol in colour, drawn at any size it is asked for. A name without an icon gives a null
// icon (the table test catches such names).
QIcon icon(const QString& symbol, const QColor& colour);
// The symbol in colour, side logical pixels square, for a screen of the given pixel ratio.
QPixmap pixmap(const QString& symbol, const QColor& colour, int side, qreal devicePixelRatio);

} // namespace tarvik::views::Icons
