#pragma once
// A sheet: a dialog drawn inside its window over the dimmed content (see SheetLayer), opened
// with open() and deleted when it closes. Escape and close() ask canDismiss first (a sheet whose
// job is still running refuses); the sheet's own buttons close it through dismiss(), which
// always closes. No button is a default unless a sheet names one, so Return does nothing by
// itself. Without a parent it opens as a window-modal dialog of its own.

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

    // Shows the sheet inside its parent's window (see SheetLayer::present).
    void open() override;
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
