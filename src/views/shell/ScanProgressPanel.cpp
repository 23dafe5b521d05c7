/*
 * Builds a card that shows a running scan's progress: a large spinner beside a title line that
 * counts finished categories and an elided detail line with the entries visited and the folder
 * being read. refresh reads the model's results and a snapshot of the scan progress, then rewrites
 * both labels. The constructor calls refresh once. showEvent calls it again and starts the timer,
 * and hideEvent stops the timer, so polling runs only while the card is on screen.
 */
#include "views/shell/ScanProgressPanel.h"

#include "app/AppModel.h"
#include "model/CategoryID.h"
#include "views/look/ElidedLabel.h"
#include "views/look/Spinner.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace tarvik::views {
namespace {

// Counts the categories in the fixed list of all categories whose result is present and done. A
// category missing from results, or still scanning, counts as not ready. For example, results
// holding three done categories and one scanning give 3.
std::int64_t readyCategories(const app::AppModel::Results& results) {
    return std::count_if(model::allCategories().begin(), model::allCategories().end(),
                         [&](model::CategoryID category) {
                             const auto found = results.find(category);
                             return found != results.end() &&
                                    found->second.state == model::CategoryResult::State::done;
                         });
}

} // namespace

ScanProgressPanel::ScanProgressPanel(app::AppModel& model, QWidget* parent)
    : Card(22, parent), m_model(model), m_title(plainLabel({}, this)),
      m_detail(new ElidedLabel({}, this)), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("dashboard.progress"));
    auto* row = new QHBoxLayout();
    row->setSpacing(18);
    row->addWidget(new Spinner(Spinner::Size::large, this));

    auto* lines = new QVBoxLayout();
    lines->setSpacing(4);
    m_title->setObjectName(QStringLiteral("dashboard.progress.title"));
    m_title->setFont(Theme::font(16, QFont::DemiBold));
    lines->addWidget(m_title);
    m_detail->setObjectName(QStringLiteral("dashboard.progress.detail"));
    m_detail->setFont(Theme::font(12));
    m_detail->setColour(Theme::secondaryText());
    lines->addWidget(m_detail);
    row->addLayout(lines, 1);
    contentLayout()->addLayout(row);

    m_timer->setObjectName(QStringLiteral("dashboard.progress.timer"));
    // The timer is only set up here. It starts in showEvent, so a card that is built but never
    // shown never polls.
    m_timer->setInterval(kPollMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &ScanProgressPanel::refresh);
    // Fills the labels at once, so the card has text before it first appears; showEvent fills them
    // again when it does.
    refresh();
}

void ScanProgressPanel::refresh() {
    const auto ready = readyCategories(m_model.results());
    const auto all = static_cast<std::int64_t>(model::kCategoryCount);
    // Counted by all categories: "of 22 categories" is the word that agrees with a number.
    m_title->setText(qs(model::Text::localizedCount(
        "Scanning… %lld of %lld categories ready", "Scanning… %lld of %lld category ready",
        "Dashboard, scan progress: categories finished, all categories; the forms follow the "
        "number of all categories",
        all, {ready, all})));
    // A copy taken under the progress lock; the lock is not held while drawing.
    const model::ScanProgress::Snapshot snapshot = m_model.progress()->read();
    // Until the snapshot names a folder, only the entry count is shown. Once a folder is known, it
    // follows the count after a separator.
    if (snapshot.currentFolder.empty()) {
        m_detail->setText(countText("%lld files checked", "%lld file checked",
                                    "Dashboard, scan progress: entries visited so far",
                                    snapshot.entries));
    } else {
        m_detail->setText(qs(model::Text::localizedCount(
            "%lld files checked · %@", "%lld file checked · %@",
            "Dashboard, scan progress: entries visited so far, the folder being read",
            snapshot.entries, {snapshot.entries, snapshot.currentFolder})));
    }
}

void ScanProgressPanel::showEvent(QShowEvent* event) {
    Card::showEvent(event);
    // Refreshes before the timer starts, so a card shown again does not display values up to one
    // poll interval old.
    refresh();
    m_timer->start();
}

void ScanProgressPanel::hideEvent(QHideEvent* event) {
    // Stops the timer before the base handler runs, so no timeout refreshes a hidden card.
    m_timer->stop();
    Card::hideEvent(event);
}

} // namespace tarvik::views
