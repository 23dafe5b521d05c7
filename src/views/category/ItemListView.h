#pragma once
// The list of one category: a list view over ItemListModel, as tall as its rows (the screen
// around it scrolls), painted by ItemDelegate. Clicks tick rows, open groups, reveal items and
// open the row's menu; Space ticks the current row; a secondary click opens the same menu.

#include "model/CategoryID.h"
#include "views/category/ItemDelegate.h"

#include <QListView>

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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The current row moved to rect (in this widget), which the scrolling screen should show.
    void rowToShow(const QRect& rect);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void onClicked(const QModelIndex& index, ItemDelegate::Part part, const QPoint& position);
    void toggle(int row);
    void fitHeight();

    app::AppModel& m_model;
    ItemListModel* m_rows;
    ItemDelegate* m_delegate;
};

} // namespace tarvik::views
