/*
 * Drives one category's list view: the constructor wires the model, the delegate and one
 * animation, and toggleGroup starts a Motion that lasts while that animation runs. While m_motion
 * is set, fitHeight, visualRect, indexAt and paintEvent all read it. The view's height changes by
 * offset(), rows after the group's block are drawn and hit-tested moved by offset(), and the block
 * itself is clipped to shown(). endMotion clears the motion and returns to plain QListView
 * painting. It runs when the animation finishes and whenever the model resets, inserts or removes
 * rows. Clicks and keys go through onClicked, toggle and openMenu to AppModel.
 */
#include "views/category/ItemListView.h"

#include "app/AppModel.h"
#include "views/category/ItemListModel.h"
#include "views/category/ItemMenu.h"
#include "views/look/Theme.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tarvik::views {

ItemListView::ItemListView(app::AppModel& model, model::CategoryID category, QWidget* parent)
    : QListView(parent), m_model(model), m_rows(new ItemListModel(model, category, this)),
      m_delegate(new ItemDelegate(this)), m_animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("category.list"));
    setModel(m_rows);
    setItemDelegate(m_delegate);
    // The painting and hit-testing arithmetic below divides by one row height, so every row must
    // be ItemDelegate::rowHeight() tall.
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
    // A fixed vertical policy, because fitHeight sets the height itself from the row count.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_delegate, &ItemDelegate::clicked, this, &ItemListView::onClicked);
    // New rows from elsewhere (results, filter, search) end a group's motion where it goes.
    connect(m_rows, &QAbstractItemModel::modelReset, this, &ItemListView::endMotion);
    connect(m_rows, &QAbstractItemModel::rowsInserted, this, &ItemListView::endMotion);
    connect(m_rows, &QAbstractItemModel::rowsRemoved, this, &ItemListView::endMotion);
    m_animation->setObjectName(QStringLiteral("category.groupMotion"));
    m_animation->setEasingCurve(Theme::easeOut());
    // Each animation step stores the new fraction, passes it to the delegate as the turning group,
    // and refits the height, since offset() depends on it.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_motion) {
            m_motion->open = value.toReal();
            m_delegate->setTurning(ItemDelegate::Turning{m_motion->group, m_motion->open});
            fitHeight();
            viewport()->update();
        }
    });
    connect(m_animation, &QVariantAnimation::finished, this, &ItemListView::endMotion);
    fitHeight();
}

QSize ItemListView::sizeHint() const {
    return {600, m_rows->rowCount() * ItemDelegate::rowHeight()};
}

QSize ItemListView::minimumSizeHint() const {
    return {300, sizeHint().height()};
}

void ItemListView::fitHeight() {
    // While opening, offset() is negative because the member rows are already in the model; while
    // closing it is positive because they are already gone. For example, with 3 members, rows 40
    // high and open at 0.5: opening gives −60, closing gives +60.
    setFixedHeight(m_rows->rowCount() * ItemDelegate::rowHeight() + (m_motion ? offset() : 0));
    // The view is as tall as its rows: it must never scroll inside itself.
    verticalScrollBar()->setValue(0);
}

void ItemListView::scrollTo(const QModelIndex&, ScrollHint) {
    // Never inside itself (while a group unfolds it is shorter than its rows): the screen
    // around scrolls instead, told by rowToShow.
}

void ItemListView::toggleGroup(int row) {
    // Out-of-range rows and item rows do nothing.
    if (row < 0 || row >= m_rows->rowCount() || m_rows->kind(row) == ItemListModel::RowKind::item) {
        return;
    }
    const QModelIndex header = m_rows->index(row);
    const QString group = header.data(ItemListModel::GroupKeyRole).toString();
    const bool opening = !header.data(ItemListModel::ExpandedRole).toBool();
    // A group turned back while it moves goes back from where it is.
    const qreal from = m_motion && m_motion->group == group ? m_motion->open : (opening ? 0 : 1);
    const qreal to = opening ? 1 : 0;
    // Clears the running motion before the model changes. The rows the model inserts or removes
    // call endMotion again, so the new Motion is set only after toggleExpanded.
    endMotion();
    const int members = m_rows->memberCount(row);
    const bool animate = members > 0 && isVisible();
    // When closing, the members are captured as an image now, because once the model has removed
    // them there are no rows left to paint.
    QImage leaving = animate && !opening ? membersImage(row, members) : QImage();
    m_rows->toggleExpanded(row);
    const int duration = qRound(Theme::kGroupMs * std::abs(to - from));
    // An empty group or a hidden view changes at once; the row signals from toggleExpanded have
    // already refitted the height.
    if (!animate || duration <= 0) {
        return;
    }
    m_motion = Motion{group, row, members, opening, from, std::move(leaving)};
    m_delegate->setTurning(ItemDelegate::Turning{group, from});
    fitHeight();
    viewport()->update();
    m_animation->setDuration(duration);
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_animation->start();
}

