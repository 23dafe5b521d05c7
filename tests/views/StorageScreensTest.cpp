// The storage screen, the large-folders screen and the dashboard's storage panel over a real
// model whose storage analysis hands back a built report (and can be held to look at a run).

#include "../app/AppTestKit.h"
#include "ViewsTestKit.h"

#include "app/AppModel.h"
#include "views/look/ElidedLabel.h"
#include "views/look/Texts.h"
#include "views/storage/LargeFoldersView.h"
#include "views/storage/StorageBar.h"
#include "views/storage/StorageLegend.h"
#include "views/storage/StoragePanel.h"
#include "views/storage/StorageView.h"
#include "views/storage/UsageRow.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <mutex>
#include <utility>

namespace tarvik::views {
namespace {

using services::StorageBucket;
using testing::findVisible;

// Builds the report each analysis returns unless a test edits `next`. It has photos and apps
// totals of 6 GB and 2 GB against 10 GB of disk used. Photos holds two folders, Pictures and
// Downloads. There are also two large folders. Pictures lists a subfolder chain, 2019 and
// 2019/Trip, with the same 4 GB and 100 files. The drill-down test expects that chain to appear as
// a single row.
services::StorageReport sampleReport() {
    services::StorageReport report;
    report.date = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    report.totals = {{StorageBucket::photos, 6'000'000'000}, {StorageBucket::apps, 2'000'000'000}};
    report.diskUsed = 10'000'000'000;
    services::StorageReport::FolderUsage pictures;
    pictures.path = "/home/tester/Pictures";
    pictures.bytes = 5'000'000'000;
    pictures.fileCount = 120;
    // a.jpg sits under 2019/Trip, yet both files belong to Pictures' own list, which the
    // drill-down test counts as two file rows.
    pictures.files = {{"/home/tester/Pictures/2019/Trip/a.jpg", 30'000'000},
                      {"/home/tester/Pictures/b.jpg", 20'000'000}};
    pictures.subfolders = {{"/home/tester/Pictures/2019", {4'000'000'000, 100}},
                           {"/home/tester/Pictures/2019/Trip", {4'000'000'000, 100}}};
    services::StorageReport::FolderUsage loose;
    loose.path = "/home/tester/Downloads";
    loose.bytes = 1'000'000'000;
    loose.fileCount = 3;
    // Downloads records no files and no subfolders, so its row shows no chevron and does not open.
    report.folders[StorageBucket::photos] = {pictures, loose};
    // In each entry the fourth field is the 190 MB that shows in the detail text. The last field
    // picks the icon in the large-folders test: appData gives "square.stack.3d.up" and nullopt
    // gives "folder.fill".
    report.largeFolders = {
        {"/home/tester/.cache/thumbs", 400'000'000, 90'000, 380'000'000, StorageBucket::appData},
        {"/home/tester/src/node_modules", 200'000'000, 40'000, 190'000'000, std::nullopt}};
    return report;
}

// The shared state lives behind shared_ptrs so the environment callbacks, which capture them by
// value, stay valid however long the model keeps those callbacks.
struct StorageScreens : ::testing::Test {
    std::shared_ptr<testing::FakeStorage> storage = std::make_shared<testing::FakeStorage>();
    // Each analysis returns a copy of this report, so a test changes the next run's result by
    // editing it before starting the run.
    std::shared_ptr<services::StorageReport> next =
        std::make_shared<services::StorageReport>(sampleReport());
    // The mutex guards the revealed paths between the reveal callback and revealedPaths().
    std::shared_ptr<std::mutex> revealedLock = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<std::string>> revealed =
        std::make_shared<std::vector<std::string>>();
    // hasFullDiskAccess reads this flag on every call. Tests flip it and then call
    // refreshSystemState to make the model probe again.
    std::shared_ptr<bool> access = std::make_shared<bool>(true);
    std::unique_ptr<app::AppModel> model;

    void SetUp() override {
        testing::widgetApplication();
        app::AppEnvironment environment = testing::fakeEnvironment({}, storage);
        environment.analyzeStorage =
            [storage = storage, next = next](const services::StorageAnalyzer::Request& request,
                                             model::ScanProgress& progress, std::stop_token stop) {
                // The fake runs first, so hold, progress and stop behave as in other tests.
                // Whatever the fake produced, the callback then returns *next.
                storage->analyze(request, progress, stop); // waits while held
                return *next;
            };
        environment.reveal = [lock = revealedLock, paths = revealed](const std::string& path,
                                                                     std::stop_token) {
            std::lock_guard guard(*lock);
            paths->push_back(path);
        };
        environment.hasFullDiskAccess = [access = access] { return *access; };
        model = testing::makeModel(std::move(environment));
    }

    std::vector<std::string> revealedPaths() const {
        // The copy is taken under the lock so the caller never reads the vector while the callback
        // appends.
        std::lock_guard guard(*revealedLock);
        return *revealed;
    }

    void analyzeAndWait() {
        model->analyzeStorage();
        // ASSERT_TRUE in this void helper returns only from the helper, and the calling test goes
        // on.
        ASSERT_TRUE(testing::waitFor([&] { return !model->isAnalyzingStorage(); }));
    }
};

// Checks for a visible descendant with this type and object name.
template <typename T> bool shown(QWidget& root, const char* name) {
    return findVisible<T>(root, QString::fromLatin1(name)) != nullptr;
}

UsageRow* rowTitled(QWidget& root, const QString& name, const QString& title) {
    // Several rows share one object name, so the row is picked by title among those visible within
    // root.
    for (UsageRow* row : root.findChildren<UsageRow*>(name)) {
        if (row->isVisibleTo(&root) && row->content().title == title) {
            return row;
        }
    }
    return nullptr;
}

std::vector<QString> crumbs(QWidget& root) {
    // Returns the breadcrumb texts in findChildren order, or an empty list while the bar is
    // hidden. Button crumbs get a " (button)" suffix so tests can tell the clickable crumbs from
    // the final plain label.
    std::vector<QString> texts;
    QWidget* bar = findVisible<QWidget>(root, QStringLiteral("storage.breadcrumb"));
    if (!bar) {
        return texts;
    }
    for (QWidget* child : bar->findChildren<QWidget*>()) {
        if (auto* button = qobject_cast<QPushButton*>(child)) {
            texts.push_back(button->text() + QStringLiteral(" (button)"));
        } else if (auto* label = qobject_cast<ElidedLabel*>(child)) {
            texts.push_back(label->text());
        }
    }
    return texts;
}

TEST_F(StorageScreens, TheStorageScreenFollowsTheAnalysisAndAStopKeepsTheOldReport) {
    StorageView view(*model);
    view.resize(900, 700);
    view.show();
    // Before any analysis: the title alone and the start panel.
    EXPECT_FALSE(shown<QLabel>(view, "screen.subtitle"));
    EXPECT_FALSE(shown<QPushButton>(view, "screen.analyzeAgain"));
    EXPECT_TRUE(shown<QPushButton>(view, "screen.analyze"));
    EXPECT_FALSE(shown<StorageBar>(view, "storage.bar"));

    // The first analysis: the progress panel only.
    storage->hold();
    findVisible<QPushButton>(view, QStringLiteral("screen.analyze"))->click();
    EXPECT_TRUE(shown<QWidget>(view, "screen.progress"));
    EXPECT_FALSE(shown<QWidget>(view, "screen.start"));
    EXPECT_FALSE(shown<StorageBar>(view, "storage.bar"));
    // The test retries until the running count reaches one file.
    TRY_EXPECT_TRUE(findVisible<QLabel>(view, QStringLiteral("screen.progressCount"))->text() ==
                    QStringLiteral("Analyzing… 1 file"));
    // Stopped: back to the start panel.
    findVisible<QPushButton>(view, QStringLiteral("screen.stop"))->click();
    // Stopping before any report exists returns to the start panel and leaves storage() empty.
    TRY_EXPECT_TRUE(shown<QWidget>(view, "screen.start"));
    EXPECT_FALSE(model->storage().has_value());

    // A finished analysis: the subtitle, "Analyze Again", the bar and the kinds.
    storage->release();
    // The fake is released before the new analysis, so this run completes.
    analyzeAndWait();
    EXPECT_EQ(findVisible<QLabel>(view, QStringLiteral("screen.subtitle"))->text(),
              QStringLiteral("10 GB used · analyzed just now"));
    EXPECT_TRUE(shown<QPushButton>(view, "screen.analyzeAgain"));
    EXPECT_FALSE(shown<QWidget>(view, "screen.progress"));
    EXPECT_TRUE(shown<StorageBar>(view, "storage.bar"));
    auto* photos = findVisible<UsageRow>(view, QStringLiteral("storage.bucket.photos"));
    ASSERT_NE(photos, nullptr);
    EXPECT_EQ(photos->content().detail, QStringLiteral("2 folders"));
    // The bucket row's total is the 10 GB of disk used, not the 6 GB photos total.
    EXPECT_EQ(photos->content().total, 10'000'000'000);
    auto* unmeasured = findVisible<UsageRow>(view, QStringLiteral("storage.unmeasured"));
    ASSERT_NE(unmeasured, nullptr);
    // 2 GB is the 10 GB of disk used less the 6 GB photos and 2 GB apps totals. It is shown as
    // "System Data".
    EXPECT_EQ(unmeasured->content().bytes, 2'000'000'000);
    EXPECT_EQ(unmeasured->content().title, QStringLiteral("System Data"));

    // A later run over the report: the report stays below the progress panel; a stop keeps it.
    const services::StorageReport before = *model->storage();
    // A run that completed would now report 99 bytes used, so an equal report afterwards shows the
    // stopped run was discarded.
    next->diskUsed = 99;
    storage->hold();
    findVisible<QPushButton>(view, QStringLiteral("screen.analyzeAgain"))->click();
    EXPECT_TRUE(shown<QWidget>(view, "screen.progress"));
    EXPECT_FALSE(shown<QPushButton>(view, "screen.analyzeAgain"));
    // During a rerun the old subtitle and bucket rows stay visible beneath the progress panel.
    EXPECT_TRUE(shown<QLabel>(view, "screen.subtitle"));
    EXPECT_TRUE(shown<UsageRow>(view, "storage.bucket.photos"));
    findVisible<QPushButton>(view, QStringLiteral("screen.stop"))->click();
    // The model stops analysing while the fake is still held. The release afterwards lets the held
    // call return, and its result must not replace the kept report.
    TRY_EXPECT_TRUE(!model->isAnalyzingStorage());
    storage->release();
    EXPECT_EQ(*model->storage(), before);
    EXPECT_TRUE(shown<QPushButton>(view, "screen.analyzeAgain"));
    EXPECT_FALSE(shown<QWidget>(view, "screen.progress"));
}

TEST_F(StorageScreens, DrillingDownAndBackWithAll) {
    // The analysis runs before the view is built, so the view opens on the kinds with no
    // breadcrumb.
    analyzeAndWait();
    StorageView view(*model);
    view.resize(900, 700);
    view.show();
    EXPECT_TRUE(crumbs(view).empty());

    findVisible<UsageRow>(view, QStringLiteral("storage.bucket.photos"))->click();
    TRY_EXPECT_TRUE(shown<QWidget>(view, "storage.folders"));
    EXPECT_EQ(crumbs(view),
              (std::vector<QString>{QStringLiteral("All (button)"), QStringLiteral("Photos")}));
    UsageRow* pictures =
        rowTitled(view, QStringLiteral("storage.folder"), QStringLiteral("Pictures"));
    ASSERT_NE(pictures, nullptr);
    // The detail shortens the home folder to "~" and uses Pictures' fileCount of 120. The total is
    // the 6 GB photos bucket total.
    EXPECT_EQ(pictures->content().detail, QStringLiteral("~/Pictures · 120 files"));
    EXPECT_EQ(pictures->content().total, 6'000'000'000);
    EXPECT_TRUE(pictures->content().chevron);
    // A folder with nothing recorded inside doesn't open, but still shows in the file manager.
    UsageRow* loose =
        rowTitled(view, QStringLiteral("storage.folder"), QStringLiteral("Downloads"));
    ASSERT_NE(loose, nullptr);
    EXPECT_FALSE(loose->content().chevron);
    QTest::mouseClick(loose, Qt::LeftButton);
    // Clicking a row with no chevron leaves folder() unset.
    EXPECT_FALSE(view.folder().has_value());
    loose->findChild<QAction*>(QStringLiteral("row.showInFinder"))->trigger();
    // Revealing still works for Downloads and passes its full path, not the "~" form.
    TRY_EXPECT_EQ(revealedPaths(), std::vector<std::string>{"/home/tester/Downloads"});

    QTest::mouseClick(pictures, Qt::LeftButton);
    TRY_EXPECT_TRUE(shown<QWidget>(view, "storage.files"));
    EXPECT_EQ(crumbs(view), (std::vector<QString>{QStringLiteral("All (button)"),
                                                  QStringLiteral("Photos (button)"),
                                                  QStringLiteral("~/Pictures")}));
    // The summary takes 120 files and 5 GB from Pictures' own fileCount and bytes.
    EXPECT_EQ(findVisible<QLabel>(view, QStringLiteral("storage.filesSummary"))->text(),
              QStringLiteral("120 files, 5 GB."));
    // The chain 2019 → Trip holds all of its bytes: one row, entered in one tap.
    UsageRow* trip =
        rowTitled(view, QStringLiteral("storage.subfolder"), QStringLiteral("2019/Trip"));
    ASSERT_NE(trip, nullptr);
    // Pictures lists its two files directly, apart from the single collapsed subfolder row.
    EXPECT_EQ(view.findChildren<UsageRow*>(QStringLiteral("storage.file")).size(), 2);
    trip->click();
    // One click on the collapsed row opens the deepest folder of the chain, 2019/Trip.
    TRY_EXPECT_EQ(view.subpath(), std::optional<std::string>("/home/tester/Pictures/2019/Trip"));
    // Four crumbs: All, Photos, ~/Pictures and 2019/Trip.
    TRY_EXPECT_EQ(crumbs(view).size(), 4U);
    EXPECT_EQ(crumbs(view).back(), QStringLiteral("2019/Trip"));
    EXPECT_EQ(findVisible<QLabel>(view, QStringLiteral("storage.filesSummary"))->text(),
              QStringLiteral("100 files, 4 GB."));
    EXPECT_FALSE(shown<QLabel>(view, "storage.foldersTitle"));
    findVisible<QPushButton>(view, QStringLiteral("storage.showFolder"))->click();
    // Show Folder reveals the current subfolder, not the top folder.
    TRY_EXPECT_EQ(revealedPaths().back(), "/home/tester/Pictures/2019/Trip");

    // "All" from a subfolder goes straight to the kinds, and nothing is left over.
    findVisible<QPushButton>(view, QStringLiteral("storage.crumb.all"))->click();
    // "All" clears bucket, folder and subpath together.
    TRY_EXPECT_TRUE(shown<QWidget>(view, "storage.buckets"));
    EXPECT_FALSE(view.bucket() || view.folder() || view.subpath());
    EXPECT_TRUE(crumbs(view).empty());
    findVisible<UsageRow>(view, QStringLiteral("storage.bucket.photos"))->click();
    TRY_EXPECT_TRUE(shown<QWidget>(view, "storage.folders"));
    // Reopening photos starts at its folder list, not at the folder left earlier.
    EXPECT_FALSE(view.folder() || view.subpath());

    // The bucket's title leads back from a folder to the folders.
    rowTitled(view, QStringLiteral("storage.folder"), QStringLiteral("Pictures"))->click();
    TRY_EXPECT_TRUE(shown<QWidget>(view, "storage.files"));
    findVisible<QPushButton>(view, QStringLiteral("storage.crumb.bucket"))->click();
    TRY_EXPECT_TRUE(shown<QWidget>(view, "storage.folders"));
    // The bucket crumb keeps the bucket while dropping the folder.
    EXPECT_EQ(view.bucket(), StorageBucket::photos);
}

TEST_F(StorageScreens, OpenSettingsShowsOnlyWhileTheReportAndTheProbeLackAccess) {
    // The report is marked as measured without access, and the probe returns false.
    next->notes = {"Without Full Disk Access, some data isn't measured."};
    next->measuredWithFullDiskAccess = false;
    *access = false;
    model->refreshSystemState();
    // The wait covers the probe finishing after refreshSystemState.
    ASSERT_TRUE(testing::waitFor([&] { return !model->fullDiskAccess(); }));
    analyzeAndWait();
    StorageView view(*model);
    view.resize(900, 700);
    view.show();
    EXPECT_TRUE(shown<QWidget>(view, "screen.notes"));
    EXPECT_TRUE(shown<QPushButton>(view, "screen.openSettings"));
    *access = true;
    model->refreshSystemState();
    // Only the probe changed. The button hides once it reports access, even though the report was
    // measured without it.
    TRY_EXPECT_TRUE(!shown<QPushButton>(view, "screen.openSettings"));
    // The notes come from the report, so they stay.
    EXPECT_TRUE(shown<QWidget>(view, "screen.notes"));
}

TEST_F(StorageScreens, LargeFoldersWithAndWithoutAReport) {
    LargeFoldersView view(*model);
    view.resize(900, 700);
    view.show();
    EXPECT_TRUE(shown<QPushButton>(view, "screen.analyze"));
    // The view-only notice appears only alongside a report.
    EXPECT_FALSE(shown<QWidget>(view, "largeFolders.viewOnly"));

    analyzeAndWait();
    TRY_EXPECT_TRUE(shown<QWidget>(view, "largeFolders.list"));
    EXPECT_FALSE(shown<QWidget>(view, "screen.start"));
    EXPECT_TRUE(shown<QWidget>(view, "largeFolders.viewOnly"));
    const auto rows = view.findChildren<UsageRow*>(QStringLiteral("largeFolders.usage"));
    ASSERT_EQ(rows.size(), 2);
    // The title is the last component of the folder's path.
    EXPECT_EQ(rows[0]->content().title, QStringLiteral("thumbs"));
    EXPECT_EQ(rows[0]->content().icon, QStringLiteral("square.stack.3d.up"));
    EXPECT_EQ(rows[0]->content().total, 400'000'000);
    EXPECT_EQ(rows[1]->content().icon, QStringLiteral("folder.fill"));
    EXPECT_EQ(rows[1]->content().detail,
              QStringLiteral("~/src/node_modules · 40000 files, 190 MB in files under 1 MB"));
    // The first visible large-folder row is thumbs, so revealing from it records the thumbs path.
    findVisible<QWidget>(view, QStringLiteral("largeFolders.row"))
        ->findChild<QAction*>(QStringLiteral("row.showInFinder"))
        ->trigger();
    TRY_EXPECT_EQ(revealedPaths(), std::vector<std::string>{"/home/tester/.cache/thumbs"});

    // A report without such folders says so and shows no card of rows.
    next->largeFolders.clear();
    // The second analysis returns the edited report without large folders, and the view switches
    // to the empty text.
    analyzeAndWait();
    TRY_EXPECT_TRUE(shown<QWidget>(view, "largeFolders.empty"));
    EXPECT_FALSE(shown<QWidget>(view, "largeFolders.list"));
}

TEST_F(StorageScreens, ThePanelShowsTheLiveReportOrTheStoredSummary) {
    StoragePanel panel(*model);
    panel.resize(700, 300);
    panel.show();
    // First launch: "Analyze" and the empty text.
    EXPECT_TRUE(shown<QPushButton>(panel, "storagePanel.analyze"));
    EXPECT_FALSE(shown<QPushButton>(panel, "storagePanel.details"));
    EXPECT_TRUE(shown<QLabel>(panel, "storagePanel.empty"));

    // The first analysis ever: neither a button nor anything under the header.
    storage->hold();
    findVisible<QPushButton>(panel, QStringLiteral("storagePanel.analyze"))->click();
    // During the very first analysis the panel shows only the status text.
    EXPECT_EQ(findVisible<QLabel>(panel, QStringLiteral("storagePanel.status"))->text(),
              QStringLiteral("Analyzing…"));
    EXPECT_FALSE(shown<QPushButton>(panel, "storagePanel.analyze"));
    EXPECT_FALSE(shown<QPushButton>(panel, "storagePanel.details"));
    EXPECT_FALSE(shown<QLabel>(panel, "storagePanel.empty"));
    EXPECT_FALSE(shown<StorageBar>(panel, "storagePanel.bar"));
    storage->release();
    TRY_EXPECT_TRUE(!model->isAnalyzingStorage());

    // The live report, with the stored summary's date.
    EXPECT_EQ(findVisible<QLabel>(panel, QStringLiteral("storagePanel.status"))->text(),
              QStringLiteral("just now"));
    auto* legend = findVisible<StorageLegend>(panel, QStringLiteral("storagePanel.legend"));
    ASSERT_NE(legend, nullptr);
    // Three legend entries: photos, apps, and last the 2 GB unmeasured remainder.
    EXPECT_EQ(legend->entries().size(), 3U);
    EXPECT_EQ(legend->entries().back().bytes, 2'000'000'000);

    // "Details" asks the navigation guard for the storage screen.
    findVisible<QPushButton>(panel, QStringLiteral("storagePanel.details"))->click();
    EXPECT_EQ(model->destination(), app::SidebarDestination::storage());

    // After a restart only the stored summary is left: bar, legend and date from it.
    app::AppEnvironment again = testing::fakeEnvironment({}, storage);
    // Copying defaults carries over the stored summary. The new model has no live report, so the
    // bar's 10 GB total comes from that summary.
    again.defaults = model->environment().defaults;
    auto restarted = testing::makeModel(std::move(again));
    StoragePanel stored(*restarted);
    stored.resize(700, 300);
    stored.show();
    EXPECT_TRUE(shown<QPushButton>(stored, "storagePanel.details"));
    EXPECT_EQ(findVisible<StorageBar>(stored, QStringLiteral("storagePanel.bar"))->content().total,
              10'000'000'000);
}

// A title too long for two lines is cut on the second with an ellipsis and shown whole as a
// tooltip; one that fits is drawn as it is.
TEST(StorageLegendTitles, ATitleLongerThanTwoLinesEndsInAnEllipsisAndIsAToolTip) {
    testing::widgetApplication();
    StorageLegend legend;
    const QString longTitle =
        QStringLiteral("Archives and disk images kept from many installations over many years");
    legend.setEntries(
        {{Qt::red, QStringLiteral("Photos"), 1'000}, {Qt::blue, longTitle, 2'000'000'000}});
    // heightForWidth sizes the legend to hold both entries. A width of 190 gives one column, which
    // the assertion confirms.
    legend.resize(190, legend.heightForWidth(190));
    legend.show();
    ASSERT_EQ(StorageLegend::columns(legend.width()), 1);

    const auto titleIn = [&](int row) {
        // With one column and two entries, each row gets half the height. The scan runs along the
        // middle of a row and returns the first title found with its point, or an empty pair and a
        // null point.
        const int rowHeight = legend.height() / 2;
        for (int x = 0; x < legend.width(); ++x) {
            const auto found = legend.titleAt(QPoint(x, row * rowHeight + rowHeight / 2));
            if (!found.first.isEmpty()) {
                return std::make_pair(found, QPoint(x, row * rowHeight + rowHeight / 2));
            }
        }
        return std::make_pair(std::pair<QString, bool>{}, QPoint());
    };
    const auto [photos, photosAt] = titleIn(0);
    EXPECT_EQ(photos.first, QStringLiteral("Photos"));
    // The second value is false because "Photos" is drawn whole.
    EXPECT_FALSE(photos.second);

    const auto [archives, archivesAt] = titleIn(1);
    EXPECT_TRUE(archives.second);
    // Exactly one line break means the title is cut on its second line.
    EXPECT_EQ(archives.first.count(QLatin1Char('\n')), 1) << archives.first.toStdString();
    EXPECT_TRUE(archives.first.endsWith(QChar(0x2026))) << archives.first.toStdString();
    EXPECT_TRUE(archives.first.startsWith(QStringLiteral("Archives")));

    // The help event is sent at the point where the shortened title was found.
    QHelpEvent help(QEvent::ToolTip, archivesAt, legend.mapToGlobal(archivesAt));
    QApplication::sendEvent(&legend, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), tooltipText(longTitle));
    // Hiding the tooltip keeps it from carrying over into later tests.
    QToolTip::hideText();
}

} // namespace
} // namespace tarvik::views
