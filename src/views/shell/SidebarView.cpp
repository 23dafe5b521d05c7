/*
 * Builds the sidebar: a list of fixed rows over the app model, painted by a custom delegate, with
 * a footer below it. The rows are dashboard and storage, then a header for each cleaner group
 * followed by its categories (with a large-folders row right after large files), then a gap and
 * the safe list. Choosing a row does not navigate directly. chosen queues a request through the
 * model's guard, then showDestination re-syncs the highlight from the model's actual destination.
 * Trailing values are read from the model at paint time; model and settings signals only mark
 * every row changed and start or stop a timer that steps the spinner while some row is busy and
 * the sidebar is visible. An event filter tracks whether focus came from the keyboard, which
 * decides the focus ring, and turns right clicks into a per-category rescan menu.
 */
#include "views/shell/SidebarView.h"

#include "app/AppModel.h"
#include "model/CleanerGroup.h"
#include "views/look/BrandMark.h"
#include "views/look/Icons.h"
#include "views/look/SheetLayer.h"
#include "views/look/Spinner.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <vector>

namespace tarvik::views {

using app::SidebarDestination;
using model::CategoryID;

namespace {

// Fixed row heights in pixels for destinations, headers and gaps. They reach the view through
// SizeHintRole.
constexpr int kRowHeight = 27;
constexpr int kHeaderHeight = 30;
constexpr int kGapHeight = 12;
constexpr int kInset = 10;   // the highlight's distance from the column's edges
constexpr int kPadding = 10; // the content's distance from the highlight's edges
constexpr int kIconSide = 16;

// One sidebar row. Only destination rows carry a destination; headers carry just a title, and gaps
// carry nothing.
struct Row {
    SidebarView::RowKind kind = SidebarView::RowKind::destination;
    QString title;
    QString symbol;
    std::optional<SidebarDestination> destination;
};

// The order built here is the list's order. indexOf searches it front to back, so the first row
// with a matching destination wins.
std::vector<Row> buildRows() {
    using Kind = SidebarView::RowKind;
    std::vector<Row> rows;
    rows.push_back({Kind::destination, text("Dashboard", "Sidebar row"), QStringLiteral("sparkles"),
                    SidebarDestination::overview()});
    rows.push_back({Kind::destination, text("Storage", "Sidebar row"),
                    QStringLiteral("chart.bar.xaxis"), SidebarDestination::storage()});
    for (model::CleanerGroup group : model::allCleanerGroups()) {
        rows.push_back({Kind::header, qs(model::title(group)), {}, std::nullopt});
        for (CategoryID category : model::categories(group)) {
            rows.push_back({Kind::destination, qs(model::title(category)),
                            QString::fromLatin1(model::systemImage(category)),
                            SidebarDestination::category(category)});
            // Large Folders is inserted directly after the large-files category, inside that
            // group's rows.
            if (category == CategoryID::largeFiles) {
                rows.push_back({Kind::destination, text("Large Folders", "Sidebar row"),
                                QStringLiteral("folder"), SidebarDestination::largeFolders()});
            }
        }
    }
    rows.push_back({Kind::gap, {}, {}, std::nullopt});
    rows.push_back({Kind::destination, text("Safe List", "Sidebar row"),
                    QStringLiteral("checkmark.shield"), SidebarDestination::safeList()});
    return rows;
}

} // namespace

// The sidebar's rows over the model: titles and icons are fixed, the trailing values are read
// from the model whenever a row is painted.
class SidebarModel final : public QAbstractListModel {
public:
    explicit SidebarModel(app::AppModel& model, QObject* parent)
        : QAbstractListModel(parent), m_model(model), m_rows(buildRows()) {}

    // at() throws std::out_of_range for an index outside the rows rather than reading past them.
    const Row& row(int index) const { return m_rows.at(static_cast<std::size_t>(index)); }

