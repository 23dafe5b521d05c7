#pragma once
// The legend under the dashboard's storage bar: a dot, the kind's title (wrapping onto a second
// line when it must, cut there with an ellipsis and shown whole as a tooltip) and its size, in as
// many columns of at least 190 pixels as fit.

#include <QColor>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tarvik::views {

struct LegendEntry {
    QColor colour;
    QString title;
    std::int64_t bytes = 0;
    friend bool operator==(const LegendEntry&, const LegendEntry&) = default;
};

class StorageLegend : public QWidget {
    Q_OBJECT
public:
    explicit StorageLegend(QWidget* parent = nullptr);

    void setEntries(std::vector<LegendEntry> entries);
    const std::vector<LegendEntry>& entries() const { return m_entries; }

    // How many columns a legend width wide holds.
    static int columns(int width);

    // The title of the entry at position as it is drawn (its lines joined by "\n"), and whether
    // it was cut; an empty title where no entry is.
    std::pair<QString, bool> titleAt(QPoint position) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Cell {
        QRectF dot;
        QRectF title;
        QRectF bytes;
        QString titleLines; // the title's lines as drawn
        bool isCut = false;
    };
    // The entry's parts in a cell width wide at the top-left origin; its height in height.
    Cell layoutEntry(const LegendEntry& entry, qreal cellWidth, qreal& height) const;
    qreal columnWidth(int width) const;
    // The height of the row of count entries from start.
    qreal rowHeightFrom(std::size_t start, int count, qreal cellWidth) const;
    // Calls visit(entry, cell, origin) for each entry laid out in the widget's width.
    template <typename Visit> void forEachCell(Visit visit) const;

    std::vector<LegendEntry> m_entries;
};

} // namespace tarvik::views