// Can be called with no motion; the height is refitted either way.
void ItemListView::endMotion() {
    m_animation->stop();
    if (m_motion) {
        m_motion.reset();
        m_delegate->setTurning(std::nullopt);
        viewport()->update();
    }
    fitHeight();
}

int ItemListView::shown() const {
    // For 3 members 40 high at open 0.25, the block shows 30 pixels.
    return qRound(m_motion->open * m_motion->members * ItemDelegate::rowHeight());
}

int ItemListView::offset() const {
    // When opening, the rows below are in their final places and are drawn up by the part not yet
    // shown. When closing, they have already moved up and are drawn down by the part still shown.
    return m_motion->opening ? shown() - m_motion->members * ItemDelegate::rowHeight() : shown();
}

int ItemListView::firstAfter() const {
    // When opening, the members sit in the model right after the header; when closing they are
    // gone, so the next row follows the header.
    return m_motion->header + 1 + (m_motion->opening ? m_motion->members : 0);
}

int ItemListView::blockTop() const {
    // Uses the base visualRect: the header is never moved.
    return QListView::visualRect(m_rows->index(m_motion->header)).bottom() + 1;
}

QRect ItemListView::visualRect(const QModelIndex& index) const {
    const QRect rect = QListView::visualRect(index);
    // Only rows after the block move; the header and the rows above it keep their places.
    return m_motion && index.isValid() && index.row() >= firstAfter() ? rect.translated(0, offset())
                                                                      : rect;
}

QModelIndex ItemListView::indexAt(const QPoint& point) const {
    if (!m_motion) {
        return QListView::indexAt(point);
    }
    // The row drawn under the point: rows are all one height, so its place gives its number.
    int y = point.y();
    // Below the shown block, the point is moved back by the offset to where the row sits in the
    // model.
    if (y >= blockTop() + shown()) {
        y -= offset();
    } else if (y >= blockTop() && !m_motion->opening) {
        return {}; // the folding rows are only a picture of what was there
    }
    // An opening block's rows are already in the model at their own places, so no adjustment is
    // needed there.
    const int row = (y + verticalOffset()) / ItemDelegate::rowHeight();
    // A negative y is refused here, because integer division rounds toward zero and −10 / 40 would
    // give row 0.
    const QModelIndex index = y < 0 ? QModelIndex() : m_rows->index(row);
    return index.isValid() && visualRect(index).contains(point) ? index : QModelIndex();
}

void ItemListView::paintEvent(QPaintEvent* event) {
    if (!m_motion) {
        QListView::paintEvent(event);
        return;
    }
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    // Draws the rows up to the header in place, then the block clipped to its shown height, then
    // the rows after it at the offset.
    paintRows(painter, exposed, 0, m_motion->header, 0);
    const QRect block(0, blockTop(), viewport()->width(), shown());
    painter.save();
    painter.setClipRect(block);
    // The block fades in or out with the open fraction.
    painter.setOpacity(m_motion->open);
    if (m_motion->opening) {
        paintRows(painter, exposed & block, m_motion->header + 1,
                  m_motion->header + m_motion->members, 0);
    } else {
        painter.drawImage(block.topLeft(), m_motion->leaving);
    }
    painter.restore();
    paintRows(painter, exposed, firstAfter(), m_rows->rowCount() - 1, offset());
}