    int rowCount(const QModelIndex& parent) const override {
        // A flat list: any valid parent has no children.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Headers and gaps get no flags, so they can be neither enabled nor selected.
        if (!index.isValid() || row(index.row()).kind != SidebarView::RowKind::destination) {
            return Qt::NoItemFlags;
        }
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) {
            return {};
        }
        const Row& shown = row(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return shown.title;
        case Qt::SizeHintRole:
            // Only the height differs by kind: 30 for a header, 12 for a gap and 27 for a
            // destination.
            return QSize(0, shown.kind == SidebarView::RowKind::header ? kHeaderHeight
                            : shown.kind == SidebarView::RowKind::gap  ? kGapHeight
                                                                       : kRowHeight);
        case SidebarView::KindRole:
            return static_cast<int>(shown.kind);
        case SidebarView::SymbolRole:
            return shown.symbol;
        case SidebarView::CategoryRole:
            // Rows without a category give -1, so this role is an int in every case.
            return shown.destination && shown.destination->categoryID()
                       ? static_cast<int>(*shown.destination->categoryID())
                       : -1;
        case SidebarView::TrailingTextRole:
            return trailingText(shown);
        case SidebarView::TrailingBusyRole:
            return isBusy(shown);
        case SidebarView::TickedRole:
            if (shown.destination && shown.destination->categoryID()) {
                // selectedSize takes a range of categories. A one-element array asks about this
                // category alone, and any ticked bytes in it make the row count as ticked.
                const std::array<CategoryID, 1> one{*shown.destination->categoryID()};
                return m_model.selectedSize(one) > 0;
            }
            return false;
        default:
            return {};
        }
    }

    bool isBusy(const Row& shown) const {
        if (!shown.destination) {
            return false;
        }
        if (const auto category = shown.destination->categoryID()) {
            // A category row is busy while its own result is scanning, and the large-folders row
            // while storage is being analysed. Every other row is never busy.
            return m_model.result(*category).state == model::CategoryResult::State::scanning;
        }
        return shown.destination->kind() == SidebarDestination::Kind::largeFolders &&
               m_model.isAnalyzingStorage();
    }

    QString trailingText(const Row& shown) const {
        // A busy row shows the spinner instead, so it has no text.
        if (!shown.destination || isBusy(shown)) {
            return {};
        }
        if (const auto category = shown.destination->categoryID()) {
            const model::CategoryResult result = m_model.result(*category);
            // A category that is not yet done shows nothing. A done category with a total of zero
            // shows a fixed sign instead of a size.
            if (result.state != model::CategoryResult::State::done) {
                return {};
            }
            const std::int64_t total = result.totalSize();
            return total > 0 ? byteCount(total) : QStringLiteral("\u2014");
        }
        switch (shown.destination->kind()) {
        case SidebarDestination::Kind::largeFolders:
            // Shows the number of large folders once a storage report exists, and nothing before
            // that.
            if (const auto& report = m_model.storage()) {
                return qs(model::Text::wholeNumber(
                    static_cast<std::int64_t>(report->largeFolders.size())));
            }
            return {};
        case SidebarDestination::Kind::safeList: {
            const auto& store = m_model.settings().store();
            // Adds safe items and safe folders together: 3 items and 2 folders show 5. Zero shows
            // nothing.
            const std::size_t count = store.safeItems().size() + store.safeFolders().size();
            return count > 0 ? qs(model::Text::wholeNumber(static_cast<std::int64_t>(count)))
                             : QString();
        }
        default:
            return {};
        }
    }

    // The trailing values changed (the titles never do).
    void valuesChanged() {
        // Marks rows 0 through the last as changed. The guard avoids building index(-1) when there
        // are no rows.
        if (!m_rows.empty()) {
            Q_EMIT dataChanged(index(0), index(rowCount({}) - 1));
        }
    }

    // Decides whether the spinner timer must run.
    bool anyBusy() const {
        return std::any_of(m_rows.begin(), m_rows.end(),
                           [this](const Row& shown) { return isBusy(shown); });
    }

private:
    app::AppModel& m_model;
    std::vector<Row> m_rows;
};

namespace {

// Paints a row: the highlight of the shown screen, the icon in the accent colour, the title and
// the trailing value (a spinner, a size or a count).
class SidebarDelegate final : public QStyledItemDelegate {
public:
    explicit SidebarDelegate(const SidebarView& sidebar, QObject* parent)
        : QStyledItemDelegate(parent), m_sidebar(sidebar) {}

