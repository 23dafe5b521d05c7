/*
 * Lays out, paints and hit-tests the rows of a category list from the roles each index exposes,
 * and keeps no per-row state. layout() is the single place where row geometry is worked out.
 * paint, partAt, editorEvent and helpEvent each call it again for the same rect, so what is
 * painted and what answers a click always agree. Item rows and group header rows share one layout:
 * headers reserve the button room they never draw, so sizes line up in one column. The only state
 * is the optional chevron turning, set by setTurning and read when a header is painted.
 */
#include "views/category/ItemDelegate.h"

#include "model/Safety.h"
#include "model/Text.h"
#include "services/LastCopy.h"
#include "views/category/ItemListModel.h"
#include "views/category/SafetyLook.h"
#include "views/look/Icons.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QToolTip>

#include <algorithm>

namespace tarvik::views {
namespace {

// Width of the selection cell, which holds the checkbox, the lock or a group's chevron. The text
// starts after it, plus the row spacing.
constexpr int kCell = 20;
constexpr int kLineGap = 3;
constexpr int kBadgeGap = 6;
constexpr int kButton = 22; // the hit square of the reveal and menu buttons
constexpr int kIcon = 15;
constexpr int kCheckbox = 16;

QFont titleFont() {
    return Theme::font(13.5, QFont::DemiBold);
}
QFont detailFont() {
    return Theme::font(11.5);
}
QFont badgeFont() {
    return Theme::font(10.5, QFont::DemiBold);
}
QFont sizeFont() {
    return Theme::font(13.5, QFont::DemiBold);
}

// The badge capsule is the badge font's height plus 2 pixels above and 2 below the text.
int badgeHeight() {
    return QFontMetrics(badgeFont()).height() + 4;
}
// The first line holds the title and the badge side by side, so it is as tall as the taller of the
// two.
int firstLineHeight() {
    return std::max(QFontMetrics(titleFont()).height(), badgeHeight());
}
int secondLineHeight() {
    return QFontMetrics(detailFont()).height();
}

// Sizes share one right-aligned column, so labels and buttons line up from row to row.
int sizeWidth(const QString& text) {
    // Takes the wider of the sample "888.8 MB" and the actual text. Short sizes still take the
    // sample's width, and a longer text widens only its own row.
    const QFontMetrics metrics(sizeFont());
    return std::max(metrics.horizontalAdvance(QStringLiteral("888.8 MB")),
                    metrics.horizontalAdvance(text));
}

// Any kind other than an item row counts as a header: both worktree and duplicate group rows.
bool isHeader(const QModelIndex& index) {
    return index.data(ItemListModel::KindRole).toInt() !=
           static_cast<int>(ItemListModel::RowKind::item);
}

// QRect::center rounds down on even sizes, hence the +1. For a 20-pixel cell at 0 the centre is 9,
// so a 16-pixel square starts at 9 - 8 + 1 = 2 and leaves 2 pixels free on each side.
QRect centredSquare(const QRect& area, int side) {
    return {area.center().x() - side / 2 + 1, area.center().y() - side / 2 + 1, side, side};
}

void paintCheckbox(QPainter& painter, const QRect& cell, bool checked, bool enabled) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled checkbox is still drawn, at 40% opacity, so the row keeps its shape.
    if (!enabled) {
        painter.setOpacity(0.4);
    }
    // The half-pixel inset makes the 1-pixel outline land on whole pixels instead of blurring
    // across two.
    const QRectF box = QRectF(centredSquare(cell, kCheckbox)).adjusted(0.5, 0.5, -0.5, -0.5);
    if (checked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accentGradient(box));
        painter.drawRoundedRect(box, 4, 4);
        // The tick's three points are fractions of the box, so the tick scales with kCheckbox.
        QPainterPath tick;
        tick.moveTo(box.left() + box.width() * 0.26, box.top() + box.height() * 0.53);
        tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
        tick.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.33);
        painter.setPen(QPen(Theme::surface(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(Theme::faded(Theme::text(), 0.3), 1));
        painter.setBrush(Theme::surface());
        painter.drawRoundedRect(box, 4, 4);
    }
    painter.restore();
}

void paintDivider(QPainter& painter, const QRect& rect, const QModelIndex& index) {
    const int inset = index.data(ItemListModel::DividerInsetRole).toInt();
    // A negative inset means no divider. The list model gives it to the first row, so nothing is
    // drawn above the top row.
    if (inset < 0) {
        return;
    }
    // A 1-pixel hairline along the row's top edge, starting inset pixels in from the left.
    painter.fillRect(QRect(rect.left() + inset, rect.top(), rect.width() - inset, 1),
                     Theme::hairline());
}

} // namespace

