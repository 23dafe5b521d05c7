#pragma once
// A dialog drawn inside its window: a child over a dimmed layer that covers the window (or the
// sheet it belongs to), so it never becomes a window of its own that a window manager decorates,
// stacks or focuses apart. The layer swallows clicks on what lies behind, keeps the focus (Tab,
// clicks, focus moved from code) and the keys (no shortcut of the window fires) inside the
// dialog, and scrolls a dialog taller than the room it has. When the widget holding the focus
// goes (hidden, deleted: the dialog changed to another state), the focus moves to the dialog's
// default button, so Return and Escape keep reaching it. It follows its host's size and goes when
// the dialog goes.

#include <QPointer>
#include <QScrollArea>

class QDialog;
class QPushButton;

namespace tarvik::views {

class SheetLayer : public QScrollArea {
    Q_OBJECT
public:
    // Shows dialog over the window its parent belongs to; when the parent is (or
    // lies inside) a dialog shown this way, over that dialog, which then owns it. A dialog
    // without a parent opens as a window of its own. The dialog is not made modal: the layer
    // holds the window. It goes when its parent goes.
    static void present(QDialog* dialog);
    // The layer showing dialog, or null.
    static SheetLayer* of(const QWidget* dialog);

    // Null once the dialog is being destroyed.
    QDialog* dialog() const;
    // Gives the focus to the dialog: the widget of it that last had the focus, else its default
    // button, else its first widget Tab reaches, else the dialog itself.
    void focusDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    SheetLayer(QWidget* host, QDialog* dialog);
    void place();
    // The dialog's default button, when shown and enabled.
    QPushButton* defaultButton() const;
    // No other layer sits above this one, on its host or inside its dialog.
    bool isTopmost() const;
    void onFocusChanged(QWidget* now);
    // Checks once control is back in the event loop, when a state change has built its widgets.
    void keepFocusLater();
    // Focuses the dialog again unless a shown, enabled widget inside it has the focus.
    void keepFocus();

    QPointer<QWidget> m_host;
    // As a widget: events and focus changes still arrive while the dialog is being destroyed.
    QPointer<QWidget> m_dialog;
    QWidget* m_backdrop;
    QPointer<QWidget> m_focusBefore;
    bool m_focusCheckPending = false;
};

} // namespace tarvik::views