    // Ignores the style option, so row heights come only from the model's SizeHintRole.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return index.data(Qt::SizeHintRole).toSize();
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // Saved and restored, so the font, pen and render hint set for this row do not carry over
        // to the next one.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const auto kind =
            static_cast<SidebarView::RowKind>(index.data(SidebarView::KindRole).toInt());
        const QRect row = option.rect;
        if (kind == SidebarView::RowKind::header) {
            painter->setFont(Theme::font(11, QFont::DemiBold));
            painter->setPen(Theme::secondaryText());
            // Header text sits on the bottom of its row, 5 pixels up, and starts at the same inset
            // as destination content.
            painter->drawText(row.adjusted(kInset + kPadding, 0, -kInset, -5),
                              Qt::AlignLeft | Qt::AlignBottom,
                              index.data(Qt::DisplayRole).toString());
        } else if (kind == SidebarView::RowKind::destination) {
            // Gap rows paint nothing.
            paintDestination(*painter, option, index);
        }
        painter->restore();
    }

private:
    void paintDestination(QPainter& painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
        // The highlight is inset 10 from each side and 1 from the top and bottom, which leaves a
        // 2-pixel space between neighbouring highlights.
        const QRectF highlight = QRectF(option.rect).adjusted(kInset, 1, -kInset, -1);
        if (option.state & QStyle::State_Selected) {
            QPainterPath path;
            path.addRoundedRect(highlight, 7, 7);
            painter.fillPath(path, Theme::faded(Theme::accent(), 0.16));
        } else if (option.state & QStyle::State_MouseOver) {
            QPainterPath path;
            path.addRoundedRect(highlight, 7, 7);
            painter.fillPath(path, Theme::faded(Theme::text(), 0.04));
        }
        // The ring needs both Qt's focus state and the sidebar's keyboard flag, so a row focused
        // by a click shows no ring.
        if ((option.state & QStyle::State_HasFocus) && m_sidebar.hasKeyboardFocus()) {
            // The row the arrow keys move from, ringed as a button reached by Tab is.
            painter.setPen(QPen(Theme::focusRing(), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(highlight.adjusted(1, 1, -1, -1), 6, 6);
        }
        const QRectF content = contentRect(option.rect);
        // The device pixel ratio is passed on so the icon pixmap matches the screen's density. It
        // is 1.0 when the painter has no device.
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The icon's top edge is the content's vertical centre minus half of 16, which centres the
        // icon in the row.
        const QPointF iconAt(content.left(), content.center().y() - kIconSide / 2.0);
        painter.drawPixmap(iconAt, Icons::pixmap(index.data(SidebarView::SymbolRole).toString(),
                                                 Theme::accent(), kIconSide, ratio));

        // The trailing value first: the title takes the room that is left.
        if (index.data(SidebarView::TrailingBusyRole).toBool()) {
            const int side = Spinner::side(Spinner::Size::mini);
            // A square the mini spinner's size, flush with the content's right edge and centred
            // vertically.
            const QRectF spinner(content.right() - side, content.center().y() - side / 2.0, side,
                                 side);
            Spinner::paint(painter, spinner, m_sidebar.spinnerStep());
        } else if (const QString value = index.data(SidebarView::TrailingTextRole).toString();
                   !value.isEmpty()) {
            painter.setFont(trailingFont());
            // The value is drawn in the deep accent when the category has ticked items, and in
            // secondary text otherwise.
            painter.setPen(index.data(SidebarView::TickedRole).toBool() ? Theme::accentDeep()
                                                                        : Theme::secondaryText());
            painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, value);
        }

        painter.setFont(titleFont());
        painter.setPen(Theme::text());
        // The title rectangle comes from the same titleRect that helpEvent uses, so a tooltip
        // appears exactly when the painted title is elided.
        const QRectF title = titleRect(option.rect, index);
        painter.drawText(
            title, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(titleFont())
                .elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, title.width()));
    }