void ItemListView::paintRows(QPainter& painter, const QRect& exposed, int first, int last,
                             int dy) const {
    const int height = ItemDelegate::rowHeight();
    // Also keeps the divisions below from dividing by zero.
    if (exposed.isEmpty() || height <= 0) {
        return;
    }
    // Rows of one height, the first at the top: only those that meet the exposed area.
    const int origin = dy - verticalOffset();
    // Only the rows that meet the exposed area are drawn. With dy 0, no scrolling, rows 40 high
    // and an exposed area from 50 to 130, rows 1 to 3 are drawn.
    first = std::max(first, (exposed.top() - origin) / height);
    last = std::min(last, (exposed.bottom() - origin) / height);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The base state is kept so that the focus flag added to one row is cleared for the next.
    const QStyle::State state = option.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_rows->index(row);
        // Uses the base visualRect so that dy alone sets how far the row moves.
        option.rect = QListView::visualRect(index).translated(0, dy);
        option.state = state;
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
        }
        m_delegate->paint(&painter, option, index);
    }
}

QImage ItemListView::membersImage(int header, int members) const {
    const int top = QListView::visualRect(m_rows->index(header)).bottom() + 1;
    // Only what can show: from the block's top down to the end of the list's visible part.
    const QRect visible = viewport()->visibleRegion().boundingRect();
    // The image covers only the visible part below the header, at most the full block. It has
    // height 0 when the header is at or below the bottom of the visible area.
    const int height =
        std::clamp(visible.bottom() + 1 - top, 0, members * ItemDelegate::rowHeight());
    const qreal ratio = devicePixelRatioF();
    QImage image(QSize(viewport()->width(), height) * ratio, QImage::Format_ARGB32_Premultiplied);
    // A null image is returned as it is, and drawing it later shows nothing.
    if (image.isNull()) {
        return image;
    }
    // The image is painted at the screen's pixel ratio, so it is drawn at its logical size and
    // stays sharp.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Shifts viewport coordinates so that the block's top lands on the image's first line.
    painter.translate(0, -top);
    paintRows(painter, QRect(0, top, viewport()->width(), height), header + 1, header + members, 0);
    return image;
}

void ItemListView::onClicked(const QModelIndex& index, ItemDelegate::Part part,
                             const QPoint& position) {
    // Null for group rows; each case below that needs an item checks it.
    const model::CleanupItem* item = m_rows->item(index.row());
    switch (part) {
    case ItemDelegate::Part::header:
        toggleGroup(index.row());
        break;
    case ItemDelegate::Part::row:
    case ItemDelegate::Part::checkbox:
        // A click on the row body always ticks the item; a click on the checkbox ticks it only
        // while CheckEnabledRole allows it.
        if (item && (part == ItemDelegate::Part::row ||
                     index.data(ItemListModel::CheckEnabledRole).toBool())) {
            toggle(index.row());
        }
        break;
    case ItemDelegate::Part::reveal:
        if (item) {
            // Only the first removal path is revealed.
            const std::vector<std::string> paths = model::removalPaths(item->removal);
            if (!paths.empty()) {
                m_model.reveal(paths.front());
            }
        }
        break;
    case ItemDelegate::Part::safety:
        // The safety badge acts only for items rated askAI.
        if (item && item->safety() == model::Safety::askAI) {
            m_model.copyForAI(*item);
        }
        break;
    case ItemDelegate::Part::menu: {
        // The menu opens under the row's menu button, or at the click position when the layout has
        // no button.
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
        // setSelected may replace the list, which would leave the pointer dangling, so the item is
        // copied first.
        const model::CleanupItem copy = *item; // the list may change under the call
        m_model.setSelected(copy, !m_model.selection().contains(copy.id));
    } else {
        // Group rows open or close instead, so Space works on headers too.
        toggleGroup(row);
    }
}

QMenu* ItemListView::openMenu(int row, const QPoint& position) {
    const model::CleanupItem* item = m_rows->item(row);
    if (!item) {
        return nullptr;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("category.itemMenu"));
    // The menu is parented to the view and is deleted when it closes.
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
    // Space ticks the current row, or toggles it if it is a header. The Menu key opens the item's
    // menu at the row's center.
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
        // Uses the overridden visualRect, so during a motion the rectangle is where the row is
        // drawn. The rectangle is moved from viewport coordinates to widget coordinates.
        Q_EMIT rowToShow(visualRect(current).translated(viewport()->pos()));
    }
}

} // namespace tarvik::views
