#pragma once
// The application's button looks, painted by the buttons themselves: the filled primary button
// (accent gradient, or flat danger when destructive), the outlined secondary button, and the
// plain link button for small actions inside cards and rows. Each shows a ring while it has the
// focus from the keyboard (Tab, Shift+Tab, a shortcut), so that Space and Return find no
// unmarked button. A label with less room than it needs is shortened with an ellipsis, and the
// whole label becomes the button's tooltip.

#include "views/look/Shadow.h"

#include <QPushButton>

class QPainter;
class QVariantAnimation;

namespace tarvik::views {

// The one focus mark of the painted buttons and of the other painted stops of Tab: a ring just
// outside shape.
void paintFocusRing(QPainter& painter, const QRectF& shape, qreal radius);

class PrimaryButton : public QPushButton {
    Q_OBJECT
public:
    explicit PrimaryButton(const QString& text, QWidget* parent = nullptr,
                           bool destructive = false);

    bool isDestructive() const { return m_destructive; }
    // Icon drawn before the text, in the text's colour (a symbol of the icon table).
    void setSymbol(const QString& symbol);
    // Lets a layout with too little room make the button narrower than its label (which is
    // then shortened) instead of wider than the room.
    void setShortenable(bool shortenable);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The painted button's room for its shadow inside the widget.
    static QMargins room();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void animatePress(bool pressed);

    bool m_destructive;
    bool m_shortenable = false;
    QString m_symbol;
    qreal m_press = 0; // 0 released … 1 pressed
    bool m_keyboardFocus = false;
    QVariantAnimation* m_animation;
};

class SecondaryButton : public QPushButton {
    Q_OBJECT
public:
    explicit SecondaryButton(const QString& text, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    // As PrimaryButton::setShortenable.
    void setShortenable(bool shortenable);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_shortenable = false;
    QString m_symbol;
    bool m_keyboardFocus = false;
};

// A borderless text button in the accent colour (underlined under the pointer).
class LinkButton : public QPushButton {
    Q_OBJECT
public:
    explicit LinkButton(const QString& text, QWidget* parent = nullptr, qreal pixelSize = 13);

    void setColour(const QColor& colour);
    void setSymbol(const QString& symbol);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    QColor m_colour;
    QString m_symbol;
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};

} // namespace tarvik::views
