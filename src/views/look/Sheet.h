#pragma once
// A sheet: a window-modal dialog over the main window, opened with open() and deleted when it
// closes. Escape and the window's close button ask canDismiss first (a sheet whose job is still
// running refuses); the sheet's own buttons close it through dismiss(), which always closes.
// No button is a default unless a sheet names one, so Return does nothing by itself.

#include <QColor>
#include <QDialog>

#include <functional>

namespace tarvik::views {

class Sheet : public QDialog {
    Q_OBJECT
public:
    explicit Sheet(QWidget* parent);

    // Asked before Escape or the close button closes the sheet; unset: always allowed.
    void setCanDismiss(std::function<bool()> canDismiss);
    // Adds a rule to the one already set: both must allow.
    void addDismissRule(std::function<bool()> rule);
    bool canDismiss() const;
    // Closes the sheet whatever canDismiss says.
    void dismiss();

    void reject() override;

    // The line drawn along the sheet's edges.
    static QColor edgeColour();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<bool()> m_canDismiss;
    bool m_dismissing = false;
};

} // namespace tarvik::views
