/*
 * Splits a line at the model's separator into facts and lays them out greedily. linesFor fills
 * each line with as many whole facts as fit the width minus the margins, and the label shows that
 * text. heightForWidth, the size hints and resizeEvent all go through linesFor, so layouts learn
 * the height the broken lines need at any width.
 */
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
    // Without this flag layouts don't ask heightForWidth, and broken lines would be clipped.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FactsLabel::setLine(const QString& text) {
    // An empty text gives one empty fact, so the label still has one line.
    m_facts = text.split(separator());
    setText(linesFor(width()));
    updateGeometry();
}

void FactsLabel::setWrapsInsideFacts(bool wraps) {
    m_wrapsInsideFacts = wraps;
    setWordWrap(wraps);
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
        // A fact joins the last line only if the joined text still fits; otherwise it starts a new
        // one, even when it is wider than room. Example: with room for "A · B" but not "A · B ·
        // C", the facts A, B and C give "A · B\nC".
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
    const int framed = margins.top() + margins.bottom() + 2 * margin();
    if (m_wrapsInsideFacts) {
        // As the label wraps the lines it draws.
        const QRect room(0, 0, std::max(width - framing(), 1), 1 << 20);
        // The room is as good as unbounded in height and at least one pixel wide, so only the
        // width limits the wrapping.
        return fontMetrics()
                   .boundingRect(room, static_cast<int>(alignment()) | Qt::TextWordWrap,
                                 linesFor(width))
                   .height() +
               framed;
    }
    const auto lines = linesFor(width).count(QLatin1Char('\n')) + 1;
    return fontMetrics().lineSpacing() * static_cast<int>(lines) + framed;
}

QSize FactsLabel::sizeHint() const {
    if (m_wrapsInsideFacts) {
        return QLabel::sizeHint();
    }
    const int width = widthOf(fontMetrics(), m_facts.join(separator()));
    return {width + framing(), heightForWidth(width + framing())};
}

QSize FactsLabel::minimumSizeHint() const {
    if (m_wrapsInsideFacts) {
        return QLabel::minimumSizeHint();
    }
    int widest = 0;
    for (const QString& fact : m_facts) {
        widest = std::max(widest, widthOf(fontMetrics(), fact));
    }
    return {widest + framing(), heightForWidth(widest + framing())};
}

void FactsLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    const QString lines = linesFor(event->size().width());
    // Setting only a changed text avoids needless relayouts.
    if (lines != text()) {
        setText(lines);
    }
}

} // namespace tarvik::views
