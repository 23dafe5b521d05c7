#pragma once
// The toolbar's controls on category screens: the "Size" picker (one segment per size filter,
// the stored filter shared by every category screen) and the "Filter" search field, which
// reports its text on every keystroke and is cleared by Escape.

#include <QString>
#include <QWidget>

class QLineEdit;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

class SegmentedControl;

class CategoryToolbarControls : public QWidget {
    Q_OBJECT
public:
    explicit CategoryToolbarControls(app::AppModel& model, QWidget* parent = nullptr);

    QString searchText() const;
    // Sets the field (the dashboard clears it) and reports the text at once.
    void setSearchText(const QString& text);

    // The search field at its full width; the minimum gives it up to a narrower field.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void searchTextChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report();

    app::AppModel& m_model;
    SegmentedControl* m_size;
    QLineEdit* m_search;
    QString m_reported;
};

} // namespace tarvik::views
