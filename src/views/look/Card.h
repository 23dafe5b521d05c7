#pragma once
// The white rounded card that groups content on every screen, with its soft shadow. Its layout
// already holds the padding and the room the shadow needs, so content is simply added to it.

#include "views/look/Shadow.h"

#include <QVBoxLayout>
#include <QWidget>

namespace tarvik::views {

class Card : public QWidget {
    Q_OBJECT
public:
    // padding: the inner margin on all four edges; radius: 18 for panels, 16 for list cards.
    explicit Card(int padding, QWidget* parent = nullptr, int radius = 18);

    QVBoxLayout* contentLayout() const { return m_layout; }
    // The card's shadow: black at 0.05, blur 12, 4 down.
    static ShadowLook shadow();
    // The room around the painted card (its widget is larger than the card by this much).
    static QMargins room();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
    QVBoxLayout* m_layout;
};

} // namespace tarvik::views
