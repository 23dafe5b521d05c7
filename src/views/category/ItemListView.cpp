#include "views/category/ItemListView.h"

#include "app/AppModel.h"
#include "views/category/ItemListModel.h"
#include "views/category/ItemMenu.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>

namespace tarvik::views {

ItemListView::ItemListView(app::AppModel& model, model::CategoryID category, QWidget* parent)
    : QListView(parent), m_model(model), m_rows(new ItemListModel(model, category, this)),
      m_delegate(new ItemDelegate(this)) {
    setObjectName(QStringLiteral("category.list"));
    setModel(m_rows);
    setItemDelegate(m_delegate);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_delegate, &ItemDelegate::clicked, this, &ItemListView::onClicked);
    connect(m_rows, &QAbstractItemModel::modelReset, this, &ItemListView::fitHeight);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &ItemListView::fitHeight);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, &ItemListView::fitHeight);
    fitHeight();
}

QSize ItemListView::sizeHint() const {
    return {600, m_rows->rowCount() * ItemDelegate::rowHeight()};
}

QSize ItemListView::minimumSizeHint() const {
    return {300, sizeHint().height()};
}

void ItemListView::fitHeight() {
    setFixedHeight(m_rows->rowCount() * ItemDelegate::rowHeight());
    // The view is as tall as its rows: it must never scroll inside itself.
    verticalScrollBar()->setValue(0);
}

void ItemListView::onClicked(const QModelIndex& index, ItemDelegate::Part part,
                             const QPoint& position) {
    const model::CleanupItem* item = m_rows->item(index.row());
    switch (part) {
    case ItemDelegate::Part::header:
        m_rows->toggleExpanded(index.row());
        break;
    case ItemDelegate::Part::row:
    case ItemDelegate::Part::checkbox:
        if (item && (part == ItemDelegate::Part::row ||
                     index.data(ItemListModel::CheckEnabledRole).toBool())) {
            toggle(index.row());
        }
        break;
    case ItemDelegate::Part::reveal:
        if (item) {
            const std::vector<std::string> paths = model::removalPaths(item->removal);
            if (!paths.empty()) {
                m_model.reveal(paths.front());
            }
        }
        break;
    case ItemDelegate::Part::safety:
        if (item && item->safety() == model::Safety::askAI) {
            m_model.copyForAI(*item);
        }
        break;
    case ItemDelegate::Part::menu: {
        const QRect button = ItemDelegate::layout(visualRect(index), index).menu;
        openMenu(index.row(),
                 button.isEmpty() ? position : viewport()->mapToGlobal(button.bottomLeft()));
        break;
    }
    case ItemDelegate::Part::none:
        break;
    }
}

void ItemListView::toggle(int row) {
    if (const model::CleanupItem* item = m_rows->item(row)) {
        const model::CleanupItem copy = *item; // the list may change under the call
        m_model.setSelected(copy, !m_model.selection().contains(copy.id));
    } else {
        m_rows->toggleExpanded(row);
    }
}

QMenu* ItemListView::openMenu(int row, const QPoint& position) {
    const model::CleanupItem* item = m_rows->item(row);
    if (!item) {
        return nullptr;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("category.itemMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillItemMenu(*menu, m_model, *item, window());
    menu->popup(position);
    return menu;
}

void ItemListView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && m_rows->item(index.row())) {
        openMenu(index.row(), event->globalPos());
        event->accept();
    }
}

void ItemListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && event->key() == Qt::Key_Space) {
        toggle(current.row());
        event->accept();
        return;
    }
    if (current.isValid() && event->key() == Qt::Key_Menu) {
        openMenu(current.row(), viewport()->mapToGlobal(visualRect(current).center()));
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ItemListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    if (current.isValid()) {
        Q_EMIT rowToShow(visualRect(current).translated(viewport()->pos()));
    }
}

} // namespace tarvik::views
