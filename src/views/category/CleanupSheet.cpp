/*
 * Builds the cleanup sheet, a fixed-width dialog whose single page follows the session's phase.
 * The confirming page shows the total, a warning about Risky items, and summaries of what goes to
 * the Trash and what is removed for good. The running page shows progress and Stop. The finished
 * page shows sizes, free space, a Trash note, failures and Empty Trash. showPhase replaces the
 * whole page on each phase change, while refreshRunning and refreshFinished update the page in
 * place from session and model signals, doing nothing unless their own page is the one shown.
 * Closing goes through the model while it still holds this session, and the sheet dismisses itself
 * once the model holds another.
 */
#include "views/category/CleanupSheet.h"

#include "app/AppModel.h"
#include "app/CleanupSession.h"
#include "model/CategoryID.h"
#include "model/ListText.h"
#include "model/Text.h"
#include "views/category/SheetParts.h"
#include "views/look/Buttons.h"
#include "views/look/Card.h"
#include "views/look/ElidedLabel.h"
#include "views/look/Icons.h"
#include "views/look/NoteBanner.h"
#include "views/look/SheetLayer.h"
#include "views/look/Spinner.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::views {
namespace {

using app::CleanupSession;
using model::CleanupItem;
using Phase = CleanupSession::Phase;

// Page width in pixels. failureList also measures its entries at this width, less the screen
// padding on both sides.
constexpr int kWidth = 560;
// Height in pixels above which the failure list stops growing and scrolls instead.
constexpr int kFailureListHeight = 140;

// Zero for an empty list. Used both for the heading's total and for each section's total.
std::int64_t totalSize(const std::vector<CleanupItem>& items) {
    std::int64_t total = 0;
    for (const CleanupItem& item : items) {
        total += item.size;
    }
    return total;
}

// The pixmap is drawn at the parent's device pixel ratio, so it stays sharp on dense screens; the
// parent must therefore not be null. The symbol name is also kept as a property on the label.
QLabel* symbolLabel(const QString& symbol, const QColor& colour, int side, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setObjectName(QStringLiteral("symbol"));
    icon->setProperty("symbol", symbol);
    icon->setFixedSize(side, side);
    icon->setPixmap(Icons::pixmap(symbol, colour, side, parent->devicePixelRatioF()));
    return icon;
}

// Clears both autoDefault and default, so the button never becomes the page's default button, even
// when it has focus. Only Done on the finished page is made default.
QPushButton* noDefault(QPushButton* button) {
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// One section of the confirmation: its total, what it means, and one line per category in the
// categories' order (the items themselves are not listed).
Card* summary(const QString& title, const QString& subtitle, const std::vector<CleanupItem>& items,
              const QColor& colour, QWidget* parent) {
    auto* card = new Card(16, parent);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    QLabel* heading = styledLabel(title, 15, QFont::Bold, colour, card);
    heading->setObjectName(QStringLiteral("cleanup.sectionTitle"));
    header->addWidget(heading, 0, Qt::AlignBaseline);
    header->addStretch();
    QLabel* size = styledLabel(byteCount(totalSize(items)), 15, QFont::Bold, colour, card);
    size->setObjectName(QStringLiteral("cleanup.sectionSize"));
    header->addWidget(size, 0, Qt::AlignBaseline);
    column->addLayout(header);

    QLabel* meaning = styledLabel(subtitle, 12, QFont::Normal, Theme::secondaryText(), card);
    meaning->setObjectName(QStringLiteral("cleanup.sectionSubtitle"));
    meaning->setWordWrap(true);
    column->addWidget(meaning);

    // Groups pointers into items by category. items must outlive this function's loops, which it
    // does, since the labels copy their text.
    std::map<model::CategoryID, std::vector<const CleanupItem*>> groups;
    for (const CleanupItem& item : items) {
        groups[item.category].push_back(&item);
    }
    // Lines follow allCategories' order, not the map's key order, and a category with no items
    // gets no line. For example, items in categories A, C, A give two lines: A with 2 items and
    // the sum of their two sizes, then C with 1.
    for (model::CategoryID category : model::allCategories()) {
        const auto found = groups.find(category);
        if (found == groups.end()) {
            continue;
        }
        std::int64_t bytes = 0;
        for (const CleanupItem* item : found->second) {
            bytes += item->size;
        }
        auto* line = new QWidget(card);
        line->setObjectName(QStringLiteral("cleanup.categoryLine"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(symbolLabel(qs(std::string(model::systemImage(category))),
                                   Theme::secondaryText(), 15, line));
        QLabel* name =
            styledLabel(qs(model::title(category)), 12.5, QFont::Normal, Theme::text(), line);
        name->setObjectName(QStringLiteral("cleanup.categoryTitle"));
        row->addWidget(name);
        row->addSpacing(2);
        // countText picks the plural or singular form from the count. The size on the right is
        // only this category's share of the card's total.
        QLabel* count = styledLabel(
            countText(
                "%lld items", "%lld item",
                "Cleanup sheet: the number of selected items of one category; %lld is that number",
                static_cast<std::int64_t>(found->second.size())),
            12, QFont::Normal, Theme::secondaryText(), line);
        count->setObjectName(QStringLiteral("cleanup.categoryCount"));
        row->addWidget(count);
        row->addStretch();
        QLabel* sum = styledLabel(byteCount(bytes), 12.5, QFont::DemiBold, Theme::text(), line);
        sum->setObjectName(QStringLiteral("cleanup.categorySize"));
        row->addWidget(sum);
        column->addWidget(line);
    }
    return card;
}

// "%lld selected items are marked Risky: %@. …" with the first three titles, and a mark that
// the list goes on after them when there are more. That mark ends the list's sentence: the full
// stop after the list goes, as "…." would read as a fourth dot, and the mark's translation says
// whether the language writes a stop after "…" all the same (Japanese "…。").
QString riskyText(const std::vector<CleanupItem>& items) {
    // count covers every Risky item, while names keeps only the first three titles. Both come from
    // one pass in the items' order.
    std::int64_t count = 0;
    std::vector<std::string> names;
    for (const CleanupItem& item : items) {
        if (item.safety() != model::Safety::risky) {
            continue;
        }
        if (count < 3) {
            names.push_back(item.title);
        }
        ++count;
    }
    // No Risky item gives an empty string, and confirmation then shows no banner.
    if (count == 0) {
        return {};
    }
    // The names go in last, so that a title is never read as part of the sentence.
    const std::string marker = "\uE000";
    // The count both picks the singular or plural form and fills %lld. The marker fills %@, so the
    // translated sentence can be searched for it afterwards.
    std::string sentence = model::Text::localizedCount(
        "%lld selected items are marked Risky: %@. They may hold data that exists nowhere else.",
        "%lld selected item is marked Risky: %@. It may hold data that exists nowhere else.",
        "The names are the first three item titles, comma-separated", count, {count, marker});
    // If a translation leaves %@ out, the marker is not found, and the sentence is shown as it is,
    // without names.
    const std::size_t at = sentence.find(marker);
    if (at == std::string::npos) {
        return qs(sentence);
    }
    std::string list = model::listText(names);
    // With more than three Risky items the list ends in the ellipsis, and a stop directly after
    // the marker is removed. For example, five items give "a, b, c…" and drop the stop. Exactly
    // three give "a, b, c" and keep it.
    if (count > 3) {
        list += model::Text::localized(
            "…", "Ends a list of names that goes on (“a, b, c…”). The sentence's full stop after "
                 "the list is left out then: write one here if your language keeps it after “…”");
        const std::size_t after = at + marker.size();
        // Checks the ASCII, full-width and ideographic stops in turn, and removes only the first
        // one found right after the marker.
        for (const std::string_view stop : {".", "．", "。"}) {
            if (sentence.compare(after, stop.size(), stop) == 0) {
                sentence.erase(after, stop.size());
                break;
            }
        }
    }
    // The erase happens only after the marker, so at still points at the marker when it is
    // replaced here.
    sentence.replace(at, marker.size(), list);
    return qs(sentence);
}

// One line of the result panel: what, and how many bytes.
QWidget* resultLine(const QString& name, std::int64_t bytes, const QString& objectName,
                    QWidget* parent) {
    // The size label shares the object name "value" with the free-space value on the finished
    // page.
    auto* line = new QWidget(parent);
    line->setObjectName(objectName);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(styledLabel(name, 13, QFont::Normal, Theme::text(), line), 0, Qt::AlignVCenter);
    row->addStretch();
    QLabel* value = styledLabel(byteCount(bytes), 15, QFont::Bold, Theme::text(), line);
    value->setObjectName(QStringLiteral("value"));
    row->addWidget(value, 0, Qt::AlignVCenter);
    return line;
}

// Every failure with its reason, in a box that scrolls once it is taller than 140.
QWidget* failureList(const std::vector<CleanupSession::Failure>& failures, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Both forms of the text are the same here, but countText still picks one of them by the
    // number of failures.
    QLabel* count = styledLabel(countText("%lld not removed", "%lld not removed",
                                          "Result of a cleanup: how many items were not removed",
                                          static_cast<std::int64_t>(failures.size())),
                                13, QFont::DemiBold, Theme::text(), box);
    count->setObjectName(QStringLiteral("cleanup.failureCount"));
    column->addWidget(count);

    // Created without a parent, because the scroll area takes ownership of it in setWidget below.
    auto* entries = new QWidget;
    entries->setObjectName(QStringLiteral("cleanup.failureEntries"));
    auto* list = new QVBoxLayout(entries);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(6);
    for (const CleanupSession::Failure& failure : failures) {
        auto* entry = new QVBoxLayout;
        entry->setSpacing(1);
        // A title stays on one line (shortened in its middle); the reason wraps.
        auto* title = new ElidedLabel(qs(failure.title), entries);
        title->setFont(Theme::font(12, QFont::Medium));
        entry->addWidget(title);
        QLabel* reason =
            styledLabel(qs(failure.reason), 11.5, QFont::Normal, Theme::secondaryText(), entries);
        reason->setWordWrap(true);
        entry->addWidget(reason);
        list->addLayout(entry);
    }
    list->addStretch();

    auto* scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("cleanup.failureList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // Neither the viewport nor the entries paint a background, so whatever lies behind the scroll
    // area shows through.
    scroll->viewport()->setAutoFillBackground(false);
    entries->setAutoFillBackground(false);
    scroll->setWidget(entries);
    // A thin rounded bar, as the rest of the application's surfaces, without arrows.
    scroll->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 4px; "
                       "min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
            .arg(Theme::faded(Theme::text(), 0.25).name(QColor::HexArgb)));
    // Measures the entries at the width they will get in the page, so that wrapped reasons are
    // counted in the height they need.
    const int width = kWidth - 2 * Theme::kScreenPadding;
    const int needed = entries->heightForWidth(width);
    // For example, entries needing 200 pixels get a fixed 140-pixel box with a bar always shown.
    // Entries needing 90 get exactly 90 and no bar. sizeHint sets a floor in case heightForWidth
    // returns -1.
    if (needed > kFailureListHeight) {
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll->setFixedHeight(kFailureListHeight);
    } else {
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFixedHeight(std::max(needed, entries->sizeHint().height()));
    }
    column->addWidget(scroll);
    return box;
}

} // namespace

CleanupSheet::CleanupSheet(app::AppModel& model, std::shared_ptr<app::CleanupSession> session,
                           QWidget* parent)
    : Sheet(parent), m_model(model), m_session(std::move(session)) {
    setObjectName(QStringLiteral("cleanupSheet"));
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    // With a fixed size constraint, the sheet takes its page's size hint, so it resizes each time
    // showPhase swaps the page.
    frame->setSizeConstraint(QLayout::SetFixedSize);
    // The sheet may be dismissed only while confirming, or once finished while no Trash emptying
    // runs; it can never be dismissed while running. reject checks this same rule.
    setCanDismiss([this] {
        return m_session->phase() == Phase::confirming ||
               (m_session->phase() == Phase::finished && !m_model.isEmptyingTrash());
    });

    // A phase change rebuilds the page from scratch, while the signals below only update the page
    // already shown.
    connect(m_session.get(), &CleanupSession::phaseChanged, this, &CleanupSheet::showPhase);
    // These fire on any page. refreshRunning ignores them unless the running page exists.
    for (auto signal : {&CleanupSession::processedChanged, &CleanupSession::currentChanged,
                        &CleanupSession::stopRequestedChanged}) {
        connect(m_session.get(), signal, this, &CleanupSheet::refreshRunning);
    }
    // Free space and the Trash state can change after the finished page is built, so that page is
    // refreshed in place.
    for (auto signal : {&CleanupSession::trashEmptiedChanged, &CleanupSession::freeBeforeChanged,
                        &CleanupSession::freeAfterChanged}) {
        connect(m_session.get(), signal, this, &CleanupSheet::refreshFinished);
    }
    // The model's emptying state enables or disables Done and Empty Trash, and shows or hides the
    // spinner.
    connect(&m_model, &app::AppModel::isEmptyingTrashChanged, this, &CleanupSheet::refreshFinished);
    connect(&m_model, &app::AppModel::cleanupChanged, this, &CleanupSheet::onCleanupChanged);
    // Builds the page for whatever phase the session is already in when the sheet is created.
    showPhase();
}

void CleanupSheet::showPhase() {
    // The old page is hidden at once but deleted later. This keeps it alive until control returns
    // to the event loop, which matters when the phase changes inside one of its own button
    // handlers.
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    // Every pointer into the old page is cleared before the new page is built. Until their page
    // exists, the refresh methods see null and return. The confirming page sets none of these
    // pointers.
    m_progress = nullptr;
    m_progressText = nullptr;
    m_stop = nullptr;
    m_freeDivider = nullptr;
    m_freeLine = nullptr;
    m_freeValue = nullptr;
    m_trashNote = nullptr;
    m_emptyTrash = nullptr;
    m_emptying = nullptr;
    m_done = nullptr;
    switch (m_session->phase()) {
    case Phase::confirming:
        m_page = confirmation();
        break;
    case Phase::running:
        m_page = running();
        refreshRunning();
        break;
    case Phase::finished:
        m_page = finished();
        refreshFinished();
        break;
    }
    // layout() is the frame made in the constructor, which holds one page at a time.
    layout()->addWidget(m_page);
    m_page->show();
}

QWidget* CleanupSheet::confirmation() {
    QWidget* content = sheet::page(this, kWidth);
    content->setObjectName(QStringLiteral("cleanup.confirmation"));
    sheet::Column column(content);

    // The heading's size covers all selected items, both those going to the Trash and those
    // removed for good.
    QLabel* heading = sheet::title(text("Clean %@?",
                                        "Heading of the cleanup sheet, a question; %@ is the total "
                                        "size of the selected items, like “1.2 GB”",
                                        {byteCount(totalSize(m_session->items())).toStdString()}),
                                   22, content);
    heading->setObjectName(QStringLiteral("cleanup.title"));
    column.add(heading);

    if (const QString risky = riskyText(m_session->items()); !risky.isEmpty()) {
        auto* banner = new NoteBanner(risky, NoteBanner::Tone::warning, content);
        banner->setObjectName(QStringLiteral("cleanup.risky"));
        column.add(banner);
    }

    // Items are split into two lists, and each one gets its own card only when it is not empty.
    const std::vector<CleanupItem> trash = m_session->trashItems();
    const std::vector<CleanupItem> permanent = m_session->permanentItems();
    if (!trash.empty()) {
        Card* section =
            summary(text("Move to the Trash",
                         "Cleanup sheet: heading of the list of items that go to the Trash"),
                    text("You can put them back from the Trash until you empty it.",
                         "Cleanup sheet: line under the heading “Move to the Trash”"),
                    trash, Theme::accentDeep(), content);
        section->setObjectName(QStringLiteral("cleanup.trashSection"));
        column.addCard(section);
    }
    if (!permanent.empty()) {
        // Above zero, the subtitle also names the number of stopped containers that Docker
        // removes. At zero or below, it uses the short sentence.
        const std::int64_t extra = m_session->extraContainers();
        const QString subtitle =
            extra > 0
                ? qs(model::Text::localizedCount(
                      "Docker and Xcode remove these themselves. This can't be undone. "
                      "Docker also removes %lld stopped containers of the selected images.",
                      "Docker and Xcode remove these themselves. This can't be undone. "
                      "Docker also removes %lld stopped container of the selected images.",
                      "Cleanup sheet: line under the heading “Remove for good” when Docker also "
                      "removes stopped containers; %lld is the number of those containers",
                      extra, {extra}))
                : text("Docker and Xcode remove these themselves. This can't be undone.",
                       "Cleanup sheet: line under the heading “Remove for good”");
        Card* section =
            summary(text("Remove for good", "Cleanup sheet: heading of the list of items that "
                                            "Docker or Xcode remove for good, without the Trash"),
                    subtitle, permanent, Theme::danger(), content);
        section->setObjectName(QStringLiteral("cleanup.permanentSection"));
        column.addCard(section);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addStretch();
    QPushButton* cancel = noDefault(new SecondaryButton(text("Cancel", "Button"), content));
    cancel->setObjectName(QStringLiteral("cleanup.cancel"));
    connect(cancel, &QPushButton::clicked, this, &CleanupSheet::closeThroughModel);
    buttons->addWidget(cancel);
    // Any item removed for good makes the main button destructive, so a click asks once more
    // through confirmPermanent. With only Trash items, the click starts the cleanup directly.
    const bool destructive = !permanent.empty();
    QPushButton* primary = noDefault(new PrimaryButton(
        destructive
            ? text("Clean…",
                   "Cleanup sheet: button that asks once more before items are removed for good")
            : text("Move to Trash",
                   "Cleanup sheet: button that moves the selected items to the Trash"),
        content, destructive));
    primary->setObjectName(QStringLiteral("cleanup.primary"));
    connect(primary, &QPushButton::clicked, this, [this, destructive] {
        if (destructive) {
            confirmPermanent();
        } else {
            m_model.startCleanup();
        }
    });
    buttons->addWidget(primary);
    column.addButtons(buttons);
    return content;
}

QWidget* CleanupSheet::running() {
    QWidget* content = sheet::page(this, kWidth);
    content->setObjectName(QStringLiteral("cleanup.running"));
    sheet::Column column(content);
    column.add(sheet::title(
        text("Cleaning…", "Heading of the cleanup sheet while the items are being removed"), 22,
        content));

    m_progress = sheet::progressBar(content);
    m_progress->setObjectName(QStringLiteral("cleanup.progress"));
    column.add(m_progress);

    // An elided label keeps a long item name on one line, so the page's fixed size does not jump
    // as names change.
    m_progressText = new ElidedLabel({}, content);
    m_progressText->setObjectName(QStringLiteral("cleanup.progressText"));
    m_progressText->setFont(Theme::font(12.5));
    m_progressText->setColour(Theme::secondaryText());
    column.add(m_progressText);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_stop = noDefault(new SecondaryButton(
        text("Stop", "Button that stops a cleanup or a move while it runs"), content));
    m_stop->setObjectName(QStringLiteral("cleanup.stop"));
    // Stop goes straight to the model. The button's label and enabled state follow stopRequested
    // through refreshRunning.
    connect(m_stop, &QPushButton::clicked, &m_model, &app::AppModel::stopCleanup);
    buttons->addWidget(m_stop);
    column.addButtons(buttons);
    return content;
}

void CleanupSheet::refreshRunning() {
    // m_progress exists only while the running page is shown.
    if (!m_progress) {
        return;
    }
    const auto count = static_cast<std::int64_t>(m_session->items().size());
    // The maximum is at least 1, so an empty session never gets a 0 to 0 range, which QProgressBar
    // draws as a busy indicator. For example, 0 items give a range of 0 to 1 and a value of 0.
    // With 10 items, a processed count of 12 is clamped to 10.
    m_progress->setRange(0, static_cast<int>(std::max<std::int64_t>(count, 1)));
    sheet::setBarValue(
        m_progress, static_cast<int>(std::clamp<std::int64_t>(m_session->processed(), 0,
                                                              std::max<std::int64_t>(count, 1))));
    // The plural form follows the total count, not the processed count, as the translator note
    // asks.
    m_progressText->setText(qs(model::Text::localizedCount(
        "%lld of %lld · %@", "%lld of %lld · %@",
        "Cleanup progress: items done, all items, then the item being removed; the forms "
        "follow the number of all items",
        count, {m_session->processed(), count, m_session->current()})));
    // After a stop request the button reads "Stopping…" and is disabled, so a stop cannot be asked
    // for twice.
    m_stop->setText(
        m_session->stopRequested()
            ? text("Stopping…",
                   "Cleanup sheet: the Stop button after a click, until the cleanup has stopped")
            : text("Stop", "Button that stops a cleanup or a move while it runs"));
    m_stop->setEnabled(!m_session->stopRequested());
}

QWidget* CleanupSheet::finished() {
    QWidget* content = sheet::page(this, kWidth);
    content->setObjectName(QStringLiteral("cleanup.finished"));
    sheet::Column column(content);
    // Failures choose the warning icon and add the failure list. The heading depends only on
    // whether the run was stopped.
    const bool failed = !m_session->failures().empty();

    auto* header = new QWidget(content);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    QLabel* icon = symbolLabel(failed ? QStringLiteral("exclamationmark.circle.fill")
                                      : QStringLiteral("checkmark.circle.fill"),
                               failed ? Theme::warning() : Theme::success(), 30, header);
    icon->setObjectName(QStringLiteral("cleanup.resultIcon"));
    headerRow->addWidget(icon, 0, Qt::AlignVCenter);
    QLabel* heading = sheet::title(
        m_session->stopped()
            ? text("Cleaning stopped", "Heading of the cleanup sheet after the cleanup was stopped")
            : text("Cleaning finished", "Heading of the cleanup sheet after the cleanup finished"),
        22, header);
    heading->setObjectName(QStringLiteral("cleanup.resultTitle"));
    headerRow->addWidget(heading, 1, Qt::AlignVCenter);
    column.add(header);

    auto* panel = new Card(16, content);
    panel->setObjectName(QStringLiteral("cleanup.result"));
    panel->contentLayout()->setSpacing(10);
    if (m_session->movedToTrash() > 0) {
        panel->contentLayout()->addWidget(
            resultLine(text("Moved to the Trash",
                            "Cleanup result: label of the size that was moved to the Trash"),
                       m_session->movedToTrash(), QStringLiteral("cleanup.moved"), panel));
    }
    if (m_session->removedByTools() > 0) {
        panel->contentLayout()->addWidget(resultLine(
            text("Removed by Docker and Xcode",
                 "Cleanup result: label of the size that Docker and Xcode removed for good"),
            m_session->removedByTools(), QStringLiteral("cleanup.removedByTools"), panel));
    }
    // Remembered so that refreshFinished shows the divider only when some result line sits above
    // the free-space line.
    m_hasResultLines = m_session->movedToTrash() > 0 || m_session->removedByTools() > 0;
    // The divider and free-space line are always built but start empty. refreshFinished shows them
    // once both free-space sizes are known.
    m_freeDivider = divider(panel);
    panel->contentLayout()->addWidget(m_freeDivider);
    m_freeLine = new QWidget(panel);
    m_freeLine->setObjectName(QStringLiteral("cleanup.freeSpace"));
    auto* freeRow = new QHBoxLayout(m_freeLine);
    freeRow->setContentsMargins(0, 0, 0, 0);
    freeRow->addWidget(styledLabel(
        text("Free space",
             "Cleanup result: label of the disk's free space before and after the cleanup"),
        13, QFont::Normal, Theme::text(), m_freeLine));
    freeRow->addStretch();
    m_freeValue = styledLabel({}, 13, QFont::DemiBold, Theme::text(), m_freeLine);
    m_freeValue->setObjectName(QStringLiteral("value"));
    freeRow->addWidget(m_freeValue);
    panel->contentLayout()->addWidget(m_freeLine);
    column.addCard(panel);

    // The note is built when something went to the Trash or the Trash was emptied. Its text and
    // visibility are set in refreshFinished.
    if (m_session->movedToTrash() > 0 || m_session->trashEmptied()) {
        m_trashNote = new NoteBanner({}, NoteBanner::Tone::info, content);
        m_trashNote->setObjectName(QStringLiteral("cleanup.trashNote"));
        column.add(m_trashNote);
    }
    if (failed) {
        column.add(failureList(m_session->failures(), content));
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Empty Trash and its spinner exist only when something went to the Trash. Otherwise
    // m_emptyTrash stays null, and refreshFinished skips them.
    if (m_session->movedToTrash() > 0) {
        m_emptyTrash = noDefault(new SecondaryButton(
            text("Empty Trash…", "Cleanup result: button that asks whether to empty the Trash"),
            content));
        m_emptyTrash->setObjectName(QStringLiteral("cleanup.emptyTrash"));
        connect(m_emptyTrash, &QPushButton::clicked, this, &CleanupSheet::confirmEmptyTrash);
        buttons->addWidget(m_emptyTrash);
        m_emptying = new Spinner(Spinner::Size::small, content);
        m_emptying->setObjectName(QStringLiteral("cleanup.emptying"));
        buttons->addWidget(m_emptying);
    }
    buttons->addStretch();
    m_done = new PrimaryButton(
        text("Done", "Button that closes the cleanup or move sheet once it has finished"), content);
    m_done->setObjectName(QStringLiteral("cleanup.done"));
    // Done is the one default button among these pages, so it is the button the dialog presses by
    // default.
    m_done->setAutoDefault(false);
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, this, &CleanupSheet::closeThroughModel);
    buttons->addWidget(m_done);
    column.addButtons(buttons);
    return content;
}

void CleanupSheet::refreshFinished() {
    // m_done exists only while the finished page is shown.
    if (!m_done) {
        return;
    }
    const bool emptying = m_model.isEmptyingTrash();
    // trashNote holds while moved files are still in the Trash, that is, when something was moved
    // and the Trash has not yet been emptied.
    const bool trashNote = m_session->movedToTrash() > 0 && !m_session->trashEmptied();
    const auto& before = m_session->freeBefore();
    const auto& after = m_session->freeAfter();
    // The divider parts the free space from the lines above it, when there are some.
    m_freeDivider->setVisible(before && after && m_hasResultLines);
    // The free-space line needs both sizes, since it shows them as "before → after".
    m_freeLine->setVisible(before && after);
    if (before && after) {
        m_freeValue->setText(
            text("%@ → %@",
                 "Cleanup result: the free space before → after the cleanup; each %@ is a size, "
                 "like “12.4 GB”",
                 {byteCount(*before).toStdString(), byteCount(*after).toStdString()}));
    }
    if (m_trashNote) {
        m_trashNote->setText(
            m_session->trashEmptied()
                ? text("The Trash is empty.", "Cleanup result: note after the Trash was emptied")
                : text("Files in the Trash still take space. Empty the Trash to get it back, or "
                       "check them in the file manager first.",
                       "Cleanup result: note when the removed files are in the Trash"));
        // The note shows the Trash warning while the files are there, and "The Trash is empty."
        // once the Trash has been emptied.
        m_trashNote->setVisible(trashNote || m_session->trashEmptied());
    }
    if (m_emptyTrash) {
        // Once the Trash has been emptied, the button is hidden. While emptying runs, it stays
        // visible but disabled, with the spinner beside it.
        m_emptyTrash->setVisible(trashNote);
        m_emptyTrash->setEnabled(!emptying);
        m_emptying->setVisible(trashNote && emptying);
    }
    // Done is disabled while the Trash empties, matching canDismiss, which refuses to dismiss
    // then.
    m_done->setEnabled(!emptying);
}

void CleanupSheet::confirmPermanent() {
    // While an alert is set, a second click does not stack another box.
    if (m_alert) {
        return;
    }
    const auto count = static_cast<std::int64_t>(m_session->permanentItems().size());
    QPushButton* remove = nullptr;
    QMessageBox* box = sheet::confirmation(
        this, QStringLiteral("cleanup.confirmPermanent"),
        countText("Remove %lld items for good?", "Remove %lld item for good?",
                  "Question before items are removed for good, without the Trash; %lld is the "
                  "number of those items",
                  count),
        text("Docker and Xcode remove these items without the Trash. This can't be undone.",
             "Line under the question “Remove %lld items for good?”"),
        text("Remove for Good and Clean", "Destructive button of the question “Remove %lld items "
                                          "for good?”: removes them and starts the cleanup"),
        &remove);
    // Only the box's remove button is connected to startCleanup. The box's other answers start
    // nothing from here.
    connect(remove, &QPushButton::clicked, &m_model, &app::AppModel::startCleanup);
    // Kept so that both confirmPermanent and confirmEmptyTrash refuse to open a second box while
    // this one is set.
    m_alert = box;
    SheetLayer::present(box);
}

void CleanupSheet::confirmEmptyTrash() {
    // Also refuses while the model is already emptying the Trash.
    if (m_alert || m_model.isEmptyingTrash()) {
        return;
    }
    QPushButton* empty = nullptr;
    QMessageBox* box =
        sheet::emptyTrashConfirmation(this, QStringLiteral("cleanup.confirmEmptyTrash"), &empty);
    connect(empty, &QPushButton::clicked, &m_model, &app::AppModel::emptyTrash);
    m_alert = box;
    SheetLayer::present(box);
}

void CleanupSheet::closeThroughModel() {
    // While the model still holds this session, closing is asked of the model rather than done
    // here.
    if (m_model.cleanup() == m_session) {
        m_model.closeCleanup();
    } else if (isVisible()) {
        // The model has already let go of this run.
        dismiss();
    }
}

void CleanupSheet::reject() {
    // Rejecting, for example with Escape, follows the same rule as canDismiss, so the sheet stays
    // open while running or while the Trash empties.
    if (!canDismiss()) {
        return;
    }
    closeThroughModel();
}

void CleanupSheet::onCleanupChanged() {
    // Shown only while the model holds this run, whoever closed it.
    if (m_model.cleanup() != m_session && isVisible()) {
        dismiss();
    }
}

} // namespace tarvik::views
