#pragma once
// The indeterminate progress spinner in the three sizes the screens use. It only animates while
// it is visible.

#include <QWidget>

class QPainter;
class QRectF;
class QTimer;

namespace tarvik::views {

class Spinner : public QWidget {
    Q_OBJECT
public:
    enum class Size { mini, small, large };

    explicit Spinner(Size size, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    static int side(Size size);
    // One frame of the spinner in rect (step 0 … 11), for views that paint rows themselves.
    static void paint(QPainter& painter, const QRectF& rect, int step);
    static constexpr int kSteps = 12;
    static constexpr int kInterval = 80; // milliseconds per step

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Size m_size;
    int m_step = 0;
    QTimer* m_timer;
};

} // namespace tarvik::views