    static QFont titleFont() { return Theme::font(13); }
    static QFont trailingFont() { return Theme::font(11, QFont::Medium); }
    // Content sits 20 pixels in from each side (inset plus padding) and 1 pixel in from the top
    // and bottom.
    static QRectF contentRect(const QRect& row) {
        return QRectF(row).adjusted(kInset + kPadding, 1, -(kInset + kPadding), -1);
    }
    // Where a destination's title stands: between its icon and its trailing value.
    static QRectF titleRect(const QRect& row, const QModelIndex& index) {
        qreal trailingWidth = 0;
        if (index.data(SidebarView::TrailingBusyRole).toBool()) {
            trailingWidth = Spinner::side(Spinner::Size::mini);
        } else if (const QString value = index.data(SidebarView::TrailingTextRole).toString();
                   !value.isEmpty()) {
            trailingWidth = QFontMetricsF(trailingFont()).horizontalAdvance(value);
        }
        // Example: a row 230 wide gives content 190 wide. With a trailing value 40 wide, the title
        // starts 24 in from the content's left and gets 190 − 24 − 48 = 118 pixels.
        return contentRect(row).adjusted(kIconSide + 8, 0, -(trailingWidth + 8), 0);
    }

    // A title shortened to fit ("Остатки удаленных прил…") has its whole name as its tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip || !index.isValid()) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        const QString title = index.data(Qt::DisplayRole).toString();
        const QRectF room = titleRect(option.rect, index);
        // Only destination rows are measured, so headers never get a tooltip.
        const bool shortened =
            static_cast<SidebarView::RowKind>(index.data(SidebarView::KindRole).toInt()) ==
                SidebarView::RowKind::destination &&
            QFontMetricsF(titleFont()).horizontalAdvance(title) > room.width();
        if (!shortened) {
            QToolTip::hideText();
            // Returns true even here, so the base class shows no tooltip of its own, and hides any
            // tooltip left over from another row.
            event->ignore();
            return true;
        }
        QToolTip::showText(event->globalPos(), tooltipText(title), view);
        return true;
    }

    const SidebarView& m_sidebar;
};

QWidget* footer(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("sidebar.footer"));
    auto* row = new QHBoxLayout(box);
    // The left margin includes the rows' inset, so the footer starts close to where the row
    // highlights do.
    row->setContentsMargins(12 + kInset, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(new BrandMark(22, box));
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    QLabel* name = plainLabel(text("Tarvik", "Application name in the sidebar footer"), box);
    name->setFont(Theme::font(12, QFont::DemiBold));
    QLabel* maker = plainLabel(text("by Velmora Apps", "Maker line in the sidebar footer"), box);
    maker->setFont(Theme::font(10));
    QPalette palette = maker->palette();
    palette.setColor(QPalette::WindowText, Theme::secondaryText());
    maker->setPalette(palette);
    names->addWidget(name);
    names->addWidget(maker);
    row->addLayout(names);
    row->addStretch();
    return box;
}

} // namespace

