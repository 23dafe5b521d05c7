#include "views/settings/ScreenColumn.h"

#include "views/look/Card.h"

#include <QHBoxLayout>
#include <QScrollArea>

namespace tarvik::views {

namespace {
constexpr int kPadding = 28;
}

ScreenColumn::ScreenColumn(QWidget* screen, int maxWidth, int spacing)
    : m_scroll(new QScrollArea(screen)), m_page(new QWidget), m_layout(nullptr) {
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

    auto* centring = new QHBoxLayout(m_page);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(m_page);
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    centring->addStretch(0);
    centring->addWidget(column, 1);
    centring->addStretch(0);

    // The cards' shadow room sits inside the padding, so their painted edges keep 28 to the edge.
    const QMargins room = Card::room();
    m_layout = new QVBoxLayout(column);
    m_layout->setContentsMargins(kPadding - room.left(), kPadding - room.top(),
                                 kPadding - room.right(), kPadding - room.bottom());
    // Neighbouring cards already keep their shadow room apart; a little less spacing keeps the
    // painted gaps near the intended one.
    m_layout->setSpacing(qMax(0, spacing - room.top()));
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
    line->setContentsMargins(room.left(), 0, room.right(), 0);
    line->addWidget(widget);
    m_layout->addLayout(line);
}

void ScreenColumn::addStretch() {
    m_layout->addStretch(1);
}

} // namespace tarvik::views
