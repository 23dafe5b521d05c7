/*
 * Dashboard card that sums up disk use: a header with a spinner, a status and links, then the
 * storage bar, its legend, or a hint shown before any analysis. refresh alone decides what is
 * visible. It runs once at the end of the constructor and again on every storage, analysis-state
 * and stats change from the model. It prefers the live report and falls back to the stored
 * summary, so the card can show a past analysis with no report in memory.
 */
#include "views/storage/StoragePanel.h"

#include "app/AppModel.h"
#include "views/look/Buttons.h"
#include "views/look/Icons.h"
#include "views/look/Spinner.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"
#include "views/storage/StorageBar.h"
#include "views/storage/StorageParts.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace tarvik::views {
namespace {

// The legend lists at most this many kinds, while the bar draws every bucket.
constexpr std::size_t kLegendBuckets = 8;

} // namespace

// Both callers pass sortedBuckets, so the entries kept are the first eight in that order, and the
// unmeasured space follows.
std::vector<LegendEntry> StoragePanel::legend(const std::vector<services::BucketBytes>& buckets,
                                              std::int64_t notMeasured) {
    std::vector<LegendEntry> entries;
    for (std::size_t i = 0; i < std::min(buckets.size(), kLegendBuckets); ++i) {
        entries.push_back({bucketColour(buckets[i].bucket), qs(services::title(buckets[i].bucket)),
                           buckets[i].bytes});
    }
    // The unmeasured space gets an entry only when positive, although the bar always carries that
    // segment.
    if (notMeasured > 0) {
        entries.push_back(
            {unmeasuredColour(),
             text("System Data",
                  "Storage screen: row and legend entry for the space no folder accounts for"),
             notMeasured});
    }
    return entries;
}

// The child widgets are built in the initializer list, so they exist before the constructor lays
// them out and calls refresh.
StoragePanel::StoragePanel(app::AppModel& model, QWidget* parent)
    : Card(20, parent), m_model(model), m_spinner(new Spinner(Spinner::Size::mini, this)),
      m_status(plainLabel({}, this)),
      m_details(new LinkButton(
          text("Details", "Dashboard, storage card: link that opens the storage screen"), this)),
      m_analyze(new LinkButton(
          text("Analyze", "Button that starts the analysis of what fills the disk"), this)),
      m_bar(new StorageBar(this)), m_legend(new StorageLegend(this)),
      m_empty(plainLabel(text("Analyze to see apps, photos, videos, developer data and more, "
                              "and where they live.",
                              "Dashboard, storage card: line before the first analysis"),
                         this)) {
    setObjectName(QStringLiteral("storagePanel"));
    contentLayout()->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(
        Icons::pixmap(QStringLiteral("chart.bar.xaxis"), Theme::text(), 16, devicePixelRatioF()));
    auto* title =
        plainLabel(text("What takes your disk", "Dashboard, storage card: heading"), this);
    title->setFont(Theme::font(15, QFont::Bold));
    m_status->setObjectName(QStringLiteral("storagePanel.status"));
    m_status->setFont(Theme::font(12));
    setTextColour(m_status, Theme::secondaryText());
    m_details->setObjectName(QStringLiteral("storagePanel.details"));
    m_analyze->setObjectName(QStringLiteral("storagePanel.analyze"));
    header->addWidget(symbol);
    header->addWidget(title);
    header->addSpacing(4);
    header->addWidget(m_spinner);
    header->addWidget(m_status);
    header->addStretch(1);
    header->addWidget(m_details);
    header->addWidget(m_analyze);
    contentLayout()->addLayout(header);

    m_bar->setObjectName(QStringLiteral("storagePanel.bar"));
    m_legend->setObjectName(QStringLiteral("storagePanel.legend"));
    m_empty->setObjectName(QStringLiteral("storagePanel.empty"));
    m_empty->setFont(Theme::font(12.5));
    m_empty->setWordWrap(true);
    setTextColour(m_empty, Theme::secondaryText());
    contentLayout()->addWidget(m_bar);
    contentLayout()->addWidget(m_legend);
    contentLayout()->addWidget(m_empty);

    connect(m_details, &QPushButton::clicked, this,
            [this] { m_model.requestDestination(app::SidebarDestination::storage()); });
    // Connected straight to the model's slot; the card only reacts once storageChanged or
    // isAnalyzingStorageChanged arrives.
    connect(m_analyze, &QPushButton::clicked, &m_model, &app::AppModel::analyzeStorage);
    connect(&m_model, &app::AppModel::storageChanged, this, &StoragePanel::refresh);
    connect(&m_model, &app::AppModel::isAnalyzingStorageChanged, this, &StoragePanel::refresh);
    connect(&m_model.stats(), &app::StatsModel::statsChanged, this, &StoragePanel::refresh);
    refresh();
}

void StoragePanel::refresh() {
    const auto& report = m_model.storage();
    const auto& summary = m_model.stats().stats().lastStorage;
    const bool analyzing = m_model.isAnalyzingStorage();
    // Either source is enough for the bar, legend and Details link.
    const bool hasData = report || summary;

    m_spinner->setVisible(analyzing);
    if (analyzing) {
        m_status->setText(
            text("Analyzing…", "Dashboard, storage card: status while the disk is analyzed"));
    } else if (summary) {
        // When not analyzing, the status is the stored summary's date, even when a live report is
        // also present.
        m_status->setText(relativeDate(m_model, summary->date));
    } else {
        m_status->clear();
    }
    // Hidden when empty, so an empty label takes no room between the spinner and the links.
    m_status->setVisible(!m_status->text().isEmpty());
    m_details->setVisible(hasData);
    // Once any data exists, the card offers Details instead of Analyze.
    m_analyze->setVisible(!hasData && !analyzing);

    if (report) {
        m_bar->setContent(StorageBarContent::fromReport(*report));
        m_legend->setEntries(
            legend(report->sortedBuckets(),
                   std::max<std::int64_t>(report->diskUsed - report->measured(), 0)));
    } else if (summary) {
        m_bar->setContent(StorageBarContent::fromSummary(*summary));
        m_legend->setEntries(legend(summary->sortedBuckets(), summary->notMeasured));
    }
    m_bar->setVisible(hasData);
    m_legend->setVisible(hasData);
    // During an analysis with no data, only the spinner and the status remain.
    m_empty->setVisible(!hasData && !analyzing);
}

} // namespace tarvik::views
