#pragma once
// The application's logo, size × size logical pixels in a rounded square with its accent shadow.

#include <QWidget>

namespace tarvik::views {

class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(int size, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The logo alone, side logical pixels, for a window icon or a dialog.
    static QPixmap logo(int side, qreal devicePixelRatio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
};

} // namespace tarvik::views
