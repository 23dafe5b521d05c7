#pragma once
// The list of one category: a list view over ItemListModel, as tall as its rows (the screen
// around it scrolls), painted by ItemDelegate. Clicks tick rows, open groups, reveal items and
// open the row's menu; Space ticks the current row; a secondary click opens the same menu.
// A group opened or closed from the list unfolds or folds over a short animation: its rows are
// revealed from under the header while the rows below it slide, and clicks, tooltips and keys
// meet the rows where they are drawn. The rows themselves (the model) change at once.

#include "model/CategoryID.h"
#include "views/category/ItemDelegate.h"

#include <QImage>
#include <QListView>

#include <optional>

class QVariantAnimation;

namespace tarvik::app {
class AppModel;
}

namespace tarvik::views {

class ItemListModel;

class ItemListView : public QListView {
    Q_OBJECT
public:
    ItemListView(app::AppModel& model, model::CategoryID category, QWidget* parent = nullptr);

    ItemListModel& rows() const { return *m_rows; }
    // Opens the menu of the item row at row, at position (global); returns it (deleted when
    // closed), or null for a group row.
    QMenu* openMenu(int row, const QPoint& position);

    // Opens or closes the group of a header row, animated.
    void toggleGroup(int row);
    // The animation of the group opening or closing (stopped when none is).
    QVariantAnimation* groupMotion() const { return m_animation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

Q_SIGNALS:
    // The current row moved to rect (in this widget), which the scrolling screen should show.
    void rowToShow(const QRect& rect);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A group's member rows unfolding under its header (or folding away): `open` of the
    // block's height shows; the rows after the block are drawn moved by offset().
    struct Motion {
        QString group;
        int header = 0;  // the header's row
        int members = 0; // the number of member rows
        bool opening = true;
        qreal open = 0; // 0 closed … 1 open
        QImage leaving; // closing: the members as drawn before they left the list
    };

    int shown() const;      // the block's height that shows
    int offset() const;     // how far the rows after the block are drawn from their place
    int firstAfter() const; // the first row after the block
    int blockTop() const;
    void endMotion();
    void paintRows(QPainter& painter, const QRect& exposed, int first, int last, int dy) const;
    QImage membersImage(int header, int members) const;

    void onClicked(const QModelIndex& index, ItemDelegate::Part part, const QPoint& position);
    void toggle(int row);
    void fitHeight();

    app::AppModel& m_model;
    ItemListModel* m_rows;
    ItemDelegate* m_delegate;
    QVariantAnimation* m_animation;
    std::optional<Motion> m_motion;
};

} // namespace tarvik::views
