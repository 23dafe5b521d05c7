#include "views/look/FactsLabel.h"

#include "model/Text.h"

#include <QResizeEvent>

#include <algorithm>
#include <string>

namespace tarvik::views {
namespace {

QString separator() {
    return QString::fromStdString(std::string(model::Text::kSeparator));
}

// The room a line of text takes: its advance and a little for the glyphs' bearings.
int widthOf(const QFontMetrics& metrics, const QString& text) {
    return metrics.horizontalAdvance(text) + 2;
}

} // namespace

FactsLabel::FactsLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Lines break only where linesFor() puts them.
    setWordWrap(false);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FactsLabel::setLine(const QString& text) {
    m_facts = text.split(separator());
    setText(linesFor(width()));
    updateGeometry();
}

int FactsLabel::framing() const {
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin();
}

QString FactsLabel::linesFor(int width) const {
    const QFontMetrics metrics = fontMetrics();
    const QString between = separator();
    const int room = width - framing();
    QStringList lines;
    for (const QString& fact : m_facts) {
        if (!lines.isEmpty() && widthOf(metrics, lines.back() + between + fact) <= room) {
            lines.back() += between + fact;
        } else {
            lines.append(fact);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

int FactsLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const auto lines = linesFor(width).count(QLatin1Char('\n')) + 1;
    return fontMetrics().lineSpacing() * static_cast<int>(lines) + margins.top() +
           margins.bottom() + 2 * margin();
}

QSize FactsLabel::sizeHint() const {
    const int width = widthOf(fontMetrics(), m_facts.join(separator()));
    return {width + framing(), heightForWidth(width + framing())};
}

QSize FactsLabel::minimumSizeHint() const {
    int widest = 0;
    for (const QString& fact : m_facts) {
        widest = std::max(widest, widthOf(fontMetrics(), fact));
    }
    return {widest + framing(), heightForWidth(widest + framing())};
}

void FactsLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    const QString lines = linesFor(event->size().width());
    if (lines != text()) {
        setText(lines);
    }
}

} // namespace tarvik::views
