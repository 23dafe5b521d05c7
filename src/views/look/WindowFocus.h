#pragma once
// The keys after a window of ours that sat over another (a folder chooser, an alert) closes.

class QWidget;

namespace tarvik::views {

// Gives the keys back to window (the window widget lies in) when no shown window of ours holds
// them. A desktop's window manager does that itself; in a session without one the keys go to
// no window at all, so Return and Escape would do nothing until a click. Null: nothing.
void takeBackKeys(QWidget* widget);

} // namespace tarvik::views