void ItemDelegate::setTurning(std::optional<Turning> turning) {
    // Only stored here; paintHeader reads it at the next paint.
    m_turning = std::move(turning);
}

int ItemDelegate::rowHeight() {
    // Every row has this one height whatever its content, and sizeHint reports the same value.
    return 2 * Theme::kRowPaddingY + firstLineHeight() + kLineGap + secondLineHeight();
}

ItemDelegate::Layout ItemDelegate::layout(const QRect& rect, const QModelIndex& index) {
    Layout result;
    // IndentRole shifts everything after the left padding, so group members sit to the right of
    // their header's chevron.
    const int left =
        rect.left() + Theme::kRowPaddingX + index.data(ItemListModel::IndentRole).toInt();
    // right moves leftwards as each right-hand part takes its room; its final value is the right
    // limit of the text.
    int right = rect.right() + 1 - Theme::kRowPaddingX;
    const int middle = rect.center().y();
    result.selection = QRect(left, rect.top(), kCell, rect.height());

    const QString sizeText = index.data(ItemListModel::SizeTextRole).toString();
    const int sizeColumn = sizeWidth(sizeText);
    // Group headers keep the buttons' room too, so every size stands in one column.
    const QRect menuSlot(right - kButton, middle - kButton / 2, kButton, kButton);
    // The reveal slot sits 4 pixels left of the menu slot. The size column ends kRowSpacing left
    // of the reveal slot, with those 4 pixels given back.
    const QRect revealSlot(menuSlot.left() - 4 - kButton, middle - kButton / 2, kButton, kButton);
    right = revealSlot.left() - Theme::kRowSpacing + 4;
    // Headers get no menu or reveal rect, so partAt never reports those parts for them. A reveal
    // rect also needs the item to have paths.
    if (!isHeader(index)) {
        result.menu = menuSlot;
        if (index.data(ItemListModel::HasPathsRole).toBool()) {
            result.reveal = revealSlot;
        }
    }
    result.size = QRect(right - sizeColumn, rect.top(), sizeColumn, rect.height());
    right = result.size.left() - Theme::kRowSpacing;
    const int safety = index.data(ItemListModel::SafetyRole).toInt();
    // A negative SafetyRole, as on group rows and on items that empty the Trash, leaves the safety
    // rect empty. paintItem and partAt both read an empty rect as no badge.
    if (!isHeader(index) && safety >= 0) {
        const QSize badge = SafetyLook::badgeSize(static_cast<model::Safety>(safety));
        result.safety = QRect(right - badge.width(), middle - badge.height() / 2, badge.width(),
                              badge.height());
        right = result.safety.left() - Theme::kRowSpacing;
    }

    const int textLeft = result.selection.right() + 1 + Theme::kRowSpacing;
    const int textWidth = std::max(0, right - textLeft);
    // The two lines and the gap between them are centred together on the row's middle.
    const int top = middle - (firstLineHeight() + kLineGap + secondLineHeight()) / 2;
    const QString title = index.data(ItemListModel::TitleRole).toString();
    const QString badge = index.data(ItemListModel::BadgeRole).toString();
    // A little room beyond the advance: elision measures the glyphs' bearings too.
    int titleWidth = QFontMetrics(titleFont()).horizontalAdvance(title) + 4;
    if (!badge.isEmpty()) {
        // The badge takes its text's advance plus 16 for the capsule's rounded ends. Trace: with
        // 300 pixels of text room and a badge advance of 40, badgeWidth is 56 and the title may
        // take up to 300 - 56 - 6 = 238. A title of advance 200 keeps 204, and the badge then
        // starts 210 pixels in.
        const int badgeWidth = QFontMetrics(badgeFont()).horizontalAdvance(badge) + 16;
        titleWidth = std::clamp(textWidth - badgeWidth - kBadgeGap, 0, titleWidth);
        // The badge follows right after the title rather than sitting at the right edge. Its width
        // is capped at the whole text room when room is short.
        result.badge =
            QRect(textLeft + titleWidth + kBadgeGap, top + (firstLineHeight() - badgeHeight()) / 2,
                  std::min(badgeWidth, textWidth), badgeHeight());
    } else {
        // Without a badge, the title is only as wide as it needs, capped at the text room.
        // shortenedTitle relies on this width to decide whether the title was cut.
        titleWidth = std::min(titleWidth, textWidth);
    }
    result.title = QRect(textLeft, top, titleWidth, firstLineHeight());
    // The detail line always spans the full text width, running past the end of the badge.
    result.detail =
        QRect(textLeft, top + firstLineHeight() + kLineGap, textWidth, secondLineHeight());
    return result;
}

