#include "views/look/Texts.h"

#include "app/AppModel.h"
#include "model/ByteCountFormatter.h"
#include "model/PathDisplay.h"
#include "model/RelativeDate.h"
#include "views/look/Theme.h"

#include <QFrame>
#include <QLabel>
#include <QLocale>

#include <string>

namespace tarvik::views {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QString text(std::string_view key, std::string_view note) {
    return qs(model::Text::localized(key, note));
}

QString text(std::string_view key, std::string_view note,
             const std::vector<model::Text::Argument>& arguments) {
    return qs(model::Text::localized(key, note, arguments));
}

QString countText(std::string_view key, std::string_view one, std::string_view note,
                  std::int64_t count) {
    return qs(model::Text::localizedCount(key, one, note, count, {count}));
}

QString byteCount(std::int64_t bytes) {
    return qs(model::formatBytes(bytes));
}

QString homePath(const app::AppModel& model, const std::string& path) {
    return qs(model::PathDisplay::abbreviated(path, model.environment().home));
}

QString relativeDate(const app::AppModel& model, std::chrono::system_clock::time_point date) {
    const auto& now = model.environment().now;
    return qs(model::relativeDescription(date, now ? now() : std::chrono::system_clock::now()));
}

QString japaneseWordsKept(const QString& text) {
    // The katakana block with its prolonged sound mark, but not the middle dot between words.
    const auto katakana = [](QChar c) {
        return c.unicode() >= 0x30A0 && c.unicode() <= 0x30FF && c.unicode() != 0x30FB;
    };
    // The unified ideographs, their extension A and the iteration mark ("人々").
    const auto kanji = [](QChar c) {
        return (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) ||
               (c.unicode() >= 0x3400 && c.unicode() <= 0x4DBF) || c.unicode() == 0x3005;
    };
    // Chinese is written in the same characters without spaces: its words are not kept.
    const bool isJapanese = QLocale().language() == QLocale::Japanese;
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype index = 0; index < text.size(); ++index) {
        const QChar before = index > 0 ? text[index - 1] : QChar();
        if ((katakana(before) && katakana(text[index])) ||
            (isJapanese && kanji(before) && kanji(text[index]))) {
            out += QChar(0x2060);
        }
        out += text[index];
    }
    return out;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel* styledLabel(const QString& text, qreal pixelSize, QFont::Weight weight,
                    const QColor& colour, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    label->setFont(Theme::font(pixelSize, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Theme::hairline());
    line->setPalette(palette);
    return line;
}

QString tooltipText(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    // Escaped text alone is read as plain text unless "&lt;" shows on its first line (then
    // "&amp;" would show as such): marked as rich text, it always shows the characters it holds.
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

QString actionText(const QString& text) {
    QString result = text;
    result.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return result;
}

} // namespace tarvik::views
