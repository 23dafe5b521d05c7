/*
 * Builds the dashboard as a scroll area whose page centres one column, capped at kMaximumWidth,
 * between two stretches. The build methods store the widgets that the refresh methods later
 * change, so every build must run before the first refresh. Scan-state and results signals refresh
 * the header and the group cards; the stats signal refreshes the tiles, the history and the group
 * cards; cleanup and Full Disk Access changes touch only the header; disk changes touch only the
 * disk tile.
 */
#include "views/shell/OverviewView.h"

#include "app/AppModel.h"
#include "model/SystemAccess.h"
#include "views/look/BrandMark.h"
#include "views/look/Buttons.h"
#include "views/look/Card.h"
#include "views/look/KeyboardScroll.h"
#include "views/look/NoteBanner.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"
#include "views/shell/DashboardTile.h"
#include "views/shell/GroupCard.h"
#include "views/shell/HistoryPanel.h"
#include "views/shell/ScanProgressPanel.h"
#include "views/storage/StoragePanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace tarvik::views {
namespace {

// Sections stand 18 apart and the column is padded 28, measured at the cards' painted edges;
// every section therefore carries the room a card keeps for its shadow.
constexpr int kSectionGap = 18;
// The gap between two cards side by side, measured at their painted edges; the rows subtract the
// cards' shadow room from it.
constexpr int kRowGap = 16;

// A row of the column that isn't a card: its edges line up with the cards' painted edges, its
// buttons' painted edges too (a button keeps room for its own shadow).
QHBoxLayout* roomyRow(QWidget* widget) {
    auto* row = new QHBoxLayout(widget);
    const QMargins room = Card::room();
    // The card's room is taken on every side so the row's content lines up with the cards' painted
    // edges. On the right the button's own room comes off again, so a button at the row's end
    // paints its edge where the cards paint theirs, not one shadow further in.
    row->setContentsMargins(room.left(), room.top(), room.right() - PrimaryButton::room().right(),
                            room.bottom());
    return row;
}

} // namespace

