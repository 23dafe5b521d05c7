/*
 * Builds the Large Folders screen, a scrolling column of a header, analysis progress, a start
 * panel, an intro line, a view-only note, permission notes and the folder list. refresh() sets
 * which parts are visible from whether a storage report exists and whether an analysis is running.
 * rebuildList() replaces the list card whenever the report changes. Rows and their reveal commands
 * only read the model, and reveal() is the one command they send back to it.
 */
#include "views/storage/LargeFoldersView.h"

#include "app/AppModel.h"
#include "views/look/Card.h"
#include "views/look/NoteBanner.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"
#include "views/storage/StorageParts.h"
#include "views/storage/StorageTexts.h"
#include "views/storage/UsageRow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvik::views {
namespace {

// This is the total size put into the intro line as the amount the small files add up to. In this
// file it is used only for that text.
constexpr std::int64_t kSmallFilesTotal = 100'000'000;

// Wraps content in a holder inset left and right by Card::room(), and makes the holder its parent
// so the content is owned and deleted with it.
QWidget* aligned(QWidget* content, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(Card::room().left(), 0, Card::room().right(), 0);
    content->setParent(holder);
    layout->addWidget(content, 1);
    return holder;
}

} // namespace

LargeFoldersView::LargeFoldersView(app::AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_column(scrollingColumn(this, Theme::kColumnWidth)),
      m_header(new ScreenHeader(QStringLiteral("folder.fill"),
                                text("Large Folders", "Title of the large folders screen"), this)),
      m_progress(new AnalysisProgressPanel(model, this)),
      m_start(new StartPanel(
          text("See the folders that are big because of thousands of small files.",
               "Large folders screen: line beside the Analyze button before the first analysis"),
          this)),
      m_notes(new NotesRow(this)) {
    setObjectName(QStringLiteral("largeFolders"));
    setWindowTitle(text("Large Folders", "Title of the large folders screen"));
    // The two sizes fill the intro's %@ placeholders in order: first the small-file limit, then
    // the total.
    const std::string small = byteCount(kLargeFileBytes).toStdString();
    const std::string large = byteCount(kSmallFilesTotal).toStdString();
    auto* intro = plainLabel(text("Folders where thousands of files under %@ add up to %@ or more. "
                                  "A listed folder can hold another listed folder.",
                                  "Large folders screen: line under the heading; the first %@ is a "
                                  "size like “10 MB”, the second a size like “1 GB”",
                                  {small, large}),
                             this);
    intro->setObjectName(QStringLiteral("largeFolders.intro"));
    intro->setFont(Theme::font(12.5));
    intro->setWordWrap(true);
    setTextColour(intro, Theme::secondaryText());
    m_intro = aligned(intro, this);
    m_viewOnly = aligned(new NoteBanner(text("View only: nothing here is selected or removed. "
                                             "Clean caches and build folders in their own "
                                             "sections.",
                                             "Note on the Large Folders screen"),
                                        NoteBanner::Tone::info, this),
                         this);
    m_viewOnly->setObjectName(QStringLiteral("largeFolders.viewOnly"));

    m_column->addWidget(m_header);
    m_column->addWidget(m_progress);
    m_column->addWidget(m_start);
    m_column->addWidget(m_intro);
    m_column->addWidget(m_viewOnly);
    m_column->addWidget(m_notes);

    connect(m_header, &ScreenHeader::analyzeRequested, &m_model, &app::AppModel::analyzeStorage);
    connect(m_start, &StartPanel::analyzeRequested, &m_model, &app::AppModel::analyzeStorage);
    // An analysis starting or stopping only changes which parts are visible. A new report also
    // needs the list rebuilt, as handled just below.
    connect(&m_model, &app::AppModel::isAnalyzingStorageChanged, this, &LargeFoldersView::refresh);
    connect(&m_model, &app::AppModel::fullDiskAccessChanged, this, &LargeFoldersView::refreshNotes);
    connect(&m_model, &app::AppModel::storageChanged, this, [this] {
        refresh();
        rebuildList();
    });
    // The initial calls build the screen for whatever state the model already holds.
    refresh();
    rebuildList();
}

void LargeFoldersView::refresh() {
    const auto& report = m_model.storage();
    const bool analyzing = m_model.isAnalyzingStorage();
    m_header->refresh(m_model);
    m_progress->setVisible(analyzing);
    // The start panel shows only before any report exists and while no analysis is running. The
    // intro and the note appear only once a report exists.
    m_start->setVisible(!report && !analyzing);
    m_intro->setVisible(report.has_value());
    m_viewOnly->setVisible(report.has_value());
    refreshNotes();
}

void LargeFoldersView::refreshNotes() {
    const auto& report = m_model.storage();
    // Notes appear only when the report was measured without full disk access and access is still
    // missing. Granting access hides them at once through fullDiskAccessChanged, without a new
    // analysis.
    const bool shown = report && !report->measuredWithFullDiskAccess && !m_model.fullDiskAccess();
    if (shown) {
        m_notes->setNotes(report->notes, true);
    }
    m_notes->setVisible(shown);
}

void LargeFoldersView::rebuildList() {
    if (m_list) {
        // deleteLater only deletes the old list later, so hiding it first keeps it from showing
        // next to the new list until then.
        m_list->hide();
        m_list->deleteLater();
        m_list = nullptr;
    }
    const auto& report = m_model.storage();
    // With no report the screen shows no list at all, only the start panel or the progress.
    if (!report) {
        return;
    }
    if (report->largeFolders.empty()) {
        auto* panel = new Card(24, this);
        panel->setObjectName(QStringLiteral("largeFolders.empty"));
        auto* label =
            plainLabel(text("No folder full of small files was found.",
                            "Large folders screen: line when the analysis found no such folder"),
                       panel);
        label->setFont(Theme::font(14));
        setTextColour(label, Theme::secondaryText());
        panel->contentLayout()->addWidget(label);
        m_list = panel;
        // The new list is added at the end of the column, below the notes, because it is always
        // the last widget added.
        m_column->addWidget(m_list);
        m_list->show();
        return;
    }
    Card* card = rowsCard(this);
    card->setObjectName(QStringLiteral("largeFolders.list"));
    // The largest folder's bytes become a shared scale passed to every row. For example, folders
    // of 3,000,000,000 and 1,500,000,000 bytes give a scale of 3,000,000,000. Starting at 1 keeps
    // the scale above zero if every folder reports 0 bytes.
    std::int64_t scale = 1;
    for (const auto& folder : report->largeFolders) {
        scale = std::max(scale, folder.bytes);
    }
    const std::string limit = byteCount(kLargeFileBytes).toStdString();
    for (const services::StorageReport::LargeFolder& folder : report->largeFolders) {
        auto* line = new QWidget(card);
        line->setObjectName(QStringLiteral("largeFolders.row"));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // localizedCount chooses the singular or plural pattern by fileCount. The arguments fill,
        // in order, the file count, the bytes in small files and the small-file limit.
        const QString counts = qs(model::Text::localizedCount(
            "%lld files, %@ in files under %@", "%lld file, %@ in files under %@",
            "Large Folders row: files inside and how much the small ones take", folder.fileCount,
            {folder.fileCount, byteCount(folder.smallBytes).toStdString(), limit}));
        // A folder with a kind takes that kind's icon and colour. Otherwise it gets a plain folder
        // icon in the accent colour.
        auto* row = new UsageRow(
            {folder.kind ? qs(std::string(services::systemImage(*folder.kind)))
                         : QStringLiteral("folder.fill"),
             folder.kind ? bucketColour(*folder.kind) : Theme::accent(),
             qs(lastComponent(folder.path)),
             homePath(m_model, folder.path) + qs(std::string(model::Text::kSeparator)) + counts,
             folder.bytes, scale, false},
            line);
        row->setObjectName(QStringLiteral("largeFolders.usage"));
        layout->addWidget(row, 1);
        auto* reveal = new RevealButton(line);
        // The path is copied out of the report so the lambdas stay valid after a new report
        // replaces the one that folder refers to.
        const std::string path = folder.path;
        connect(reveal, &RevealButton::clicked, this, [this, path] { m_model.reveal(path); });
        layout->addWidget(reveal);
        auto* action =
            new QAction(text("Show in File Manager",
                             "Storage screens: menu entry that shows a folder in the file manager"),
                        line);
        action->setObjectName(QStringLiteral("row.showInFinder"));
        connect(action, &QAction::triggered, this, [this, path] { m_model.reveal(path); });
        line->addAction(action);
        // Right-clicking a row shows its actions as the menu, here only the reveal entry, which
        // does the same as the reveal button.
        line->setContextMenuPolicy(Qt::ActionsContextMenu);
        card->contentLayout()->addWidget(line);
    }
    m_list = card;
    m_column->addWidget(m_list);
    m_list->show();
}

} // namespace tarvik::views