SidebarView::SidebarView(app::AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_rows(new SidebarModel(model, this)),
      m_list(new QListView(this)), m_spinner(new QTimer(this)) {
    setObjectName(QStringLiteral("sidebar"));
    m_list->setObjectName(QStringLiteral("sidebar.list"));
    m_list->setModel(m_rows);
    // Parented to the list. It keeps a reference to this view to ask about keyboard focus and the
    // spinner step.
    m_list->setItemDelegate(new SidebarDelegate(*this, m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // Filters both widgets: the viewport receives mouse and context-menu events, and the list
    // itself receives focus events.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    // Only when focus arrives at the list does the handler walk up from the widget that had it. If
    // that widget sits inside a sheet layer, the keyboard flag is cleared, even though the FocusIn
    // reason then looks like Tab.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // A sheet keeps Tab inside itself: the focus comes here from one when it closes, passed
        // on by Qt as by Tab, with no key pressed.
        for (const QWidget* above = now == m_list ? old : nullptr; above;
             above = above->parentWidget()) {
            if (qobject_cast<const SheetLayer*>(above)) {
                m_keyboardFocus = false;
                break;
            }
        }
    });
    // Neither the list nor its viewport fills its background, so the sidebar's own paintEvent
    // shows through.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A slim scroll bar over the sidebar's own colour instead of the full-width trough.
    m_list->verticalScrollBar()->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
            "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
            .arg(Theme::faded(Theme::text(), 0.22).name(QColor::HexArgb)));
    m_list->setAccessibleName(text("Sidebar", "Accessible name of the sidebar list"));

    auto* column = new QVBoxLayout(this);
    // The 1-pixel right margin keeps the list off the divider that paintEvent draws at the right
    // edge.
    column->setContentsMargins(0, 8, 1, 0);
    column->setSpacing(0);
    column->addWidget(m_list, 1);
    column->addWidget(footer(this));

    m_spinner->setInterval(Spinner::kInterval);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        // The step wraps at Spinner::kSteps. The whole viewport is repainted, since any busy row
        // may need the new frame.
        m_step = (m_step + 1) % Spinner::kSteps;
        m_list->viewport()->update();
    });

    // selectionChanged fires for the user's choices and for showDestination's own changes alike.
    // m_showing tells the two apart.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SidebarView::chosen);
    connect(m_list, &QWidget::customContextMenuRequested, this, &SidebarView::openMenu);
    connect(&m_model, &app::AppModel::destinationChanged, this, &SidebarView::showDestination);
    for (auto signal :
         {&app::AppModel::resultsChanged, &app::AppModel::selectionChanged,
          &app::AppModel::isAnalyzingStorageChanged, &app::AppModel::storageChanged}) {
        connect(&m_model, signal, this, &SidebarView::refreshValues);
    }
    for (auto signal :
         {&app::SettingsModel::safeItemsChanged, &app::SettingsModel::safeFoldersChanged}) {
        connect(&m_model.settings(), signal, this, &SidebarView::refreshValues);
    }
    // Highlights the model's current destination before any signal arrives.
    showDestination();
    // While the widget is being built it is not yet visible, so this keeps the timer stopped until
    // showEvent.
    refreshSpinner();
}

SidebarView::~SidebarView() = default;

QModelIndex SidebarView::indexOf(const std::optional<SidebarDestination>& destination) const {
    if (!destination) {
        return {};
    }
    for (int row = 0; row < m_rows->rowCount({}); ++row) {
        // Compares the optional destinations directly. A destination with no matching row gives an
        // invalid index.
        if (m_rows->row(row).destination == destination) {
            return m_rows->index(row);
        }
    }
    return {};
}

std::optional<SidebarDestination> SidebarView::destinationAt(const QModelIndex& index) const {
    // Rejects indexes that belong to any other model.
    if (!index.isValid() || index.model() != m_rows) {
        return std::nullopt;
    }
    return m_rows->row(index.row()).destination;
}

void SidebarView::showDestination() {
    // Set for the whole update, so the selection changes made here are not taken as the user's
    // choice.
    m_showing = true;
    const QModelIndex shown = indexOf(m_model.destination());
    if (shown.isValid()) {
        m_list->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect);
    } else {
        m_list->selectionModel()->clearSelection();
        // With no matching row, both the selection and the current index are cleared, so no row is
        // highlighted or focused.
        m_list->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    m_showing = false;
}

void SidebarView::chosen() {
    if (m_showing) {
        return;
    }
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    const std::optional<SidebarDestination> wanted =
        selected.isEmpty() ? std::nullopt : destinationAt(selected.first());
    // The guard decides; the highlight then follows the screen actually shown (the old row stays
    // highlighted while the request is held). Deferred, so the list finishes its own click first.
    QMetaObject::invokeMethod(
        this,
        [this, wanted] {
            // A request is made only for a real change. Either way showDestination runs, so a held
            // request puts the highlight back on the old row.
            if (wanted != m_model.destination()) {
                m_model.requestDestination(wanted);
            }
            showDestination();
        },
        Qt::QueuedConnection);
}