OverviewView::OverviewView(app::AppModel& model, QWidget* parent)
    : QScrollArea(parent), m_model(model) {
    setObjectName(QStringLiteral("dashboard"));
    setWindowTitle(text("Dashboard", "Title of the dashboard screen"));
    setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width and the horizontal bar stays off, so a narrow window
    // narrows the column instead of scrolling it sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setBackgroundRole(QPalette::Window);
    // refreshHeader() still parks the focus here while a header button changes.
    scrollToKeyboardFocus(*this);

    auto* page = new QWidget(this);
    page->setBackgroundRole(QPalette::Window);
    auto* centred = new QHBoxLayout(page);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->setSpacing(0);
    auto* column = new QWidget(page);
    column->setObjectName(QStringLiteral("dashboard.column"));
    column->setMaximumWidth(kMaximumWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Once the column reaches its maximum width, the extra width goes to the two stretches, one on
    // each side, which keeps the column centred.
    centred->addStretch(0);
    centred->addWidget(column, 1);
    centred->addStretch(0);

    const QMargins room = Card::room();
    auto* sections = new QVBoxLayout(column);
    // Each margin is the screen padding less the card's room on that side, so the padding is
    // measured from painted edges. With padding 28 and, say, a top room of 8, the top margin is
    // 20.
    sections->setContentsMargins(
        Theme::kScreenPadding - room.left(), Theme::kScreenPadding - room.top(),
        Theme::kScreenPadding - room.right(), Theme::kScreenPadding - room.bottom());
    // A card's bottom room and the next card's top room already lie between two sections, so both
    // come off the 18. With rooms of 6 and 10 the spacing is 2, and the painted gap stays 18.
    sections->setSpacing(kSectionGap - room.top() - room.bottom());
    sections->addWidget(buildHeader(column));
    sections->addWidget(buildFullDiskAccessNote(column));
    sections->addWidget(buildTiles(column));
    sections->addWidget(new StoragePanel(model, column));
    // Kept so that refreshHeader can show it only while a scan runs.
    m_progress = new ScanProgressPanel(model, column);
    sections->addWidget(m_progress);
    sections->addWidget(buildGroups(column));
    m_history = new HistoryPanel(column);
    sections->addWidget(m_history);
    sections->addStretch(1);
    setWidget(page);

    // The scan state, the scanned flag and the results all feed both the scan button and the group
    // cards' figures, so each of these three signals refreshes both.
    connect(&model, &app::AppModel::isScanningChanged, this, [this] {
        refreshHeader();
        refreshGroups();
    });
    connect(&model, &app::AppModel::hasScannedChanged, this, [this] {
        refreshHeader();
        refreshGroups();
    });
    connect(&model, &app::AppModel::resultsChanged, this, [this] {
        refreshHeader();
        refreshGroups();
    });
    // refreshHeader reads cleanup() for the scan button's state and fullDiskAccess() for the note,
    // so these two signals need only the header refresh.
    connect(&model, &app::AppModel::cleanupChanged, this, &OverviewView::refreshHeader);
    connect(&model, &app::AppModel::fullDiskAccessChanged, this, &OverviewView::refreshHeader);
    connect(&model, &app::AppModel::diskChanged, this, &OverviewView::refreshDisk);
    // Statistics come from the stats model rather than the app model. The group cards read the
    // stored last scan, so they are refreshed as well.
    connect(&model.stats(), &app::StatsModel::statsChanged, this, [this] {
        refreshStats();
        refreshGroups();
    });
    // refreshGroups is left out here; it runs only on the signals above.
    refreshHeader();
    refreshStats();
    refreshDisk();
}

QWidget* OverviewView::buildHeader(QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("dashboard.header"));
    auto* row = roomyRow(header);
    // The brand mark keeps about as much room for its shadow as a card does.
    row->setContentsMargins(0, row->contentsMargins().top(), row->contentsMargins().right(),
                            row->contentsMargins().bottom());
    row->setSpacing(16);
    row->addWidget(new BrandMark(56, header));

    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    auto* name = plainLabel(QStringLiteral("Tarvik"), header);
    name->setFont(Theme::font(26, QFont::Bold));
    titles->addWidget(name);
    auto* line = plainLabel(text("Caches, leftovers, big files and developer junk. Nothing is "
                                 "removed until you confirm.",
                                 "Dashboard, the line under the product name"),
                            header);
    line->setFont(Theme::font(13));
    line->setWordWrap(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::WindowText, Theme::secondaryText());
    line->setPalette(colours);
    titles->addWidget(line);
    row->addLayout(titles, 1);

    // Built without text; refreshHeader sets it to "Scan" or "Scan Again".
    m_scan = new PrimaryButton({}, header);
    m_scan->setObjectName(QStringLiteral("dashboard.scan"));
    m_scan->setSymbol(QStringLiteral("magnifyingglass"));
    // Not a default button: Return and Enter reach it through the two shortcuts below, which
    // refreshHeader switches off together with it.
    m_scan->setAutoDefault(false);
    connect(m_scan, &QPushButton::clicked, &m_model, &app::AppModel::startScan);
    row->addWidget(m_scan);

    m_stop =
        new SecondaryButton(text("Stop", "Dashboard, button that stops the full scan"), header);
    m_stop->setObjectName(QStringLiteral("dashboard.stop"));
    connect(m_stop, &QPushButton::clicked, &m_model, &app::AppModel::stopScan);
    row->addWidget(m_stop);

    // Only while this screen shows: a hidden widget's shortcuts don't fire.
    const auto pressScan = [this] {
        // The guard checks the button's own state, so a shortcut never clicks a scan button that
        // is hidden or disabled.
        if (m_scan->isVisible() && m_scan->isEnabled()) {
            m_scan->click();
        }
    };
    m_return = new QShortcut(QKeySequence(Qt::Key_Return), this);
    m_return->setObjectName(QStringLiteral("dashboard.return"));
    connect(m_return, &QShortcut::activated, this, pressScan);
    // Enter on the keypad is a different key from Return, so it needs its own shortcut.
    m_enter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    connect(m_enter, &QShortcut::activated, this, pressScan);
    return header;
}

QWidget* OverviewView::buildFullDiskAccessNote(QWidget* parent) {
    m_fullDiskAccess = new QWidget(parent);
    m_fullDiskAccess->setObjectName(QStringLiteral("dashboard.fullDiskAccess"));
    auto* row = roomyRow(m_fullDiskAccess);
    row->setSpacing(12);
    row->addWidget(
        new NoteBanner(text("Optional: Full Disk Access lets Tarvik include Safari's cache, the "
                            "Trash size and a few protected caches. Everything else works "
                            "without it.",
                            "Dashboard, note while Full Disk Access is missing"),
                       NoteBanner::Tone::info, m_fullDiskAccess),
        1);
    auto* open = new SecondaryButton(
        text("Open Settings", "Dashboard, opens the system's Full Disk Access settings"),
        m_fullDiskAccess);
    open->setObjectName(QStringLiteral("dashboard.openSettings"));
    connect(open, &QPushButton::clicked, this,
            [] { model::SystemAccess::openFullDiskAccessSettings(); });
    row->addWidget(open);
    return m_fullDiskAccess;
}

