#pragma once
// A row of mutually exclusive segments, one chosen at a time (the size filter of the category
// screens, the network picker of the donation sheet). Clicks and the arrow keys choose; only a
// change of the choice is signalled.

#include <QStringList>
#include <QWidget>

namespace tarvik::views {

class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QStringList titles, QWidget* parent = nullptr);

    int currentIndex() const { return m_current; }
    // Chooses a segment without signalling.
    void setCurrentIndex(int index);
    QStringList titles() const { return m_titles; }
    // Where segment index lies, in this widget's coordinates.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user chose another segment.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void choose(int index);

    QStringList m_titles;
    int m_current = 0;
    bool m_keyboardFocus = false; // the ring shows only for focus reached by the keyboard
};

} // namespace tarvik::views
