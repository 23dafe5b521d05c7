#pragma once
// The toolbar's controls on category screens: the "Size" picker (one segment per size filter,
// the stored filter shared by every category screen) and the "Filter" search field, which
// reports its text once typing pauses (about 300 ms) and is cleared by Escape at once.

#include <QString>
#include <QWidget>

class QLineEdit;
class QTimer;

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

Q_SIGNALS:
    void searchTextChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report();

    app::AppModel& m_model;
    SegmentedControl* m_size;
    QLineEdit* m_search;
    QTimer* m_pause;
    QString m_reported;
};

// A row of exclusive segments with one chosen, painted in the application's look.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QStringList labels, QWidget* parent = nullptr);

    int current() const { return m_current; }
    void setCurrent(int index);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The segment under point (-1 for none).
    int segmentAt(const QPoint& point) const;

Q_SIGNALS:
    // The user chose a segment (never sent by setCurrent).
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRect segment(int index) const;

    QStringList m_labels;
    int m_current = 0;
};

} // namespace tarvik::views