QWidget* OverviewView::buildTiles(QWidget* parent) {
    auto* tiles = new QWidget(parent);
    tiles->setObjectName(QStringLiteral("dashboard.tiles"));
    auto* row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    // The spacing is kRowGap less both cards' shadow room, so the painted edges stand kRowGap
    // apart.
    row->setSpacing(kRowGap - Card::room().left() - Card::room().right());
    m_cleaned = new DashboardTile(text("Cleaned with Tarvik", "Dashboard, title of a tile"),
                                  QStringLiteral("sparkles"), tiles);
    m_cleaned->setObjectName(QStringLiteral("dashboard.tile.cleaned"));
    m_lastScan = new DashboardTile(text("Last scan", "Dashboard, title of a tile"),
                                   QStringLiteral("clock.arrow.circlepath"), tiles);
    m_lastScan->setObjectName(QStringLiteral("dashboard.tile.lastScan"));
    // The disk tile's title comes from the environment's disk label; its figures come later from
    // refreshDisk.
    m_disk = new DashboardTile(DashboardLines::diskTitle(m_model.environment().diskLabel),
                               QStringLiteral("internaldrive"), tiles);
    m_disk->setObjectName(QStringLiteral("dashboard.tile.disk"));
    for (DashboardTile* tile : {m_cleaned, m_lastScan, m_disk}) {
        row->addWidget(tile, 1);
    }
    return tiles;
}

QWidget* OverviewView::buildGroups(QWidget* parent) {
    auto* groups = new QWidget(parent);
    groups->setObjectName(QStringLiteral("dashboard.groups"));
    auto* row = new QHBoxLayout(groups);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kRowGap - Card::room().left() - Card::room().right());
    m_developer = new GroupCard(m_model, model::CleanerGroup::developer, groups);
    m_everyday = new GroupCard(m_model, model::CleanerGroup::everyday, groups);
    // Top-aligned, so a card with fewer lines keeps its own height instead of stretching to match
    // its neighbour.
    row->addWidget(m_developer, 1, Qt::AlignTop);
    row->addWidget(m_everyday, 1, Qt::AlignTop);
    return groups;
}

void OverviewView::refreshHeader() {
    const bool scanning = m_model.isScanning();
    // A header button that is hidden or disabled while it has the focus would pass the focus on
    // down the column; the view holds it meanwhile and gives it to the button shown after.
    if (m_scan->hasFocus() || m_stop->hasFocus()) {
        setFocus(Qt::OtherFocusReason);
        m_holdsHeaderFocus = true;
    }
    m_scan->setText(m_model.hasScanned()
                        ? text("Scan Again", "Dashboard, button that starts another full scan")
                        : text("Scan", "Dashboard, button that starts a full scan"));
    // Disabled while a cleanup runs or while isBusyScanning holds, even when the button stays
    // visible.
    m_scan->setEnabled(!m_model.cleanup() && !m_model.isBusyScanning());
    m_scan->setVisible(!scanning);
    m_stop->setVisible(scanning);
    // Stop is cast to QPushButton so that both branches of the conditional share a type.
    QPushButton* shown = scanning ? static_cast<QPushButton*>(m_stop) : m_scan;
    // Trace: Scan has the focus and a scan starts, so the view takes the focus and sets the flag.
    // Scan then hides and Stop shows enabled; the view still has the focus and passes it to Stop,
    // which clears the flag. If the shown button is disabled, the flag waits for a later refresh.
    // If the user has moved the focus meanwhile, the flag clears without taking the focus back.
    if (m_holdsHeaderFocus && shown->isEnabled()) {
        if (hasFocus()) {
            shown->setFocus(Qt::OtherFocusReason);
        }
        m_holdsHeaderFocus = false;
    }
    // Return and Enter start a scan exactly when the shown scan button would accept a click.
    const bool returnScans = !scanning && m_scan->isEnabled();
    m_return->setEnabled(returnScans);
    m_enter->setEnabled(returnScans);
    m_fullDiskAccess->setVisible(!m_model.fullDiskAccess());
    m_progress->setVisible(scanning);
}

void OverviewView::refreshStats() {
    // One copy of the statistics for the tiles and the history, so they always agree.
    const services::StatsStore::Stats stats = m_model.stats().stats();
    m_cleaned->setContent(DashboardLines::cleaned(stats));
    m_lastScan->setContent(DashboardLines::lastScan(m_model, stats));
    m_history->setHistory(stats.history);
    // With no records the whole card hides, rather than showing a title over nothing.
    m_history->setVisible(!stats.history.empty());
}

void OverviewView::refreshDisk() {
    m_disk->setContent(DashboardLines::disk(m_model.disk()));
}

void OverviewView::refreshGroups() {
    // Each card rereads the results, the scan flags and the stored last scan by itself.
    m_developer->refresh();
    m_everyday->refresh();
}

} // namespace tarvik::views
