#pragma once
// The card that holds a category's rows: the list card's white rounded shape and soft shadow,
// painted from one short card cut in three (top, a stretched middle, bottom), so a list of
// thousands of rows paints only what is exposed.

#include <QImage>
#include <QVBoxLayout>
#include <QWidget>

namespace tarvik::views {

class ListCard : public QWidget {
    Q_OBJECT
public:
    explicit ListCard(QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QImage m_slices; // the short card with its shadow, in device pixels
};

} // namespace tarvik::views
