/*
 * Lays out a label and buttons as a custom QLayout whose m_items holds the text item first and
 * then the buttons. arrange does both measuring and placing: heightForWidth calls it with apply
 * false, and setGeometry calls it with apply true. Both therefore take the same branch, one row or
 * wrapped, chosen by fitsOneRow for the same width. The layout owns its items and deletes them in
 * the destructor. The widgets they wrap are not deleted there.
 */
#include "views/look/TextAndButtons.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace tarvik::views {
namespace {

constexpr int kGap = 10;     // between the text and the buttons, and between buttons
constexpr int kLineGap = 12; // between the text and the buttons under it, and between their lines

} // namespace

TextAndButtons::TextAndButtons(QLabel* text, QWidget* parent) : QLayout(parent), m_text(text) {
    setContentsMargins(0, 0, 0, 0);
    // addWidget goes through addItem, so the text becomes m_items[0]; arrange and visibleButtons
    // rely on this slot.
    addWidget(text);
}

TextAndButtons::~TextAndButtons() {
    // takeAt(0) returns null once the list is empty, which ends the loop. Deleting a layout item
    // leaves its widget alone.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void TextAndButtons::addButton(QWidget* button) {
    addWidget(button);
}

void TextAndButtons::addItem(QLayoutItem* item) {
    m_items.append(item);
}

int TextAndButtons::count() const {
    return static_cast<int>(m_items.size());
}

QLayoutItem* TextAndButtons::itemAt(int index) const {
    // Out-of-range indexes return null, which is how QLayout callers detect the end of the items.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* TextAndButtons::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QList<QLayoutItem*> TextAndButtons::visibleButtons() const {
    QList<QLayoutItem*> buttons;
    // mid(1) skips the text; isEmpty is true for a hidden button, so hidden buttons take no room
    // and no gap.
    for (QLayoutItem* item : m_items.mid(1)) {
        if (!item->isEmpty()) {
            buttons.append(item);
        }
    }
    return buttons;
}

int TextAndButtons::buttonsWidth(const QList<QLayoutItem*>& buttons) const {
    int width = 0;
    for (QLayoutItem* button : buttons) {
        // The gap is added only before the second and later buttons: widths 80 and 60 give 80 + 60
        // + 10 = 150.
        width += button->sizeHint().width() + (width > 0 ? kGap : 0);
    }
    return width;
}

int TextAndButtons::textWidth() const {
    const QMargins margins = m_text->contentsMargins();
    // One pixel beyond the advance: a label given exactly its advance may still wrap.
    return m_text->fontMetrics().horizontalAdvance(m_text->text()) + margins.left() +
           margins.right() + 1;
}

bool TextAndButtons::fitsOneRow(int width) const {
    const QList<QLayoutItem*> buttons = visibleButtons();
    // With no visible button the text always counts as fitting; otherwise text 200 and buttons 150
    // need a width of at least 360.
    return buttons.isEmpty() || textWidth() + kGap + buttonsWidth(buttons) <= width;
}

QSize TextAndButtons::sizeHint() const {
    const QList<QLayoutItem*> buttons = visibleButtons();
    const int width = textWidth() + (buttons.isEmpty() ? 0 : kGap + buttonsWidth(buttons));
    // The hint is the one-row width, and its height comes from the same arrange pass at that
    // width.
    return {width, heightForWidth(width)};
}

QSize TextAndButtons::minimumSize() const {
    // In wrapped mode each button can stand on a line of its own, so the minimum is the widest of
    // the text's and any button's minimum.
    int width = m_text->minimumSizeHint().width();
    for (QLayoutItem* button : visibleButtons()) {
        width = std::max(width, button->minimumSize().width());
    }
    return {width, heightForWidth(width)};
}

Qt::Orientations TextAndButtons::expandingDirections() const {
    return Qt::Horizontal;
}

int TextAndButtons::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

void TextAndButtons::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int TextAndButtons::arrange(const QRect& rect, bool apply) const {
    const QList<QLayoutItem*> buttons = visibleButtons();
    QLayoutItem* text = m_items.first();
    const int width = rect.width();
    if (fitsOneRow(width)) {
        const int besideText = buttonsWidth(buttons);
        // Without buttons the text gets the whole width; otherwise it gets what is left after the
        // buttons and one gap.
        const int textRoom = besideText > 0 ? width - besideText - kGap : width;
        const int textHeight = text->heightForWidth(textRoom);
        int height = textHeight;
        for (QLayoutItem* button : buttons) {
            height = std::max(height, button->sizeHint().height());
        }
        if (apply) {
            text->setGeometry(
                QRect(rect.left(), rect.top() + (height - textHeight) / 2, textRoom, textHeight));
            // QRect::right() is the last pixel inside, so adding 1 gives the edge the rightmost
            // button ends at.
            int right = rect.right() + 1;
            // Placed from the last button backward, so the last one sits against the right edge
            // and the list keeps its order left to right.
            for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
                const QSize hint = (*it)->sizeHint();
                right -= hint.width();
                (*it)->setGeometry(QRect(right, rect.top() + (height - hint.height()) / 2,
                                         hint.width(), hint.height()));
                right -= kGap;
            }
        }
        return height;
    }
    const int textHeight = text->heightForWidth(width);
    if (apply) {
        text->setGeometry(QRect(rect.left(), rect.top(), width, textHeight));
    }
    int top = rect.top() + textHeight + kLineGap;
    int left = rect.left();
    int lineHeight = 0;
    for (QLayoutItem* button : buttons) {
        const QSize hint = button->sizeHint();
        // A button wider than the row is clamped to the row's width.
        const int buttonWidth = std::min(hint.width(), width);
        // A line breaks only if this button is not the first on its line, so an oversized button
        // still gets a line of its own.
        if (left > rect.left() && left + buttonWidth > rect.left() + width) {
            top += lineHeight + kLineGap;
            left = rect.left();
            lineHeight = 0;
        }
        if (apply) {
            button->setGeometry(QRect(left, top, buttonWidth, hint.height()));
        }
        left += buttonWidth + kGap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    // Only reached with at least one visible button. The result is relative to rect's top: text
    // height, line gaps, and the height of the last line.
    return top + lineHeight - rect.top();
}

} // namespace tarvik::views
