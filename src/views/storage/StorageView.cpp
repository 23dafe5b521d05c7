/*
 * Shows the storage screen: a fixed top (header, progress, start panel, bar and notes) refreshed
 * from model signals, and below it one level widget rebuilt whenever the drill-down state changes.
 * That state is m_bucket, m_folder and m_subpath. None of them set lists all buckets, a bucket
 * alone lists its folders, and a folder lists its files. Breadcrumb steps and row clicks all go
 * through showLevel, which stores the state and rebuilds. m_folder holds its own copy of the
 * folder's usage, so the files level does not follow later reports.
 */
#include "views/storage/StorageView.h"

#include "app/AppModel.h"
#include "views/look/Buttons.h"
#include "views/look/Card.h"
#include "views/look/ElidedLabel.h"
#include "views/look/Icons.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"
#include "views/storage/StorageBar.h"
#include "views/storage/StorageParts.h"
#include "views/storage/StorageTexts.h"
#include "views/storage/UsageRow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace tarvik::views {
namespace {

// The 10 px chevron between breadcrumb steps, drawn at the parent's pixel ratio so it stays sharp
// on high-density screens.
QLabel* separator(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(QStringLiteral("chevron.right"), Theme::secondaryText(), 10,
                                   parent->devicePixelRatioF()));
    return label;
}

} // namespace

StorageView::StorageView(app::AppModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_column(scrollingColumn(this, Theme::kColumnWidth)),
      m_header(new ScreenHeader(QStringLiteral("chart.bar.xaxis"),
                                text("Storage", "Title of the storage screen"), this)),
      m_progress(new AnalysisProgressPanel(model, this)),
      m_start(new StartPanel(
          text("See what kind of data fills your disk and where it lives.",
               "Storage screen: line beside the Analyze button before the first analysis"),
          this)),
      m_bar(new StorageBar(this)), m_notes(new NotesRow(this)) {
    setObjectName(QStringLiteral("storage"));
    setWindowTitle(text("Storage", "Title of the storage screen"));
    m_bar->setObjectName(QStringLiteral("storage.bar"));
    auto* barRow = new QWidget(this);
    auto* barLayout = new QHBoxLayout(barRow);
    // The bar is wrapped in a row with card-room margins, so its edges line up with the cards'
    // faces; refresh shows and hides this row, not the bar.
    barLayout->setContentsMargins(Card::room().left(), 0, Card::room().right(), 0);
    barLayout->addWidget(m_bar);
    m_bar->setParent(barRow);

    m_column->addWidget(m_header);
    m_column->addWidget(m_progress);
    m_column->addWidget(m_start);
    m_column->addWidget(barRow);
    m_column->addWidget(m_notes);

    // Both Analyze buttons go straight to the model; the isAnalyzingStorageChanged and
    // storageChanged signals then drive the screen.
    connect(m_header, &ScreenHeader::analyzeRequested, &m_model, &app::AppModel::analyzeStorage);
    connect(m_start, &StartPanel::analyzeRequested, &m_model, &app::AppModel::analyzeStorage);
    connect(&m_model, &app::AppModel::isAnalyzingStorageChanged, this, &StorageView::refresh);
    connect(&m_model, &app::AppModel::fullDiskAccessChanged, this, &StorageView::refreshNotes);
    connect(&m_model, &app::AppModel::storageChanged, this, [this] {
        refresh();
        // The files list shows the stored copy of its folder: a new report changes nothing
        // there, so it is left alone (with its scroll position).
        if (!m_folder) {
            rebuildLevel();
        }
    });
    // Builds the initial state: the top parts from the model, then the top level, or nothing when
    // no report exists yet.
    refresh();
    rebuildLevel();
}

// The start panel shows only when there is neither a report nor a running analysis, so the
// progress and start panels are never visible together.
void StorageView::refresh() {
    const auto& report = m_model.storage();
    const bool analyzing = m_model.isAnalyzingStorage();
    m_header->refresh(m_model);
    m_progress->setVisible(analyzing);
    m_start->setVisible(!report && !analyzing);
    m_bar->parentWidget()->setVisible(report.has_value());
    if (report) {
        m_bar->setContent(StorageBarContent::fromReport(*report));
    }
    refreshNotes();
}

// Open Settings is offered only when the report was measured without full disk access and the
// model still lacks it. Granting access updates this through fullDiskAccessChanged without a new
// analysis.
void StorageView::refreshNotes() {
    const auto& report = m_model.storage();
    if (!report || report->notes.empty()) {
        m_notes->setVisible(false);
        return;
    }
    m_notes->setNotes(report->notes,
                      !report->measuredWithFullDiskAccess && !m_model.fullDiskAccess());
    m_notes->setVisible(true);
}

// All three parts of the state are replaced together, so passing empty optionals moves up the
// tree, as the breadcrumb buttons do.
void StorageView::showLevel(std::optional<services::StorageBucket> bucket,
                            std::optional<services::StorageReport::FolderUsage> folder,
                            std::optional<std::string> subpath) {
    m_bucket = bucket;
    m_folder = std::move(folder);
    m_subpath = std::move(subpath);
    rebuildLevel();
}

// Called both by navigation and by new reports. Without a report it only removes the old level.
void StorageView::rebuildLevel() {
    if (m_level) {
        // The row that asked for this may be on the stack: let it finish before it goes.
        m_level->hide();
        m_level->deleteLater();
        m_level = nullptr;
    }
    const auto& report = m_model.storage();
    if (!report) {
        return;
    }
    m_level = new QWidget(this);
    m_level->setObjectName(QStringLiteral("storage.level"));
    auto* layout = new QVBoxLayout(m_level);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // The breadcrumb appears only below the top level, where breadcrumb would return steps.
    if (m_bucket) {
        layout->addWidget(breadcrumbRow(m_level));
    }
    if (!m_bucket) {
        layout->addWidget(bucketsList(*report, m_level));
    } else if (!m_folder) {
        layout->addWidget(foldersList(*report, *m_bucket, m_level));
    } else {
        layout->addWidget(filesList(*m_folder, *m_bucket, m_level));
    }
    // Added last, the level sits below the notes, under the fixed top parts.
    m_column->addWidget(m_level);
    m_level->show();
}

QWidget* StorageView::breadcrumbRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("storage.breadcrumb"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(Card::room().left(), 0, Card::room().right(), 0);
    layout->setSpacing(6);
    const std::vector<Crumb> steps =
        breadcrumb(m_model, m_bucket, m_folder ? &*m_folder : nullptr, m_subpath);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Crumb& step = steps[i];
        if (i > 0) {
            layout->addWidget(separator(row));
        }
        if (step.target == Crumb::Target::none) {
            auto* label = new ElidedLabel(step.title, row);
            label->setObjectName(QStringLiteral("storage.crumb.current"));
            label->setFont(Theme::font(13, QFont::DemiBold));
            layout->addWidget(label, 1);
            continue;
        }
        // Each lambda reads m_bucket and m_folder at click time. Since the row is rebuilt after
        // every navigation, those still match the steps it shows.
        auto* button = new LinkButton(actionText(step.title), row, 13);
        switch (step.target) {
        case Crumb::Target::all:
            button->setObjectName(QStringLiteral("storage.crumb.all"));
            connect(button, &QPushButton::clicked, this, [this] { showLevel({}, {}, {}); });
            break;
        case Crumb::Target::bucket:
            button->setObjectName(QStringLiteral("storage.crumb.bucket"));
            connect(button, &QPushButton::clicked, this, [this] { showLevel(m_bucket, {}, {}); });
            break;
        case Crumb::Target::folder:
            button->setObjectName(QStringLiteral("storage.crumb.folder"));
            connect(button, &QPushButton::clicked, this,
                    [this] { showLevel(m_bucket, m_folder, {}); });
            break;
        case Crumb::Target::none:
            break;
        }
        layout->addWidget(button);
    }
    return row;
}

