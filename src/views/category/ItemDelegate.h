#pragma once
// Paints the rows of a category list (an item row, or the header of a worktree or duplicate
// group) and tells which part of a row a click or the pointer is on. Rows all have one height.

#include <QStyledItemDelegate>

#include <optional>

namespace tarvik::views {

class ItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // The parts of a row that answer a click.
    enum class Part { none, row, checkbox, safety, reveal, menu, header };

    struct Layout {
        QRect selection; // the checkbox or the lock (item rows); the chevron (group rows)
        QRect title;
        QRect badge; // empty without a badge
        QRect detail;
        QRect safety; // empty without a safety label
        QRect size;
        QRect reveal; // empty without paths
        QRect menu;   // empty for group rows
    };

    // A group opening or closing: its chevron is turned by open × 90 degrees.
    struct Turning {
        QString group;  // the group key
        qreal open = 0; // 0 closed … 1 open
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    void setTurning(std::optional<Turning> turning);

    static int rowHeight();
    static Layout layout(const QRect& rect, const QModelIndex& index);
    static Part partAt(const QRect& rect, const QModelIndex& index, const QPoint& point);
    // The whole title when point is on it and it is shortened to fit ("AAAA…ZZZZ.bin"), else
    // empty: the tooltip there.
    static QString shortenedTitle(const QRect& rect, const QModelIndex& index, const QPoint& point);
    // A detail line ("~/Code/shop/node_modules · project changed 2 hours ago") as it shows in
    // width: whole when it fits; else its path shortened in the middle, the other facts whole;
    // else (no path, or no room for one) shortened at its end.
    static QString shownDetail(const QString& detail, int width);
    // The whole detail line when point is on it and it is shortened, else empty.
    static QString shortenedDetail(const QRect& rect, const QModelIndex& index,
                                   const QPoint& point);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

Q_SIGNALS:
    // A click released on part of the row at index (globalPosition: where the pointer was).
    void clicked(const QModelIndex& index, tarvik::views::ItemDelegate::Part part,
                 const QPoint& globalPosition);

private:
    void paintItem(QPainter& painter, const QRect& rect, const QModelIndex& index) const;
    void paintHeader(QPainter& painter, const QRect& rect, const QModelIndex& index) const;

    std::optional<Turning> m_turning;
};

} // namespace tarvik::views
