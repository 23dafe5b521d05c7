#pragma once
// A text with its buttons after it: in one row, buttons on the right, while the text fits on one
// line beside them; otherwise the text wraps on lines of its own and the buttons follow under it
// from the left, going onto another line when they don't fit side by side. A button wider than
// the whole row gets the row's width (a shortenable button then shortens its label).

#include <QLayout>
#include <QList>

class QLabel;

namespace tarvik::views {

class TextAndButtons : public QLayout {
    Q_OBJECT
public:
    // text: a word-wrapping label, reparented to the layout's widget.
    TextAndButtons(QLabel* text, QWidget* parent);
    ~TextAndButtons() override;

    void addButton(QWidget* button);
    // Whether the buttons stand beside the text at this width.
    bool fitsOneRow(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in rect (or only measures, when apply is false); returns the height used.
    int arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> visibleButtons() const;
    int buttonsWidth(const QList<QLayoutItem*>& buttons) const;
    int textWidth() const;

    QLabel* m_text;
    QList<QLayoutItem*> m_items; // the text first, then the buttons
};

} // namespace tarvik::views