// Rows follow sortedBuckets. The detail is the number of folder records kept for the bucket, 0
// when it has none, which folderCount shows as "200+" at the limit.
QWidget* StorageView::bucketsList(const services::StorageReport& report, QWidget* parent) {
    Card* card = rowsCard(parent);
    card->setObjectName(QStringLiteral("storage.buckets"));
    for (const services::BucketBytes& entry : report.sortedBuckets()) {
        const auto records = report.folders.find(entry.bucket);
        const std::int64_t count =
            records == report.folders.end() ? 0 : static_cast<std::int64_t>(records->second.size());
        auto* row = new UsageRow({qs(std::string(services::systemImage(entry.bucket))),
                                  bucketColour(entry.bucket), qs(services::title(entry.bucket)),
                                  folderCount(count), entry.bytes, report.diskUsed, true},
                                 card);
        row->setObjectName(QStringLiteral("storage.bucket.%1")
                               .arg(qs(std::string(services::rawValue(entry.bucket)))));
        row->setClickable(true);
        const services::StorageBucket bucket = entry.bucket;
        connect(row, &UsageRow::clicked, this, [this, bucket] { showLevel(bucket, {}, {}); });
        card->contentLayout()->addWidget(row);
    }
    // Space on the disk that no measured folder accounts for: with 500 GB used and 420 GB
    // measured, the row shows 80 GB. The row is not clickable, since there is no level below it.
    const std::int64_t unmeasured = report.diskUsed - report.measured();
    if (unmeasured > 0) {
        auto* row = new UsageRow(
            {QStringLiteral("gearshape"), unmeasuredColour(),
             text("System Data",
                  "Storage screen: row and legend entry for the space no folder accounts for"),
             text("System files, other users, snapshots and data Tarvik can't read",
                  "Storage screen: detail of the row of space no folder accounts for"),
             unmeasured, report.diskUsed, false},
            card);
        row->setObjectName(QStringLiteral("storage.unmeasured"));
        card->contentLayout()->addWidget(row);
    }
    return card;
}

// Gives the row a right-click menu entry. path is captured by value, so the action keeps its own
// copy of the path.
void StorageView::addRevealAction(QWidget* row, const std::string& path) {
    auto* action =
        new QAction(text("Show in File Manager",
                         "Storage screens: menu entry that shows a folder in the file manager"),
                    row);
    action->setObjectName(QStringLiteral("row.showInFinder"));
    connect(action, &QAction::triggered, this, [this, path] { m_model.reveal(path); });
    row->addAction(action);
    // ActionsContextMenu makes a right click show the row's actions as its menu.
    row->setContextMenuPolicy(Qt::ActionsContextMenu);
}

} // namespace tarvik::views