ItemDelegate::Part ItemDelegate::partAt(const QRect& rect, const QModelIndex& index,
                                        const QPoint& point) {
    // Points outside the row give none, so editorEvent lets those clicks pass.
    if (!rect.contains(point)) {
        return Part::none;
    }
    // A header answers as one part wherever it is clicked, and no layout is computed for it.
    if (isHeader(index)) {
        return Part::header;
    }
    const Layout parts = layout(rect, index);
    // The buttons and the safety badge are tested before the checkbox; anything else on an item
    // row is Part::row.
    if (parts.menu.contains(point)) {
        return Part::menu;
    }
    if (parts.reveal.contains(point)) {
        return Part::reveal;
    }
    if (parts.safety.contains(point)) {
        return Part::safety;
    }
    // A locked item shows a lock in place of its checkbox, so its selection cell answers as the
    // row.
    if (parts.selection.contains(point) &&
        index.data(ItemListModel::LockedReasonRole).toString().isEmpty()) {
        return Part::checkbox;
    }
    return Part::row;
}

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Falls back to a width of 600 when the option has no width yet; the height is always
    // rowHeight.
    return {option.rect.width() > 0 ? option.rect.width() : 600, rowHeight()};
}

void ItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    painter->save();
    // The divider is drawn first, along the row's top edge, so the row's content paints over it.
    paintDivider(*painter, option.rect, index);
    if (isHeader(index)) {
        paintHeader(*painter, option.rect, index);
    } else {
        paintItem(*painter, option.rect, index);
    }
    // The focus ring shows only when focus arrived by keyboard, not after a mouse click.
    if (option.state.testFlag(QStyle::State_HasFocus) &&
        option.state.testFlag(QStyle::State_KeyboardFocusChange)) {
        painter->setPen(QPen(Theme::faded(Theme::accent(), 0.6), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->setRenderHint(QPainter::Antialiasing);
        // The 4-by-3 inset keeps the rounded ring inside the row rect.
        painter->drawRoundedRect(QRectF(option.rect).adjusted(4, 3, -4, -3), 8, 8);
    }
    painter->restore();
}

void ItemDelegate::paintItem(QPainter& painter, const QRect& rect, const QModelIndex& index) const {
    const Layout parts = layout(rect, index);
    const bool selected = index.data(ItemListModel::SelectedRole).toBool();
    const QString locked = index.data(ItemListModel::LockedReasonRole).toString();
    // Only an unlocked item gets a checkbox. A locked one gets a lock icon in the same cell, which
    // partAt treats as part of the row.
    if (locked.isEmpty()) {
        // When CheckEnabledRole is false the box is greyed out, and helpEvent explains why in a
        // tooltip.
        paintCheckbox(painter, parts.selection, selected,
                      index.data(ItemListModel::CheckEnabledRole).toBool());
    } else {
        Icons::icon(QStringLiteral("lock.fill"), Theme::secondaryText())
            .paint(&painter, centredSquare(parts.selection, 14));
    }

    painter.setFont(titleFont());
    painter.setPen(Theme::text());
    const QString title = index.data(ItemListModel::TitleRole).toString();
    // Titles are shortened in the middle, so the start and the end of a name both stay visible.
    painter.drawText(
        parts.title, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont()).elidedText(title, Qt::ElideMiddle, parts.title.width()));
    const QString badge = index.data(ItemListModel::BadgeRole).toString();
    // A badge squeezed to 12 pixels or less is skipped entirely rather than drawn as a sliver.
    if (!badge.isEmpty() && parts.badge.width() > 12) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::accentSoft());
        const QRectF capsule(parts.badge);
        painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.setFont(badgeFont());
        painter.setPen(Theme::accentDeep());
        // The text keeps 6 pixels clear of each rounded end and is shortened at its end to fit.
        painter.drawText(
            parts.badge.adjusted(6, 0, -6, 0), Qt::AlignCenter,
            QFontMetrics(badgeFont()).elidedText(badge, Qt::ElideRight, parts.badge.width() - 10));
    }
    painter.setFont(detailFont());
    painter.setPen(Theme::secondaryText());
    // shownDetail decides how the detail line is shortened: a path loses its middle while the
    // other facts stay whole.
    painter.drawText(
        parts.detail, Qt::AlignLeft | Qt::AlignVCenter,
        shownDetail(index.data(ItemListModel::DetailRole).toString(), parts.detail.width()));

    if (!parts.safety.isEmpty()) {
        SafetyLook::paintBadge(
            painter, parts.safety,
            static_cast<model::Safety>(index.data(ItemListModel::SafetyRole).toInt()));
    }
    painter.setFont(sizeFont());
    // The size turns accent-coloured when the item is selected.
    painter.setPen(selected ? Theme::accentDeep() : Theme::text());
    painter.drawText(parts.size, Qt::AlignRight | Qt::AlignVCenter,
                     index.data(ItemListModel::SizeTextRole).toString());
    if (!parts.reveal.isEmpty()) {
        Icons::icon(QStringLiteral("magnifyingglass.circle"), Theme::secondaryText())
            .paint(&painter, centredSquare(parts.reveal, kIcon));
    }
    // The menu icon is drawn on every item row, since layout always gives item rows a menu rect.
    Icons::icon(QStringLiteral("ellipsis.circle"), Theme::secondaryText())
        .paint(&painter, centredSquare(parts.menu, kIcon));
}

