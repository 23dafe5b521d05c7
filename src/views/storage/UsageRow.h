#pragma once
// One row of the storage lists: a coloured icon tile, the title with its size, a thin bar of the
// size's share and a detail line, and a chevron when the row leads further. It paints exactly
// what it is given; a caller that makes it clickable listens to clicked().

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <cstdint>

namespace tarvik::views {

struct UsageRowContent {
    QString icon;   // symbol of the icon table
    QColor colour;  // the tile's and the bar's fill
    QString title;  // shown as given, cut at its end
    QString detail; // shown as given, shortened in the middle
    std::int64_t bytes = 0;
    std::int64_t total = 0; // what the bar's full width stands for
    bool chevron = false;
    friend bool operator==(const UsageRowContent&, const UsageRowContent&) = default;
};

class UsageRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit UsageRow(UsageRowContent content, QWidget* parent = nullptr);

    const UsageRowContent& content() const { return m_content; }
    // Whether a click anywhere on the row emits clicked(); a row that isn't stays silent but
    // keeps its context menu.
    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }

    // The bar's fill in a track width wide: at least 2 pixels, never past the track, and
    // nothing at all when total is 0 or less.
    static qreal fillWidth(std::int64_t bytes, std::int64_t total, qreal track);
    // The symbol's colour on a kind's tile.
    static QColor glyphColour(const QColor& tile);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Geometry;
    Geometry geometry() const;

    UsageRowContent m_content;
    bool m_clickable = false;
};

} // namespace tarvik::views
