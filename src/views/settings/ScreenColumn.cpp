/*
 * Builds the scrolling frame a settings screen lives in. The screen gets a vertical layout holding
 * a frameless scroll area, and that area's page centres one width-capped column between two
 * stretches. Every add method appends to the column's layout in call order, so callers add from
 * top to bottom and end with addStretch to push the content up. Margins and gaps are worked out
 * against Card::room(), so painted card edges, not widget edges, line up.
 */
#include "views/settings/ScreenColumn.h"

#include "views/look/Card.h"
#include "views/look/KeyboardScroll.h"
#include "views/look/Theme.h"

#include <QHBoxLayout>
#include <QScrollArea>

namespace tarvik::views {

ScreenColumn::ScreenColumn(QWidget* screen, int maxWidth, int spacing)
    : m_scroll(new QScrollArea(screen)), m_page(new QWidget), m_layout(nullptr) {
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setObjectName(QStringLiteral("screen.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollToKeyboardFocus(*m_scroll);
    outer->addWidget(m_scroll);

    auto* centring = new QHBoxLayout(m_page);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(m_page);
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Zero-factor stretches sit on both sides of a factor-1 column. The column grows up to
    // maxWidth, and any space left over is split between the sides, which centres it.
    centring->addStretch(0);
    centring->addWidget(column, 1);
    centring->addStretch(0);

    // Cards keep their shadow room around them: it is taken off the padding and the spacing,
    // and every other item gets the same room, so painted edges keep the intended distances.
    const QMargins room = Card::room();
    m_layout = new QVBoxLayout(column);
    m_layout->setContentsMargins(
        Theme::kScreenPadding - room.left(), Theme::kScreenPadding - room.top(),
        Theme::kScreenPadding - room.right(), Theme::kScreenPadding - room.bottom());
    // Example: with a spacing of 16 and a room of 4 above and below, the layout gap is 8, so
    // painted card edges end up 16 apart. qMax keeps the gap from going negative.
    m_layout->setSpacing(qMax(0, spacing - room.top() - room.bottom()));
    m_scroll->setWidget(m_page);
    m_page->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
}

void ScreenColumn::addCard(QWidget* card) {
    m_layout->addWidget(card);
}

void ScreenColumn::addContent(QWidget* widget) {
    const QMargins room = Card::room();
    auto* line = new QHBoxLayout;
    line->setContentsMargins(room);
    line->addWidget(widget);
    m_layout->addLayout(line);
}

void ScreenColumn::addSection(QWidget* title, QWidget* card, QWidget* note) {
    // Title, card and note sit close together (8 apart, the card's room included).
    const QMargins room = Card::room();
    auto* section = new QVBoxLayout;
    section->setSpacing(0);
    section->setContentsMargins(0, room.top(), 0, room.bottom());
    for (QWidget* text : {title, note}) {
        text->setContentsMargins(room.left(), 0, room.right(), 0);
    }
    section->addWidget(title);
    // The card's top room counts toward the 8. For example, a room of 4 leaves an added spacing of
    // 4.
    section->addSpacing(qMax(0, 8 - room.top()));
    section->addWidget(card);
    section->addWidget(note);
    m_layout->addLayout(section);
}

void ScreenColumn::addStretch() {
    m_layout->addStretch(1);
}

} // namespace tarvik::views