void ItemDelegate::paintHeader(QPainter& painter, const QRect& rect,
                               const QModelIndex& index) const {
    const Layout parts = layout(rect, index);
    const bool expanded = index.data(ItemListModel::ExpandedRole).toBool();
    const QRect chevron = centredSquare(parts.selection, 12);
    // Only the header whose key matches the turning group animates; every other header draws a
    // still chevron.
    if (m_turning && m_turning->group == index.data(ItemListModel::GroupKeyRole).toString()) {
        // Opening or closing: the closed chevron turned part of the way to pointing down.
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The chevron turns about its own centre: translate there, rotate, translate back. An open
        // value of 0.5 gives a chevron turned 45 degrees.
        painter.translate(QRectF(chevron).center());
        painter.rotate(90 * m_turning->open);
        painter.translate(-QRectF(chevron).center());
        Icons::icon(QStringLiteral("chevron.right"), Theme::secondaryText())
            .paint(&painter, chevron);
        painter.restore();
    } else {
        Icons::icon(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                    Theme::secondaryText())
            .paint(&painter, chevron);
    }

    painter.setFont(titleFont());
    painter.setPen(Theme::text());
    const QString title = index.data(ItemListModel::TitleRole).toString();
    // A header has no badge and no safety label, so its title gets the detail line's full width
    // instead of its advance-sized title rect.
    const int width = parts.detail.width();
    painter.drawText(QRect(parts.title.topLeft(), QSize(width, parts.title.height())),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(titleFont()).elidedText(title, Qt::ElideMiddle, width));
    painter.setFont(detailFont());
    painter.setPen(Theme::secondaryText());
    painter.drawText(parts.detail, Qt::AlignLeft | Qt::AlignVCenter,
                     shownDetail(index.data(ItemListModel::DetailRole).toString(), width));
    painter.setFont(sizeFont());
    // A header's size is accent-coloured when any of its members is selected.
    painter.setPen(index.data(ItemListModel::SelectedRole).toBool() ? Theme::accentDeep()
                                                                    : Theme::text());
    painter.drawText(parts.size, Qt::AlignRight | Qt::AlignVCenter,
                     index.data(ItemListModel::SizeTextRole).toString());
}

bool ItemDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                               const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only left-button releases count as clicks. Presses and other buttons return false, leaving
    // them to the view's own handling.
    if (event->type() != QEvent::MouseButtonRelease) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) {
        return false;
    }
    const Part part = partAt(option.rect, index, mouse->position().toPoint());
    if (part == Part::none) {
        return false;
    }
    Q_EMIT clicked(index, part, mouse->globalPosition().toPoint());
    // Returning true marks the release as handled, so the view does not also act on it.
    return true;
}

QString ItemDelegate::shortenedTitle(const QRect& rect, const QModelIndex& index,
                                     const QPoint& point) {
    const Layout parts = layout(rect, index);
    // A group's title has the detail line's width (see paintHeader).
    const int width = isHeader(index) ? parts.detail.width() : parts.title.width();
    const QRect title(parts.title.topLeft(), QSize(width, parts.title.height()));
    const QString whole = index.data(ItemListModel::TitleRole).toString();
    // Returns empty unless the point is on the title and the full title's advance exceeds the
    // width it was given.
    if (!title.contains(point) || QFontMetrics(titleFont()).horizontalAdvance(whole) <= width) {
        return {};
    }
    return whole;
}