void SidebarView::openMenu(const QPoint& at) {
    QMenu* menu = contextMenu(m_list->indexAt(at), this);
    if (menu) {
        // The menu deletes itself when closed. popup returns at once rather than waiting for a
        // choice.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(at));
    }
}

bool SidebarView::hasKeyboardFocus() const {
    // Both are needed, because the flag can stay true after the list has lost focus.
    return m_keyboardFocus && m_list->hasFocus();
}

bool SidebarView::eventFilter(QObject* watched, QEvent* event) {
    // The list shows where the keys are only when they came from the keyboard: after a click
    // the chosen row's highlight is enough.
    if (watched == m_list && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus that returns with the window or after a popup keeps the flag as it was. Any other
        // reason sets it, to true only for Tab, Backtab and shortcuts; a click's MouseFocusReason,
        // for example, gives false.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                              reason == Qt::ShortcutFocusReason;
        }
    }
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress) {
        // Also cleared on any press, because a press in a list that already has focus sends no
        // FocusIn.
        m_keyboardFocus = false;
    }
    // A right click only opens the row's menu: the list would otherwise take the press as a
    // choice of the row and ask the navigation guard for it.
    if (watched == m_list->viewport()) {
        switch (event->type()) {
        case QEvent::ContextMenu:
            // The mouse's menu opened on the press already; the menu key's comes through.
            return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // A move counts as right-button only when the right button is the only one held.
            const bool right =
                mouse->button() == Qt::RightButton ||
                (event->type() == QEvent::MouseMove && mouse->buttons() == Qt::RightButton);
            if (right) {
                if (event->type() == QEvent::MouseButtonPress) {
                    // The press position is in viewport coordinates, which is what openMenu
                    // expects for both indexAt and mapToGlobal.
                    openMenu(mouse->position().toPoint());
                }
                // Every right-button press, release, double click and drag is consumed, so the
                // list never selects a row from it.
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SidebarView::refreshValues() {
    m_rows->valuesChanged();
    refreshSpinner();
}

void SidebarView::refreshSpinner() {
    // Starts only if inactive, so repeated refreshes do not restart the interval. The timer stops
    // whenever the sidebar is hidden or no row is busy.
    if (isVisible() && m_rows->anyBusy()) {
        if (!m_spinner->isActive()) {
            m_spinner->start();
        }
    } else {
        m_spinner->stop();
    }
}

void SidebarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshSpinner();
}

void SidebarView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Stopped on every hide, whatever the rows' state; showEvent starts it again if a row is still
    // busy.
    m_spinner->stop();
}

QMenu* SidebarView::contextMenu(const QModelIndex& index, QWidget* parent) {
    const std::optional<SidebarDestination> destination = destinationAt(index);
    // Only category rows get a menu. Any other row returns null, and openMenu then shows nothing.
    if (!destination || !destination->categoryID()) {
        return nullptr;
    }
    const CategoryID category = *destination->categoryID();
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("sidebar.menu"));
    QAction* rescan = menu->addAction(
        actionText(text("Rescan %@", "Sidebar context menu: scan one category again",
                        {model::Text::Argument(model::title(category))})));
    rescan->setObjectName(QStringLiteral("sidebar.rescan"));
    // Whether Rescan is enabled is decided once, when the menu is built: no scan running, no
    // cleanup session, and this category not scanning. It is not updated while the menu is open.
    rescan->setEnabled(!m_model.isScanning() && !m_model.cleanup() &&
                       m_model.result(category).state != model::CategoryResult::State::scanning);
    // The category is captured by value, so the action does not depend on the index after the menu
    // is built.
    connect(rescan, &QAction::triggered, this, [this, category] { m_model.rescan(category); });
    return menu;
}

void SidebarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Paints the background, then a faint wash of the text colour, then a 1-pixel divider down the
    // right edge.
    painter.fillRect(rect(), Theme::background());
    painter.fillRect(rect(), Theme::faded(Theme::text(), 0.035));
    painter.fillRect(QRect(width() - 1, 0, 1, height()), Theme::faded(Qt::black, 0.1));
}

} // namespace tarvik::views
