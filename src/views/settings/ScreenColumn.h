#pragma once
// The frame of a screen in the main window: a vertical scroll area holding one column, padded
// 28 and at most maxWidth wide (padding included), centred in the window. Cards are added as
// they are; other content goes in line with the cards' painted edges (cards keep room for their
// shadow around them).

#include <QVBoxLayout>

class QScrollArea;
class QWidget;

namespace tarvik::views {

class ScreenColumn {
public:
    // Fills screen (which gets a layout of its own) with the scroll area and the column.
    ScreenColumn(QWidget* screen, int maxWidth, int spacing);

    QWidget* page() const { return m_page; }
    // A card, whose widget is wider than its painted card by Card::room().
    void addCard(QWidget* card);
    // Anything else, indented to the cards' painted edges.
    void addContent(QWidget* widget);
    // A titled card with a note under it.
    void addSection(QWidget* title, QWidget* card, QWidget* note);
    void addStretch();

private:
    QScrollArea* m_scroll;
    QWidget* m_page;
    QVBoxLayout* m_layout;
};

} // namespace tarvik::views
