#pragma once
// What the screens show of texts and data: localised texts with their placeholders, and the
// model's own forms of byte counts, "~" paths and relative dates, as QString. Also the rules
// for showing data safely: labels of plain text, escaped tooltips, action texts whose "&" is
// not a shortcut mark.

#include "model/Text.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

class QFrame;
class QLabel;
class QWidget;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

QString qs(const std::string& text);

// The English key localised; with arguments, "%@" and "%lld" filled in one pass.
QString text(std::string_view key, std::string_view note = {});
QString text(std::string_view key, std::string_view note,
             const std::vector<model::Text::Argument>& arguments);
// A counted text: key is the English plural ("%lld items selected"), one the English singular.
QString countText(std::string_view key, std::string_view one, std::string_view note,
                  std::int64_t count);

// A byte count in the program's one form ("1.2 GB", "0 bytes").
QString byteCount(std::int64_t bytes);
// The "~" form of a path under the model's home folder (actions keep the full path).
QString homePath(const app::AppModel& model, const std::string& path);
// "just now", "3 months ago", … relative to the model's clock.
QString relativeDate(const app::AppModel& model, std::chrono::system_clock::time_point date);

// A Japanese text that a wrapped line never breaks inside a word written in katakana
// ("キャッシュ") or, when the interface is Japanese, in kanji ("所要時間"); it still breaks where
// the script changes.
QString japaneseWordsKept(const QString& text);

// A label that shows text as it is (never as rich text).
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
// plainLabel in the application's font at pixelSize and weight, in colour.
QLabel* styledLabel(const QString& text, qreal pixelSize, QFont::Weight weight,
                    const QColor& colour, QWidget* parent = nullptr);
// A one-pixel hairline across its parent's width, between rows of a card.
QFrame* divider(QWidget* parent);
// A tooltip for text that may hold "<" or "&" (Qt reads tooltips as rich text when they look
// like it).
QString tooltipText(const QString& text);
// An action or button text: "&" doubled so that it shows instead of marking a shortcut.
QString actionText(const QString& text);

} // namespace tarvik::views
