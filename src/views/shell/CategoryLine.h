#pragma once
// One category on a group card: icon, title, its size (the stored one of the last scan faded, a
// spinner while scanning, the live one, or a dash) and a chevron. A click asks for the
// category's screen through the model's navigation guard.

#include "model/CategoryID.h"

#include <QAbstractButton>

class QLabel;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

class Spinner;

class CategoryLine : public QAbstractButton {
    Q_OBJECT
public:
    CategoryLine(app::AppModel& model, model::CategoryID category, QWidget* parent = nullptr);

    void refresh();
    // The size text as shown now; empty while there is none or the spinner turns.
    QString sizeText() const;
    bool isSpinning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    app::AppModel& m_model;
    const model::CategoryID m_category;
    QLabel* m_size;
    Spinner* m_spinner;
    bool m_hovered = false;
    bool m_keyboardFocus = false; // highlighted only for focus reached by the keyboard
};

} // namespace tarvik::views