QString ItemDelegate::shownDetail(const QString& detail, int width) {
    const QFontMetrics metrics(detailFont());
    // Elision measures the glyphs' bearings too: a little room beyond the advance.
    if (metrics.horizontalAdvance(detail) + 2 <= width) {
        return detail;
    }
    const QString separator = qs(std::string(model::Text::kSeparator));
    // The detail is split into facts at the model's separator. The first fact starting with / or ~
    // is taken as the path.
    QStringList facts = detail.split(separator);
    const auto isPath = [](const QString& fact) {
        return fact.startsWith(QLatin1Char('/')) || fact.startsWith(QLatin1Char('~'));
    };
    const auto path = std::find_if(facts.cbegin(), facts.cend(), isPath) - facts.cbegin();
    // A lone path has no other facts to keep whole, so it falls through to shortening at the end.
    // Trace: at width 200, other facts measuring 120 plus a separator of 10 give rest 130 and room
    // 68. If the sample "~/ab…cd" fits in 68, the path is shortened in the middle to 68 pixels.
    if (path < facts.size() && facts.size() > 1) {
        QStringList others = facts;
        others.removeAt(path);
        const int rest = metrics.horizontalAdvance(others.join(separator)) +
                         metrics.horizontalAdvance(separator);
        // The path keeps at least a few letters at each end beside the ellipsis.
        const int room = width - rest - 2;
        if (room >= metrics.horizontalAdvance(QStringLiteral("~/ab\u2026cd"))) {
            facts[path] = metrics.elidedText(facts[path], Qt::ElideMiddle, room);
            return facts.join(separator);
        }
    }
    // Used when there is no path, the path is the only fact, or too little room is left for it.
    return metrics.elidedText(detail, Qt::ElideRight, width);
}

QString ItemDelegate::shortenedDetail(const QRect& rect, const QModelIndex& index,
                                      const QPoint& point) {
    const Layout parts = layout(rect, index);
    const QString whole = index.data(ItemListModel::DetailRole).toString();
    // Compares against what shownDetail would show, so the tooltip appears exactly when the
    // visible line differs from the whole.
    if (!parts.detail.contains(point) || shownDetail(whole, parts.detail.width()) == whole) {
        return {};
    }
    return whole;
}

bool ItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                             const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only tooltip events on valid rows are handled here; every other help event goes to the base
    // class.
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QString tip;
    const QString locked = index.data(ItemListModel::LockedReasonRole).toString();
    switch (partAt(option.rect, index, event->pos())) {
    // The checkbox has a tip only while it is disabled, and that tip says one copy must stay.
    case Part::checkbox:
        if (!index.data(ItemListModel::CheckEnabledRole).toBool()) {
            tip = qs(services::LastCopy::oneCopyStays());
        }
        break;
    case Part::safety:
        tip = SafetyLook::help(
            static_cast<model::Safety>(index.data(ItemListModel::SafetyRole).toInt()));
        break;
    case Part::reveal:
        tip = text("Show in File Manager",
                   "Button of an item row: show the item in the file manager");
        break;
    case Part::menu:
        tip = text("Safe List and more", "Tooltip of the menu button of an item row");
        break;
    // On a plain row, tips are tried in order: the lock reason over the lock icon, then the full
    // title, then the full detail. Last comes the list of paths, which is empty for items with
    // fewer than two paths.
    case Part::row:
        if (!locked.isEmpty() && layout(option.rect, index).selection.contains(event->pos())) {
            tip = locked;
        } else if (const QString title = shortenedTitle(option.rect, index, event->pos());
                   !title.isEmpty()) {
            tip = title;
        } else if (const QString detail = shortenedDetail(option.rect, index, event->pos());
                   !detail.isEmpty()) {
            tip = detail;
        } else {
            tip = index.data(ItemListModel::PathsTooltipRole).toString();
        }
        break;
    case Part::header:
        tip = shortenedTitle(option.rect, index, event->pos());
        if (tip.isEmpty()) {
            tip = shortenedDetail(option.rect, index, event->pos());
        }
        break;
    case Part::none:
        break;
    }
    // With no tip, any open tooltip is hidden and the event is ignored. true is still returned, so
    // the base class does not show one of its own.
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(event->globalPos(), tooltipText(tip), view);
    return true;
}

} // namespace tarvik::views
