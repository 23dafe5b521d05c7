/*
 * Builds one category's screen and keeps it in step with the app model. The constructor lays out a
 * scrollable column, capped in width. It holds the header, legends, banners, notes, a hidden-count
 * row and one panel per state (idle, scanning, Trash, empty, list), and then connects the model's
 * signals. takeResult copies the category's result into an immutable shared snapshot and converts
 * its search texts. relist rebuilds the listing from that snapshot, the stored size filter and the
 * search, and passes the visible indices to the list. refresh then picks the panels and buttons to
 * show. Everything that reads m_listing assumes it was built from the current m_result.
 */
#include "views/category/CategoryView.h"

#include "app/AppModel.h"
#include "model/Text.h"
#include "views/category/ItemListModel.h"
#include "views/category/ItemListView.h"
#include "views/category/ListCard.h"
#include "views/category/SafetyLegend.h"
#include "views/category/SheetParts.h"
#include "views/category/SimulatorLegend.h"
#include "views/category/SizeFilter.h"
#include "views/look/Buttons.h"
#include "views/look/Card.h"
#include "views/look/FactsLabel.h"
#include "views/look/Icons.h"
#include "views/look/KeyboardScroll.h"
#include "views/look/NoteBanner.h"
#include "views/look/SheetLayer.h"
#include "views/look/Spinner.h"
#include "views/look/SymbolTile.h"
#include "views/look/TextAndButtons.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace tarvik::views {
namespace {

using model::CategoryID;
using State = model::CategoryResult::State;

// Cards paint inside their shadow's room: the column gives them that room at its sides, and
// everything else stands in by as much, so cards and text share the same edges.
constexpr int kSideRoom = 8;

// The category's symbol, white on the accent gradient.

QHBoxLayout* rowLayout(QWidget* parent, int spacing) {
    auto* layout = new QHBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

Card* panel(QWidget* parent, const char* name) {
    auto* card = new Card(24, parent);
    card->setObjectName(QString::fromLatin1(name));
    return card;
}

// These four categories are refreshed together by one walk of the scan folders, which is why
// Rescan's tooltip differs for them.
bool isFilledByTheWalk(CategoryID category) {
    return category == CategoryID::projects || category == CategoryID::worktrees ||
           category == CategoryID::largeFiles || category == CategoryID::duplicates;
}

} // namespace

CategoryView::CategoryView(app::AppModel& model, CategoryID category, QWidget* parent)
    : QWidget(parent), m_model(model), m_category(category),
      m_result(std::make_shared<const model::CategoryResult>()) {
    setObjectName(QStringLiteral("category.view"));
    setWindowTitle(qs(model::title(category)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("category.scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollToKeyboardFocus(*m_scroll);
    outer->addWidget(m_scroll);

    auto* page = new QWidget(m_scroll);
    auto* centring = rowLayout(page, 0);
    auto* columnWidget = new QWidget(page);
    columnWidget->setMaximumWidth(Theme::kColumnWidth);
    centring->addStretch();
    // The column grows up to kColumnWidth; the two stretches then share whatever width is left,
    // which centres the column in wide windows.
    centring->addWidget(columnWidget, 100);
    centring->addStretch();
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(Theme::kScreenPadding - kSideRoom, Theme::kScreenPadding,
                               Theme::kScreenPadding - kSideRoom, Theme::kScreenPadding);
    column->setSpacing(14);
    buildHeader(column);
    // buildPanels creates m_list, so it must run before the rowToShow connection below.
    buildPanels(column);
    column->addStretch();
    m_scroll->setWidget(page);

    connect(m_list, &ItemListView::rowToShow, this, [this](const QRect& rect) {
        const QPoint top = m_list->mapTo(m_scroll->widget(), rect.topLeft());
        // The target point is the row's vertical centre, with a margin of one row height. The
        // scroll area then shows the whole row plus half a row above and below it.
        m_scroll->ensureVisible(top.x(), top.y() + rect.height() / 2, 0, rect.height());
    });
    connect(&m_model, &app::AppModel::resultsChanged, this, &CategoryView::takeResult);
    // A new size filter changes which rows pass, so the listing is rebuilt, not just refreshed.
    connect(&m_model, &app::AppModel::sizeFilterChanged, this, &CategoryView::relist);
    // Ticking rows changes only the "selected" figure in the header, so the listing is left alone.
    connect(&m_model, &app::AppModel::selectionChanged, this, &CategoryView::refreshCounts);
    for (auto signal : {&app::AppModel::isScanningChanged, &app::AppModel::cleanupChanged,
                        &app::AppModel::isEmptyingTrashChanged, &app::AppModel::rescanTasksChanged,
                        &app::AppModel::moveChanged}) {
        // These signals change only which controls are enabled and which panels show, so refresh
        // is enough and the listing stays as it is.
        connect(&m_model, signal, this, &CategoryView::refresh);
    }
    // Fills the screen from whatever result the model already holds for this category.
    takeResult();
}

void CategoryView::buildHeader(QVBoxLayout* column) {
    auto* header = new QWidget(this);
    m_header = new QVBoxLayout(header);
    m_header->setContentsMargins(kSideRoom, 0, kSideRoom, 0);
    m_header->setSpacing(12);
    m_headerRow = new QHBoxLayout();
    m_headerRow->setSpacing(14);
    m_header->addLayout(m_headerRow);
    auto* row = m_headerRow;
    m_symbol = new SymbolTile(qs(std::string(model::systemImage(m_category))), header);
    row->addWidget(m_symbol);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    m_title = styledLabel(qs(model::title(m_category)), 24, QFont::Bold, Theme::text(), header);
    m_title->setObjectName(QStringLiteral("category.title"));
    // Long (translated) titles and counts wrap between words, so the header fits the smallest
    // window without cutting anything.
    m_title->setWordWrap(true);
    titles->addWidget(m_title);
    m_counts = new FactsLabel(header);
    m_counts->setObjectName(QStringLiteral("category.counts"));
    m_counts->setFont(Theme::font(12.5, QFont::Normal));
    QPalette countsColours = m_counts->palette();
    countsColours.setColor(QPalette::WindowText, Theme::secondaryText());
    m_counts->setPalette(countsColours);
    titles->addWidget(m_counts);
    // Stretch 1 lets the titles take the row's spare width, so the buttons stay at the row's right
    // end.
    row->addLayout(titles, 1);

    m_rescan = new SecondaryButton(text("Rescan", "Button of a category screen"), header);
    m_rescan->setObjectName(QStringLiteral("category.rescan"));
    m_rescan->setSymbol(QStringLiteral("arrow.clockwise"));
    m_rescan->setToolTip(tooltipText(
        isFilledByTheWalk(m_category)
            ? text("Scans the scan folders again; Project Builds, Git Worktrees, Large Files and "
                   "Duplicates refresh together",
                   "Tooltip of Rescan on the screens filled by the walk of the scan folders")
            : text("Scans only %@ again", "Tooltip of Rescan: the category's title",
                   {model::title(m_category)})));
    connect(m_rescan, &QPushButton::clicked, this, [this] { m_model.rescan(m_category); });
    m_selectAll = new SecondaryButton(text("Select All", "Button of a category screen"), header);
    m_selectAll->setObjectName(QStringLiteral("category.selectAll"));
    m_selectAll->setToolTip(
        tooltipText(text("Selects the items shown in the list", "Tooltip of Select All")));
    connect(m_selectAll, &QPushButton::clicked, this,
            [this] { m_model.setAll(visibleItems(), true); });
    m_selectNone = new SecondaryButton(text("Select None", "Button of a category screen"), header);
    m_selectNone->setObjectName(QStringLiteral("category.selectNone"));
    connect(m_selectNone, &QPushButton::clicked, this,
            [this] { m_model.setAll(visibleItems(), false); });
    m_headerButtons = new QWidget(header);
    m_headerButtons->setObjectName(QStringLiteral("category.headerButtons"));
    auto* buttons = rowLayout(m_headerButtons, 14);
    // The buttons move under one parent so placeHeaderButtons can carry them as one block between
    // the title row and the line below it.
    for (QWidget* button : {m_rescan, m_selectAll, m_selectNone}) {
        button->setParent(m_headerButtons);
        buttons->addWidget(button);
    }
    row->addWidget(m_headerButtons);
    column->addWidget(header);

    // The simulators screen shows its own legend in place of the explanation text.
    if (m_category == CategoryID::simulators) {
        column->addWidget(new SimulatorLegend(this));
    } else {
        auto* explanation = styledLabel(qs(model::explanation(m_category)), 13, QFont::Normal,
                                        Theme::secondaryText(), this);
        explanation->setObjectName(QStringLiteral("category.explanation"));
        explanation->setWordWrap(true);
        explanation->setContentsMargins(kSideRoom, 0, kSideRoom, 0);
        column->addWidget(explanation);
    }

    // m_askAI is created only here, so refresh tests it before use; the Trash screen has neither
    // the safety legend nor the link.
    if (m_category != CategoryID::trash) {
        m_safetyRow = new QWidget(this);
        auto* safety = rowLayout(m_safetyRow, 14);
        safety->setContentsMargins(kSideRoom, 0, kSideRoom, 0);
        safety->addWidget(
            new SafetyLegend({model::Safety::safe, model::Safety::askAI, model::Safety::risky},
                             m_safetyRow),
            0, Qt::AlignTop);
        safety->addStretch();
        m_askAI = new LinkButton({}, m_safetyRow, 12);
        m_askAI->setObjectName(QStringLiteral("category.askAI"));
        m_askAI->setSymbol(QStringLiteral("sparkles"));
        m_askAI->setToolTip(tooltipText(text("Copies one question about every Ask AI row shown, "
                                             "answered as a table: remove, keep or check.",
                                             "Tooltip of the Ask AI link of a category screen")));
        connect(m_askAI, &QPushButton::clicked, this, [this] {
            std::vector<model::CleanupItem> items;
            // Reads m_listing when the link is clicked, so the question covers exactly the Ask AI
            // rows that the current filter and search show.
            for (std::size_t index : m_listing.askAI) {
                items.push_back(m_result->items[index]);
            }
            m_model.copyListForAI(items, m_category);
        });
        safety->addWidget(m_askAI, 0, Qt::AlignTop);
        column->addWidget(m_safetyRow);
    }

    // Only these two categories get the danger banner, worded for each.
    if (m_category == CategoryID::simulators || m_category == CategoryID::docker) {
        const QString warning =
            m_category == CategoryID::simulators
                ? text("These items don't go to the Trash: Xcode removes them for good. You'll "
                       "confirm them separately.",
                       "Banner of the simulators screen")
                : text("These items don't go to the Trash: Docker removes them for good. You'll "
                       "confirm them separately. A volume can hold a database: select one only "
                       "if you're sure.",
                       "Banner of the Docker screen");
        auto* holder = new QWidget(this);
        auto* holderRow = rowLayout(holder, 0);
        holderRow->setContentsMargins(kSideRoom, 0, kSideRoom, 0);
        auto* banner = new NoteBanner(warning, NoteBanner::Tone::danger, holder);
        banner->setObjectName(QStringLiteral("category.toolBanner"));
        holderRow->addWidget(banner);
        column->addWidget(holder);
    }

    auto* notes = new QWidget(this);
    m_notes = new QVBoxLayout(notes);
    // refreshNotes fills this container with the summary and warning banners, and hides it when
    // there are none.
    m_notes->setContentsMargins(kSideRoom, 0, kSideRoom, 0);
    m_notes->setSpacing(14);
    column->addWidget(notes);

    // Shown only for a finished result whose size filter hides rows; refresh sets both its
    // visibility and its text.
    m_hiddenRow = new QWidget(this);
    auto* hidden = rowLayout(m_hiddenRow, 8);
    hidden->setContentsMargins(kSideRoom, 0, kSideRoom, 0);
    m_hidden = styledLabel({}, 12, QFont::Normal, Theme::secondaryText(), m_hiddenRow);
    m_hidden->setObjectName(QStringLiteral("category.hidden"));
    auto* showAll =
        new LinkButton(text("Show All", "Link beside the count of hidden items"), m_hiddenRow, 12);
    showAll->setObjectName(QStringLiteral("category.showAll"));
    connect(showAll, &QPushButton::clicked, this,
            [this] { storeSizeFilter(m_model, SizeFilter::all); });
    hidden->addWidget(m_hidden);
    hidden->addWidget(showAll);
    hidden->addStretch();
    column->addWidget(m_hiddenRow);
}

void CategoryView::buildPanels(QVBoxLayout* column) {
    m_idlePanel = panel(this, "category.idle");
    auto* idle = new QWidget(m_idlePanel);
    idle->setObjectName(QStringLiteral("category.idleRow"));
    QLabel* idleText = styledLabel(text("Scan to see what's here.", "Idle category screen"), 14,
                                   QFont::Normal, Theme::secondaryText(), idle);
    idleText->setWordWrap(true);
    // Long translated texts and category names put the buttons under the text, and the
    // category's own button shortens rather than widen the screen past its window.
    auto* idleRow = new TextAndButtons(idleText, idle);
    m_scanEverything = new SecondaryButton(text("Scan Everything", "Idle category screen"), idle);
    m_scanEverything->setObjectName(QStringLiteral("category.scanEverything"));
    // Scan Everything starts the full scan, while the category's own button rescans just this
    // category.
    connect(m_scanEverything, &QPushButton::clicked, &m_model, &app::AppModel::startScan);
    // The painted buttons draw their text as it is: no "&" doubling here.
    m_scanCategory = new PrimaryButton(
        text("Scan %@", "Idle category screen: the category", {model::title(m_category)}), idle);
    m_scanCategory->setObjectName(QStringLiteral("category.scanCategory"));
    m_scanCategory->setShortenable(true);
    connect(m_scanCategory, &QPushButton::clicked, this, [this] { m_model.rescan(m_category); });
    idleRow->addButton(m_scanEverything);
    idleRow->addButton(m_scanCategory);
    m_idlePanel->contentLayout()->addWidget(idle);
    column->addWidget(m_idlePanel);

    m_scanningPanel = panel(this, "category.scanning");
    auto* scanning = new QWidget(m_scanningPanel);
    auto* scanningRow = rowLayout(scanning, 12);
    scanningRow->addWidget(new Spinner(Spinner::Size::small, scanning));
    scanningRow->addWidget(styledLabel(text("Scanning\u2026", "Category screen while scanning"), 14,
                                       QFont::Normal, Theme::secondaryText(), scanning));
    scanningRow->addStretch();
    auto* stop = new SecondaryButton(text("Stop", "Category screen while scanning"), scanning);
    stop->setObjectName(QStringLiteral("category.stop"));
    // Stop goes straight to the model; the panel disappears once the result leaves the scanning
    // state.
    connect(stop, &QPushButton::clicked, &m_model, &app::AppModel::stopScan);
    scanningRow->addWidget(stop);
    m_scanningPanel->contentLayout()->addWidget(scanning);
    column->addWidget(m_scanningPanel);

    m_trashPanel = panel(this, "category.trashPanel");
    auto* trash = new QWidget(m_trashPanel);
    auto* trashRow = rowLayout(trash, 16);
    auto* trashText = new QVBoxLayout();
    trashText->setSpacing(4);
    m_trashHeadline = styledLabel({}, 28, QFont::Bold, Theme::text(), trash);
    m_trashHeadline->setObjectName(QStringLiteral("category.trashHeadline"));
    m_trashDetail = styledLabel({}, 12.5, QFont::Normal, Theme::secondaryText(), trash);
    m_trashDetail->setObjectName(QStringLiteral("category.trashDetail"));
    m_trashDetail->setWordWrap(true);
    trashText->addWidget(m_trashHeadline);
    trashText->addWidget(m_trashDetail);
    trashRow->addLayout(trashText, 1);
    m_trashSpinner = new Spinner(Spinner::Size::small, trash);
    trashRow->addWidget(m_trashSpinner);
    m_emptyTrash =
        new PrimaryButton(text("Empty Trash\u2026", "Button of the Trash screen"), trash, true);
    m_emptyTrash->setObjectName(QStringLiteral("category.emptyTrash"));
    connect(m_emptyTrash, &QPushButton::clicked, this, &CategoryView::askToEmptyTrash);
    trashRow->addWidget(m_emptyTrash);
    m_trashPanel->contentLayout()->addWidget(trash);
    column->addWidget(m_trashPanel);

    m_emptyPanel = panel(this, "category.emptyPanel");
    auto* empty = new QWidget(m_emptyPanel);
    auto* emptyRow = rowLayout(empty, 6);
    auto* check = new QLabel(empty);
    check->setPixmap(Icons::pixmap(QStringLiteral("checkmark.circle.fill"), Theme::success(), 16,
                                   devicePixelRatioF()));
    m_emptyText = styledLabel({}, 14, QFont::Medium, Theme::success(), empty);
    m_emptyText->setObjectName(QStringLiteral("category.emptyText"));
    emptyRow->addWidget(check);
    emptyRow->addWidget(m_emptyText);
    emptyRow->addStretch();
    m_emptyPanel->contentLayout()->addWidget(empty);
    column->addWidget(m_emptyPanel);

    // The list card and the empty panel are alternatives: refresh shows exactly one of them for a
    // finished result outside the Trash.
    m_listCard = new ListCard(this);
    m_listCard->setObjectName(QStringLiteral("category.listCard"));
    m_list = new ItemListView(m_model, m_category, m_listCard);
    m_listCard->contentLayout()->addWidget(m_list);
    column->addWidget(m_listCard);
}

void CategoryView::setSearchText(const QString& text) {
    // Repeats of the same text return early, so they never rebuild the listing.
    if (text == m_search) {
        return;
    }
    m_search = text;
    relist();
}

void CategoryView::takeResult() {
    const auto& results = m_model.results();
    const auto found = results.find(m_category);
    // Categories missing from the model's results are shown from one shared default result. It is
    // static so the reference below outlives this call.
    static const model::CategoryResult idle;
    const model::CategoryResult& current = found == results.end() ? idle : found->second;
    // When the content is unchanged, only the controls are updated. The snapshot, the search texts
    // and the list model are left alone, so another category's update doesn't reset this list.
    if (current == *m_result) {
        refresh();
        return;
    }
    // A new snapshot, never changed later, so the list can keep sharing the old one until it takes
    // the new one.
    m_result = std::make_shared<const model::CategoryResult>(current);
    // Converted once per result so each keystroke only compares strings. These texts must be
    // rebuilt together with m_result, because makeListing reads both at the same index.
    m_texts = searchableItems(m_result->items);
    relist();
}

void CategoryView::relist() {
    m_listing =
        makeListing(m_result->items, m_texts, m_category, storedSizeFilter(m_model), m_search);
    // The Trash shows its own panel and never the list, so its list model is left untouched.
    if (m_category != CategoryID::trash) {
        m_list->rows().setItems(
            std::shared_ptr<const std::vector<model::CleanupItem>>(m_result, &m_result->items),
            m_listing.visible);
    }
    refresh();
}

// The rows are copied, so the caller keeps them even after a new result replaces m_result.
std::vector<model::CleanupItem> CategoryView::visibleItems() const {
    std::vector<model::CleanupItem> items;
    items.reserve(m_listing.visible.size());
    for (std::size_t index : m_listing.visible) {
        items.push_back(m_result->items[index]);
    }
    return items;
}

void CategoryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A width change can move the buttons from beside the title to under it, or back.
    placeHeaderButtons();
}

void CategoryView::placeHeaderButtons() {
    // Decided from the screen's own width, never from the header's (which follows the decision):
    // the buttons stay beside the title while the title still fits on one line next to them.
    m_headerButtons->layout()->invalidate();
    const int scrollBar = m_scroll->verticalScrollBar()->sizeHint().width();
    // For example, an 885 px wide screen with a 15 px scroll bar, under the column cap, leaves 870
    // − 2 × kScreenPadding for the header.
    const int column =
        std::min(width() - scrollBar, Theme::kColumnWidth) - 2 * Theme::kScreenPadding;
    // The counts under the title wrap only between their facts: the widest fact needs its room.
    const int titles =
        std::max(m_title->fontMetrics().horizontalAdvance(m_title->text()) + 1,
                 m_counts->isVisibleTo(this) ? m_counts->minimumSizeHint().width() : 0);
    const int oneRow = m_symbol->sizeHint().width() + m_headerRow->spacing() + titles +
                       m_headerRow->spacing() + m_headerButtons->sizeHint().width();
    // The buttons go under the title when symbol, spacing, titles, spacing and buttons together
    // are wider than the column.
    const bool under = oneRow > column;
    // The layout is changed only when the decision flips, so the frequent calls from refresh and
    // refreshCounts cost little.
    if (under == m_buttonsUnder) {
        return;
    }
    m_buttonsUnder = under;
    if (under) {
        // Takes the block out of the title row and puts it on a line of its own below, aligned
        // left.
        m_headerRow->removeWidget(m_headerButtons);
        m_header->addWidget(m_headerButtons, 0, Qt::AlignLeft);
    } else {
        m_header->removeWidget(m_headerButtons);
        m_headerRow->addWidget(m_headerButtons);
    }
}

void CategoryView::refresh() {
    const State state = m_result->state;
    const bool done = state == State::done;
    const bool isTrash = m_category == CategoryID::trash;
    // While a cleanup runs, Rescan and both scan buttons stay disabled.
    const bool hasCleanup = m_model.cleanup() != nullptr;

    // Rescan appears only once a result is done, and is disabled during any scan or cleanup.
    m_rescan->setVisible(done);
    m_rescan->setEnabled(!m_model.isScanning() && !hasCleanup);
    const bool selectable =
        !isTrash &&
        std::any_of(m_listing.visible.begin(), m_listing.visible.end(),
                    [&](std::size_t index) { return isSelectable(m_result->items[index]); });
    m_selectAll->setVisible(selectable);
    m_selectNone->setVisible(selectable);
    // The header buttons just changed visibility, so their placement is decided again.
    placeHeaderButtons();
    if (m_askAI) {
        const auto count = static_cast<std::int64_t>(m_listing.askAI.size());
        // The link's count is the number of Ask AI rows shown; with none, the link is hidden.
        m_askAI->setText(countText("Ask AI about %lld items", "Ask AI about %lld item",
                                   "Link of a category screen: one question about every Ask AI "
                                   "row shown",
                                   count));
        m_askAI->setVisible(count > 0);
    }
    refreshNotes();

    const SizeFilter filter = storedSizeFilter(m_model);
    m_hiddenRow->setVisible(done && m_listing.hiddenCount > 0);
    // The text is set only when rows are hidden; otherwise the row is hidden and its old text
    // doesn't matter.
    if (m_listing.hiddenCount > 0) {
        m_hidden->setText(qs(model::Text::localizedCount(
            "%lld items under %@ hidden", "%lld item under %@ hidden",
            "Category screen: rows the size filter hides, and its minimum", m_listing.hiddenCount,
            {m_listing.hiddenCount,
             model::Text::Argument(byteCount(minimumBytes(filter)).toStdString())})));
    }

    m_idlePanel->setVisible(state == State::idle);
    // The two scan buttons test different model states: isBusyScanning for Scan Everything,
    // isScanning for the category's own button.
    m_scanEverything->setEnabled(!m_model.isBusyScanning() && !hasCleanup);
    m_scanCategory->setEnabled(!m_model.isScanning() && !hasCleanup);
    m_scanningPanel->setVisible(state == State::scanning);
    m_trashPanel->setVisible(done && isTrash);
    // Empty means a finished result outside the Trash with no visible rows, which is exactly the
    // case where the list card is hidden.
    const bool empty = done && !isTrash && m_listing.visible.empty();
    m_emptyPanel->setVisible(empty);
    if (empty) {
        // A result with no items is told apart from one whose items are all removed by the search
        // or the size filter.
        m_emptyText->setText(m_result->items.empty()
                                 ? text("Nothing to clean here.", "Empty category screen")
                                 : text("Nothing matches the filter.",
                                        "Category screen whose rows are all filtered out"));
    }
    m_listCard->setVisible(done && !isTrash && !m_listing.visible.empty());
    if (isTrash) {
        refreshTrashPanel();
    }
    refreshCounts();
}

void CategoryView::refreshCounts() {
    const bool done = m_result->state == State::done;
    m_counts->setVisible(done);
    if (!done) {
        placeHeaderButtons();
        return;
    }
    // A one-element list keeps the selected size to this category alone.
    const std::array<CategoryID, 1> categories{m_category};
    const std::string selected = byteCount(m_model.selectedSize(categories)).toStdString();
    // If any item's size is unknown, the total is left out and only the selected size is shown.
    const bool isSizeUnknown =
        std::any_of(m_result->items.begin(), m_result->items.end(),
                    [](const model::CleanupItem& item) { return item.isSizeUnknown; });
    m_counts->setLine(
        isSizeUnknown
            ? text("Size unknown \u00B7 %@ selected",
                   "Category header when what the category holds couldn't be measured whole (the "
                   "Trash); %@ is what is ticked in it",
                   {selected})
            : text("%@ found \u00B7 %@ selected",
                   "Category header: the category's total and what is ticked in it",
                   {byteCount(m_result->totalSize()).toStdString(), selected}));
    // The counts' width may have changed, and that width enters the header placement.
    placeHeaderButtons();
}

void CategoryView::refreshNotes() {
    // The count check forces a rebuild while the container is empty. That includes the first call,
    // when the remembered notes can still equal the result's.
    if (m_result->notes == m_shownNotes && m_result->summary == m_shownSummary &&
        m_notes->count() > 0) {
        return;
    }
    m_shownNotes = m_result->notes;
    m_shownSummary = m_result->summary;
    // takeAt returns null once the layout is empty, which ends the loop; each old banner is
    // deleted along with its layout item.
    while (QLayoutItem* item = m_notes->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_result->summary) {
        // Created without a parent; addWidget reparents the banner to the notes container.
        auto* banner = new NoteBanner(qs(*m_result->summary), NoteBanner::Tone::info);
        banner->setObjectName(QStringLiteral("category.summary"));
        m_notes->addWidget(banner);
    }
    for (const std::string& note : m_result->notes) {
        auto* banner = new NoteBanner(qs(note), NoteBanner::Tone::warning);
        banner->setObjectName(QStringLiteral("category.note"));
        m_notes->addWidget(banner);
    }
    // Hidden when there are no banners, so the column gives it neither room nor spacing.
    m_notes->parentWidget()->setVisible(m_notes->count() > 0);
}

void CategoryView::refreshTrashPanel() {
    // Only the Trash result's first row is read; it carries the Trash's size and detail.
    const model::CleanupItem* row = m_result->items.empty() ? nullptr : &m_result->items.front();
    // With no row or a size of 0, the headline shows the word "Trash" in place of a byte count.
    m_trashHeadline->setText(row && row->size > 0 ? byteCount(row->size)
                                                  : text("Trash", "Headline of the Trash panel"));
    m_trashDetail->setText(row ? qs(row->detail) : QString());
    m_trashDetail->setVisible(!m_trashDetail->text().isEmpty());
    // While the Trash is being emptied, the spinner shows and the button is disabled.
    m_trashSpinner->setVisible(m_model.isEmptyingTrash());
    m_emptyTrash->setEnabled(!m_model.isEmptyingTrash());
}

void CategoryView::askToEmptyTrash() {
    // While a confirmation is open, further clicks on Empty Trash do nothing.
    if (m_confirmation) {
        return;
    }
    QPushButton* empty = nullptr;
    QMessageBox* box =
        sheet::emptyTrashConfirmation(this, QStringLiteral("category.confirmEmptyTrash"), &empty);
    // emptyTrashConfirmation returns the Empty button through its out parameter.
    empty->setObjectName(QStringLiteral("category.confirmEmpty"));
    // The default button is named here and gets focus below.
    QPushButton* cancel = box->defaultButton();
    cancel->setObjectName(QStringLiteral("category.confirmCancel"));
    connect(box, &QMessageBox::buttonClicked, this, [this, empty](QAbstractButton* clicked) {
        if (clicked == empty) {
            // Only the Empty button empties the Trash; any other button just closes the box.
            m_model.emptyTrash();
        }
    });
    m_confirmation = box;
    // Over the window, as a sheet; it still goes with this screen.
    SheetLayer::present(box);
    cancel->setFocus();
}

} // namespace tarvik::views
