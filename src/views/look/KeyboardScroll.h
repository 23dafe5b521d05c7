#pragma once
// A scroll area that only holds other widgets: no stop of Tab itself, and it shows the widget
// inside it that the keyboard reaches.

class QScrollArea;

namespace tarvik::views {

// area takes no focus (a scroll area draws no mark of its focus; the widgets it holds are what a
// user acts on, and keys they leave unused still scroll it), and scrolls to the widget inside it
// that gets the focus without a mouse button down: also when Tab brings it from outside, which
// the scroll area itself doesn't follow. A click focuses what is in sight already and must not
// move it away from under the pointer. Code may still give area the focus.
void scrollToKeyboardFocus(QScrollArea& area);

} // namespace tarvik::views
