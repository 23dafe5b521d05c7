// Tarvik as a user meets it: the real window over the real application model, scanners, removal
// engine, mover and Trash, with nothing but the home folder made up. Each test launches the
// application over a fresh fixture home and drives it with the keyboard and the mouse.

#include "../app/AppTestKit.h"
#include "../views/ViewsTestKit.h"
#include "EndToEndHome.h"
#include "GitTestKit.h"

#include "app/AppModel.h"
#include "app/CleanupRemover.h"
#include "app/CleanupSession.h"
#include "app/MoveSession.h"
#include "views/category/CategoryView.h"
#include "views/category/ItemDelegate.h"
#include "views/category/ItemListModel.h"
#include "views/category/ItemListView.h"
#include "views/category/SizeFilter.h"
#include "views/look/FolderChooser.h"
#include "views/look/SegmentedControl.h"
#include "views/look/Texts.h"
#include "views/settings/SafeListView.h"
#include "views/shell/AppShell.h"
#include "views/shell/CategoryLine.h"
#include "views/shell/OverviewView.h"
#include "views/shell/RootView.h"
#include "views/shell/ScanProgressPanel.h"
#include "views/shell/SheetHost.h"
#include "views/shell/SidebarView.h"
#include "views/storage/StorageView.h"
#include "views/storage/UsageRow.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include <sys/stat.h>

namespace tarvik::views {
namespace {

using app::SidebarDestination;
using model::CategoryID;
using testing::EndToEndHome;

bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::string firstPath(const model::CleanupItem& item) {
    const std::vector<std::string> paths = model::removalPaths(item.removal);
    return paths.empty() ? std::string() : paths.front();
}

class FakeChooser final : public FolderChooser {
public:
    void choose(QWidget*, const Request&, Done done) override { done(answer); }
    QStringList answer;
};

// The real removal engine, with a pause before the removal of one item: the test decides when
// that item goes, to quit while it is being removed.
class PausingRemover final : public app::CleanupRemover {
public:
    PausingRemover(const app::AppEnvironment& environment, std::string pausedPath) {
        services::Remover::Collaborators with;
        with.home = environment.home;
        with.tools = environment.tools;
        with.systemPaths = environment.systemPaths;
        with.runningApps = environment.runningApps;
        with.trash = environment.trash;
        with.dockerScanState = environment.catalog->dockerScanState();
        with.clock = environment.now;
        m_engine = std::make_shared<services::Remover>(std::move(with));
        m_pausedPath = std::move(pausedPath);
    }

    void setScanFoldersOnOtherDisks(std::vector<std::string> folders) override {
        m_engine->setScanFoldersOnOtherDisks(std::move(folders));
    }
    bool anyUnchanged(const std::vector<model::FileTarget>& targets,
                      std::stop_token stop) override {
        return m_engine->anyUnchanged(targets, std::move(stop));
    }
    services::Remover::Outcome remove(const model::CleanupItem& item,
                                      std::stop_token stop) override {
        if (firstPath(item) == m_pausedPath) {
            std::unique_lock lock(m_mutex);
            m_paused = true;
            m_resumed.wait(lock, [&] { return m_resume; });
        }
        return m_engine->remove(item, std::move(stop));
    }

    bool isPaused() {
        const std::lock_guard lock(m_mutex);
        return m_paused;
    }
    void resume() {
        const std::lock_guard lock(m_mutex);
        m_resume = true;
        m_resumed.notify_all();
    }

private:
    std::shared_ptr<services::Remover> m_engine;
    std::string m_pausedPath;
    std::mutex m_mutex;
    std::condition_variable m_resumed;
    bool m_paused = false;
    bool m_resume = false;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        testing::widgetApplication();
        ASSERT_TRUE(testing::hasSystemGit());
        launch();
    }

    void TearDown() override {
        FolderChooser::setCurrent(nullptr);
        closeApplication();
    }

    // Starts the application over the fixture home as main() does: the model, then the shell.
    void launch(std::shared_ptr<app::CleanupRemover> remover = nullptr) {
        app::AppEnvironment environment = home.environment();
        environment.remover = std::move(remover);
        model = std::make_unique<app::AppModel>(std::move(environment));
        shell = std::make_unique<AppShell>(*model, AppShell::AskToStop{}, [this] { ++quits; });
        window().resize(1200, 860);
        window().show();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window(), testing::kHangGuardMs));
        ASSERT_TRUE(testing::waitFor([&] { return model->disk().has_value(); }));
    }

    void closeApplication() {
        shell.reset();
        model.reset();
    }

    MainWindow& window() { return shell->mainWindow(); }
    RootView& root() { return shell->root(); }
    SheetHost& sheets() { return *root().sheets(); }
    SidebarView& sidebar() { return *root().sidebar(); }

    template <typename T = QWidget> T* shown(const QString& name) {
        return testing::findVisible<T>(window(), name);
    }
    QString label(const QString& part, const QString& name) {
        QWidget* widget = shown(part);
        auto* found = widget ? widget->findChild<QLabel*>(name) : nullptr;
        return found ? found->text() : QStringLiteral("<missing>");
    }

    void clickRow(const SidebarDestination& destination) {
        QListView* list = sidebar().list();
        const QModelIndex index = sidebar().indexOf(destination);
        ASSERT_TRUE(index.isValid());
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    }
    QString sidebarText(const SidebarDestination& destination) {
        return sidebar().indexOf(destination).data(SidebarView::TrailingTextRole).toString();
    }

    // Opens the category's screen from the sidebar.
    CategoryView* openCategory(CategoryID category) {
        clickRow(SidebarDestination::category(category));
        static_cast<void>(QTest::qWaitFor(
            [&] {
                auto* view = qobject_cast<CategoryView*>(root().screen());
                return view && view->category() == category;
            },
            testing::kHangGuardMs));
        auto* view = qobject_cast<CategoryView*>(root().screen());
        return view && view->category() == category ? view : nullptr;
    }

    // Presses "Scan" with Return on the dashboard and waits for the scan's end.
    void scan() {
        QTest::keyClick(&window(), Qt::Key_Return);
        ASSERT_TRUE(testing::waitFor([&] { return model->isScanning(); }));
        ASSERT_TRUE(
            testing::waitFor([&] { return !model->isBusyScanning() && model->hasScanned(); }));
    }

    // The item of category whose first path is path.
    std::optional<model::CleanupItem> itemAt(CategoryID category, const std::string& path) {
        for (const model::CleanupItem& item : model->result(category).items) {
            if (firstPath(item) == path) {
                return item;
            }
        }
        return std::nullopt;
    }

    // The row of the item in the screen's list, its group opened when it is in one.
    int rowOf(CategoryView& view, const model::CleanupItem& item) {
        ItemListModel& rows = view.list()->rows();
        if (rows.rowOfItem(item.id) < 0 && item.duplicateGroup) {
            const int group = rows.rowOfGroup(*item.duplicateGroup);
            if (group >= 0) {
                QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {},
                                  view.list()->visualRect(rows.index(group)).center());
                // The group unfolds before its rows can be clicked, as for a person.
                static_cast<void>(QTest::qWaitFor(
                    [&] {
                        return view.list()->groupMotion()->state() == QAbstractAnimation::Stopped;
                    },
                    testing::kHangGuardMs));
            }
        }
        return rows.rowOfItem(item.id);
    }
    QPoint checkbox(CategoryView& view, int row) {
        const QModelIndex index = view.list()->model()->index(row, 0);
        return ItemDelegate::layout(view.list()->visualRect(index), index).selection.center();
    }
    // Ticks the item's checkbox with the mouse.
    void tick(CategoryView& view, const model::CleanupItem& item) {
        const int row = rowOf(view, item);
        ASSERT_GE(row, 0) << item.title;
        view.list()->scrollTo(view.list()->model()->index(row, 0));
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, checkbox(view, row));
    }
    // Opens the item's "Safe List and more" menu.
    QMenu* menuOf(CategoryView& view, const model::CleanupItem& item) {
        const int row = rowOf(view, item);
        EXPECT_GE(row, 0) << item.title;
        if (row < 0) {
            return nullptr;
        }
        const QModelIndex index = view.list()->model()->index(row, 0);
        const QRect button = ItemDelegate::layout(view.list()->visualRect(index), index).menu;
        QTest::mouseClick(view.list()->viewport(), Qt::LeftButton, {}, button.center());
        QMenu* menu = nullptr;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                menu = view.list()->findChild<QMenu*>(QStringLiteral("category.itemMenu"));
                return menu && menu->isVisible();
            },
            testing::kHangGuardMs));
        return menu;
    }
    void choose(QMenu* menu, const char* entry) {
        ASSERT_TRUE(menu);
        auto* action = menu->findChild<QAction*>(QString::fromLatin1(entry));
        ASSERT_TRUE(action) << entry;
        ASSERT_TRUE(action->isEnabled()) << entry;
        menu->close();
        action->trigger();
    }

    // Chooses a size on the toolbar's picker of a category screen.
    void chooseSize(SizeFilter filter) {
        auto* picker = shown<SegmentedControl>(QStringLiteral("category.sizeFilter"));
        ASSERT_TRUE(picker);
        const auto& filters = allSizeFilters();
        const auto index =
            static_cast<int>(std::find(filters.begin(), filters.end(), filter) - filters.begin());
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center());
    }

    EndToEndHome home;
    std::unique_ptr<app::AppModel> model;
    std::unique_ptr<AppShell> shell;
    int quits = 0;
};

// Named so that the tests' names start with the label they run under.
using e2e = EndToEnd;

// Steps 1 to 5 and 9: first launch, scan, the duplicates' rule and the guard, a cleanup that
// also meets a file changed since the scan, the donation sheet, and a restart.
TEST_F(e2e, FirstLaunchScanReviewCleanUpAndRestart) {
    // First launch.
    ASSERT_TRUE(qobject_cast<OverviewView*>(root().screen()));
    auto* scanButton = shown<QPushButton>(QStringLiteral("dashboard.scan"));
    ASSERT_TRUE(scanButton);
    EXPECT_EQ(scanButton->text(), QStringLiteral("Scan"));
    EXPECT_TRUE(scanButton->isEnabled());
    EXPECT_EQ(label(QStringLiteral("dashboard.tile.cleaned"), QStringLiteral("tile.figure")),
              QStringLiteral("0 bytes"));
    EXPECT_EQ(label(QStringLiteral("dashboard.tile.cleaned"), QStringLiteral("tile.line")),
              QStringLiteral("Your first cleanup will show up here."));
    EXPECT_EQ(label(QStringLiteral("dashboard.tile.lastScan"), QStringLiteral("tile.figure")),
              QStringLiteral("Not yet"));
    EXPECT_EQ(label(QStringLiteral("dashboard.tile.lastScan"), QStringLiteral("tile.line")),
              QStringLiteral("A scan only reads. You choose what goes to the Trash."));
    EXPECT_FALSE(shown(QStringLiteral("dashboard.history")));
    EXPECT_FALSE(shown(QStringLiteral("dashboard.progress")));
    EXPECT_EQ(sidebarText(SidebarDestination::category(CategoryID::duplicates)), QString());

    // Scan: Return starts it; the progress panel counts the categories up to all 22.
    QTest::keyClick(&window(), Qt::Key_Return);
    ASSERT_TRUE(testing::waitFor([&] { return model->isScanning(); }));
    auto* progressTitle = shown<QLabel>(QStringLiteral("dashboard.progress.title"));
    ASSERT_TRUE(progressTitle);
    const QRegularExpression counted(QStringLiteral("^Scanning… (\\d+) of 22 categories ready$"));
    std::vector<int> counts;
    ASSERT_TRUE(testing::waitFor([&] {
        const auto match = counted.match(progressTitle->text());
        EXPECT_TRUE(match.hasMatch()) << progressTitle->text().toStdString();
        if (match.hasMatch() && (counts.empty() || counts.back() != match.captured(1).toInt())) {
            counts.push_back(match.captured(1).toInt());
        }
        return !model->isBusyScanning();
    }));
    ASSERT_FALSE(counts.empty());
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    // The panel's last reading before it hid, then once more now: every category is ready.
    window().findChild<ScanProgressPanel*>(QStringLiteral("dashboard.progress"))->refresh();
    EXPECT_EQ(progressTitle->text(), QStringLiteral("Scanning… 22 of 22 categories ready"));
    EXPECT_FALSE(progressTitle->isVisible());
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("dashboard.scan"))->text(),
              QStringLiteral("Scan Again"));

    // The group cards and the sidebar show what was found.
    for (const CategoryID category :
         {CategoryID::projects, CategoryID::worktrees, CategoryID::packageCaches,
          CategoryID::leftovers, CategoryID::oldDownloads, CategoryID::largeFiles,
          CategoryID::duplicates, CategoryID::trash}) {
        SCOPED_TRACE(std::string(model::rawValue(category)));
        const model::CategoryResult result = model->result(category);
        EXPECT_EQ(result.state, model::CategoryResult::State::done);
        ASSERT_FALSE(result.items.empty());
        auto* line = shown<CategoryLine>(QStringLiteral("dashboard.line.") +
                                         QString::fromUtf8(model::rawValue(category)));
        ASSERT_TRUE(line);
        EXPECT_FALSE(line->sizeText().isEmpty());
        EXPECT_NE(line->sizeText(), QStringLiteral("\u2014"));
        EXPECT_EQ(sidebarText(SidebarDestination::category(category)), line->sizeText());
    }
    EXPECT_EQ(sidebarText(SidebarDestination::category(CategoryID::docker)),
              QStringLiteral("\u2014"));
    EXPECT_TRUE(shown<QLabel>(QStringLiteral("dashboard.group.total"))
                    ->text()
                    .endsWith(QStringLiteral(" found")));

    // Duplicates: one group of two copies.
    const std::string original = home.path("Documents/Taxes 2023.pdf");
    const std::string copyPath = home.path("Backup/Taxes 2023.pdf");
    ASSERT_EQ(model->duplicateMembers().size(), 1U);
    EXPECT_EQ(model->duplicateMembers().begin()->second.size(), 2U);
    const auto first = itemAt(CategoryID::duplicates, original);
    const auto copy = itemAt(CategoryID::duplicates, copyPath);
    ASSERT_TRUE(first && copy);
    EXPECT_GE(copy->size, EndToEndHome::kCopySize);

    CategoryView* duplicates = openCategory(CategoryID::duplicates);
    ASSERT_TRUE(duplicates);
    // Every size from now on (kept over the restart below).
    chooseSize(SizeFilter::all);
    TRY_EXPECT_EQ(storedSizeFilter(*model), SizeFilter::all);
    tick(*duplicates, *copy);
    EXPECT_EQ(model->selection(), app::AppModel::Selection{copy->id});
    const int other = rowOf(*duplicates, *first);
    ASSERT_GE(other, 0);
    const QModelIndex otherIndex = duplicates->list()->model()->index(other, 0);
    EXPECT_FALSE(otherIndex.data(ItemListModel::CheckEnabledRole).toBool());
    QTest::mouseClick(duplicates->list()->viewport(), Qt::LeftButton, {},
                      checkbox(*duplicates, other));
    EXPECT_EQ(model->selection(), app::AppModel::Selection{copy->id});
    {
        const QPoint at = checkbox(*duplicates, other);
        QHelpEvent help(QEvent::ToolTip, at, duplicates->list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(duplicates->list()->viewport(), &help);
        TRY_EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), tooltipText(QStringLiteral("One copy always stays.")));
        QToolTip::hideText();
    }

    // Leaving with a tick asks; "Cancel" stays with the tick.
    clickRow(SidebarDestination::storage());
    TRY_EXPECT_TRUE(sheets().prompt() && sheets().prompt()->isVisible());
    ASSERT_TRUE(sheets().prompt());
    EXPECT_EQ(sheets().prompt()->text(), QStringLiteral("Clean the selected items?"));
    sheets().prompt()->findChild<QPushButton*>(QStringLiteral("prompt.cancel"))->click();
    TRY_EXPECT_TRUE(!sheets().prompt());
    EXPECT_EQ(model->destination(), SidebarDestination::category(CategoryID::duplicates));
    EXPECT_EQ(model->selection(), app::AppModel::Selection{copy->id});

    // An old download ticked too, then changed on disk after the scan.
    const std::string download = home.path("Downloads/invoice.pdf");
    const auto invoice = itemAt(CategoryID::oldDownloads, download);
    ASSERT_TRUE(invoice);
    // Ticked through the model: going to its screen would raise the question again.
    model->setSelected(*invoice, true);
    EXPECT_EQ(model->selection(), (app::AppModel::Selection{copy->id, invoice->id}));
    {
        std::ofstream changed(download, std::ios::app);
        changed << "a line added after the scan\n";
    }

    // Cleanup: Ctrl+Return opens the confirmation; Return there does nothing.
    QTest::keyClick(&window(), Qt::Key_Return, Qt::ControlModifier);
    TRY_EXPECT_TRUE(sheets().cleanupSheet() && sheets().cleanupSheet()->isVisible());
    Sheet* sheet = sheets().cleanupSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(testing::findVisible<QWidget>(*sheet, QStringLiteral("cleanup.confirmation")));
    QTest::keyClick(sheet, Qt::Key_Return);
    // A cleanup starts running as it is asked to; anything the key posted is delivered now.
    testing::flushPostedEvents();
    ASSERT_TRUE(model->cleanup());
    EXPECT_EQ(model->cleanup()->phase(), app::CleanupSession::Phase::confirming);
    EXPECT_TRUE(sheet->isVisible());
    auto* moveToTrash =
        testing::findVisible<QPushButton>(*sheet, QStringLiteral("cleanup.primary"));
    ASSERT_TRUE(moveToTrash);
    EXPECT_EQ(moveToTrash->text(), QStringLiteral("Move to Trash"));
    moveToTrash->click();
    ASSERT_TRUE(testing::waitFor([&] {
        return model->cleanup() &&
               model->cleanup()->phase() == app::CleanupSession::Phase::finished;
    }));

    // The result: what moved, the free space, and the changed file refused and left alone.
    QWidget* moved = nullptr;
    TRY_EXPECT_TRUE(
        (moved = testing::findVisible<QWidget>(*sheet, QStringLiteral("cleanup.moved"))));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->findChild<QLabel*>(QStringLiteral("value"))->text(), byteCount(copy->size));
    QWidget* freeSpace = nullptr;
    TRY_EXPECT_TRUE(
        (freeSpace = testing::findVisible<QWidget>(*sheet, QStringLiteral("cleanup.freeSpace"))));
    ASSERT_TRUE(freeSpace);
    TRY_EXPECT_TRUE(!freeSpace->findChild<QLabel*>(QStringLiteral("value"))->text().isEmpty());
    auto* failureCount =
        testing::findVisible<QLabel>(*sheet, QStringLiteral("cleanup.failureCount"));
    ASSERT_TRUE(failureCount);
    EXPECT_EQ(failureCount->text(), QStringLiteral("1 not removed"));
    QStringList failureTexts;
    for (auto* text : sheet->findChild<QWidget*>(QStringLiteral("cleanup.failureEntries"))
                          ->findChildren<QLabel*>()) {
        failureTexts.append(text->text());
    }
    EXPECT_TRUE(failureTexts.contains(QStringLiteral("It changed since the scan. Scan again.")))
        << failureTexts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(exists(download));
    EXPECT_TRUE(exists(original));

    // The copy is in the home's freedesktop Trash, with where it came from.
    EXPECT_FALSE(exists(copyPath));
    const auto trashed = testing::trashedName(home.trash(), copyPath);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(std::filesystem::file_size(home.trash() + "/files/" + *trashed),
              static_cast<std::uintmax_t>(EndToEndHome::kCopySize));
    EXPECT_FALSE(itemAt(CategoryID::duplicates, copyPath));
    EXPECT_FALSE(itemAt(CategoryID::duplicates, original)); // a lone copy is no duplicate

    // "Done", then the donation sheet follows the first cleanup.
    testing::findVisible<QPushButton>(*sheet, QStringLiteral("cleanup.done"))->click();
    TRY_EXPECT_TRUE(!sheets().cleanupSheet());
    TRY_EXPECT_TRUE(sheets().supportSheet() && sheets().supportSheet()->isVisible());
    ASSERT_TRUE(sheets().supportSheet());
    sheets().supportSheet()->findChild<QPushButton*>(QStringLiteral("support.close"))->click();
    TRY_EXPECT_TRUE(!sheets().supportSheet());

    // Restart: a new application over the same preferences file.
    closeApplication();
    launch();
    ASSERT_TRUE(qobject_cast<OverviewView*>(root().screen()));
    TRY_EXPECT_TRUE(shown(QStringLiteral("dashboard.history")));
    const auto lines = window().findChildren<QWidget*>(QStringLiteral("dashboard.history.line"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.front()->findChild<QLabel*>(QStringLiteral("dashboard.history.total"))->text(),
              byteCount(copy->size));
    EXPECT_EQ(label(QStringLiteral("dashboard.tile.cleaned"), QStringLiteral("tile.figure")),
              byteCount(copy->size));
    // The tile keeps numbers with their words (no-break spaces).
    EXPECT_TRUE(label(QStringLiteral("dashboard.tile.cleaned"), QStringLiteral("tile.line"))
                    .replace(QChar(0x00A0), QLatin1Char(' '))
                    .startsWith(QStringLiteral("1 cleanup · 1 item since ")));
    EXPECT_EQ(storedSizeFilter(*model), SizeFilter::all);
    // A new run has not scanned yet; the last scan's summary is what was stored.
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("dashboard.scan"))->text(), QStringLiteral("Scan"));
    EXPECT_NE(label(QStringLiteral("dashboard.tile.lastScan"), QStringLiteral("tile.figure")),
              QStringLiteral("Not yet"));
}

// Step 6: the large file goes to a folder on another device through the move sheet.
TEST_F(e2e, MovesTheLargeFileToAnotherDisk) {
    if (home.otherDisk().empty()) {
        GTEST_SKIP() << "no /dev/shm on a device of its own";
    }
    scan();
    const std::string film = home.path("Movies/Holiday.mkv");
    const auto item = itemAt(CategoryID::largeFiles, film);
    ASSERT_TRUE(item);
    CategoryView* view = openCategory(CategoryID::largeFiles);
    ASSERT_TRUE(view);
    // Sparse, it takes little room, so only "All" lists it.
    chooseSize(SizeFilter::all);
    auto chooser = std::make_shared<FakeChooser>();
    chooser->answer = {QString::fromStdString(home.otherDisk())};
    FolderChooser::setCurrent(chooser);
    choose(menuOf(*view, *item), "item.move");

    TRY_EXPECT_TRUE(sheets().moveSheet() && sheets().moveSheet()->isVisible());
    ASSERT_TRUE(sheets().moveSheet());
    Sheet* sheet = sheets().moveSheet();
    ASSERT_TRUE(testing::waitFor([&] { return model->move() && model->move()->hasOutcome(); }));
    QLabel* title = nullptr;
    TRY_EXPECT_TRUE(
        (title = testing::findVisible<QLabel>(*sheet, QStringLiteral("move.resultTitle"))));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Moved"));

    // The copy is on the other disk with the same bytes; the original is in the Trash.
    const std::string moved = home.otherDisk() + "/Holiday.mkv";
    EXPECT_FALSE(exists(film));
    const auto trashed = testing::trashedName(home.trash(), film);
    ASSERT_TRUE(trashed);
    ASSERT_TRUE(exists(moved));
    EXPECT_EQ(std::filesystem::file_size(moved),
              static_cast<std::uintmax_t>(EndToEndHome::kFilmSize));
    EXPECT_TRUE(testing::sameContent(moved, home.trash() + "/files/" + *trashed));
    // Nothing else was left on the other disk (no work folder).
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home.otherDisk())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Holiday.mkv"});

    testing::findVisible<QPushButton>(*sheet, QStringLiteral("move.close"))->click();
    TRY_EXPECT_TRUE(!sheets().moveSheet());
    EXPECT_FALSE(model->move());
    EXPECT_FALSE(itemAt(CategoryID::largeFiles, film));
}

// Steps 7 and 8: the storage screen's analysis and drill-down, then an item put on the safe list
// and taken off it again.
TEST_F(e2e, AnalyzesStorageAndKeepsAnItemOnTheSafeList) {
    // Storage, before any scan: "Analyze" runs the real analysis over the home.
    clickRow(SidebarDestination::storage());
    TRY_EXPECT_TRUE(qobject_cast<StorageView*>(root().screen()));
    auto* storage = qobject_cast<StorageView*>(root().screen());
    ASSERT_TRUE(storage);
    auto* analyze = shown<QPushButton>(QStringLiteral("screen.analyze"));
    ASSERT_TRUE(analyze);
    analyze->click();
    ASSERT_TRUE(testing::waitFor([&] { return model->storage() && !model->isAnalyzingStorage(); }));
    TRY_EXPECT_TRUE(shown(QStringLiteral("storage.bar")));
    TRY_EXPECT_TRUE(shown(QStringLiteral("storage.buckets")));
    // The documents hold the two copies of the 20 MB file.
    auto* documents = shown<UsageRow>(QStringLiteral("storage.bucket.documents"));
    ASSERT_TRUE(documents);
    EXPECT_GE(documents->content().bytes, 2 * EndToEndHome::kCopySize);
    documents->click();
    TRY_EXPECT_TRUE(shown(QStringLiteral("storage.folders")));
    EXPECT_EQ(storage->bucket(), services::StorageBucket::documents);
    UsageRow* folder = nullptr;
    for (auto* row : window().findChildren<UsageRow*>(QStringLiteral("storage.folder"))) {
        if (row->isVisible() && row->isClickable()) {
            folder = row;
            break;
        }
    }
    ASSERT_TRUE(folder);
    folder->click();
    TRY_EXPECT_TRUE(storage->folder().has_value());
    TRY_EXPECT_TRUE(shown(QStringLiteral("storage.largestFiles")));
    auto* all = shown<QPushButton>(QStringLiteral("storage.crumb.all"));
    ASSERT_TRUE(all);
    all->click();
    TRY_EXPECT_TRUE(shown(QStringLiteral("storage.buckets")));
    EXPECT_FALSE(storage->bucket() || storage->folder());

    // The safe list: the package cache leaves the results and the sidebar counts it.
    clickRow(SidebarDestination::overview());
    TRY_EXPECT_TRUE(qobject_cast<OverviewView*>(root().screen()));
    scan();
    const model::CategoryResult caches = model->result(CategoryID::packageCaches);
    ASSERT_EQ(caches.items.size(), 1U);
    const model::CleanupItem cache = caches.items.front();
    CategoryView* view = openCategory(CategoryID::packageCaches);
    ASSERT_TRUE(view);
    chooseSize(SizeFilter::all);
    EXPECT_EQ(sidebarText(SidebarDestination::safeList()), QString());
    choose(menuOf(*view, cache), "item.addToSafeList");
    TRY_EXPECT_TRUE(model->result(CategoryID::packageCaches).items.empty());
    EXPECT_EQ(view->list()->rows().rowOfItem(cache.id), -1);
    TRY_EXPECT_EQ(sidebarText(SidebarDestination::safeList()), QStringLiteral("1"));
    EXPECT_EQ(sidebarText(SidebarDestination::category(CategoryID::packageCaches)),
              QStringLiteral("\u2014"));

    // Taken off again, its category is scanned again and the item is back.
    clickRow(SidebarDestination::safeList());
    TRY_EXPECT_TRUE(qobject_cast<SafeListView*>(root().screen()));
    auto* remove = shown<QPushButton>(QStringLiteral("safeList.remove"));
    ASSERT_TRUE(remove);
    remove->click();
    TRY_EXPECT_EQ(sidebarText(SidebarDestination::safeList()), QString());
    ASSERT_TRUE(testing::waitFor([&] {
        const model::CategoryResult again = model->result(CategoryID::packageCaches);
        return again.state == model::CategoryResult::State::done && again.items.size() == 1;
    }));
    EXPECT_EQ(firstPath(model->result(CategoryID::packageCaches).items.front()), firstPath(cache));
    EXPECT_FALSE(shown(QStringLiteral("safeList.remove")));
}

// Step 10: quitting while a cleanup runs asks first; "Stop and Quit" lets the item being removed
// finish, leaves the rest where it was, and then quits.
TEST_F(e2e, QuitDuringACleanupFinishesTheCurrentItemAndQuits) {
    // The package cache is the largest ticked item: it goes first, and waits to be let go.
    closeApplication();
    const std::string cachePath = home.path(".npm/_cacache");
    const auto remover = std::make_shared<PausingRemover>(home.environment(), cachePath);
    launch(remover);
    scan();
    const auto cache = itemAt(CategoryID::packageCaches, cachePath);
    ASSERT_TRUE(cache) << firstPath(model->result(CategoryID::packageCaches).items.at(0));
    const auto download = itemAt(CategoryID::oldDownloads, home.path("Downloads/invoice.pdf"));
    ASSERT_TRUE(download);
    const std::vector<model::CleanupItem> leftovers = model->result(CategoryID::leftovers).items;
    ASSERT_FALSE(leftovers.empty());
    model->setSelected(*cache, true);
    model->setSelected(*download, true);
    for (const model::CleanupItem& leftover : leftovers) {
        model->setSelected(leftover, true);
    }

    QTest::keyClick(&window(), Qt::Key_Return, Qt::ControlModifier);
    TRY_EXPECT_TRUE(sheets().cleanupSheet() && sheets().cleanupSheet()->isVisible());
    ASSERT_TRUE(sheets().cleanupSheet());
    testing::findVisible<QPushButton>(*sheets().cleanupSheet(), QStringLiteral("cleanup.primary"))
        ->click();
    if (!testing::waitFor([&] { return remover->isPaused(); })) {
        remover->resume();
        FAIL() << "the cleanup never reached the package cache";
    }
    ASSERT_TRUE(model->isChangingFiles());

    // Closing the window asks; the alert is answered once it shows.
    QString question;
    QTimer::singleShot(0, [&] {
        QMessageBox* alert = nullptr;
        static_cast<void>(QTest::qWaitFor(
            [&] {
                for (auto* box : QApplication::topLevelWidgets()) {
                    if (auto* found = qobject_cast<QMessageBox*>(box);
                        found && found->isVisible()) {
                        alert = found;
                    }
                }
                return alert != nullptr;
            },
            testing::kHangGuardMs));
        if (alert) {
            question = alert->text();
            for (QAbstractButton* button : alert->buttons()) {
                if (button->text() == QStringLiteral("Stop and Quit")) {
                    button->click();
                }
            }
        }
    });
    window().close();
    EXPECT_EQ(question, QStringLiteral("Quit while Tarvik is working?"));
    // The guard's first look at the stopped work is a posted call: delivered now, it finds the
    // current item still being removed.
    testing::flushPostedEvents();
    EXPECT_TRUE(remover->isPaused());
    EXPECT_EQ(quits, 0);
    remover->resume();
    ASSERT_TRUE(testing::waitFor([&] { return quits == 1; }));
    ASSERT_TRUE(model->cleanup());
    EXPECT_TRUE(model->cleanup()->stopped());

    // The package cache went whole to the Trash; everything after it stayed, untouched.
    EXPECT_FALSE(exists(cachePath));
    const auto trashed = testing::trashedName(home.trash(), cachePath);
    ASSERT_TRUE(trashed);
    EXPECT_TRUE(exists(home.trash() + "/files/" + *trashed + "/content-v2/sha512/blob"));
    EXPECT_TRUE(exists(home.path("Downloads/invoice.pdf")));
    EXPECT_FALSE(testing::trashedName(home.trash(), home.path("Downloads/invoice.pdf")));
    for (const model::CleanupItem& leftover : leftovers) {
        for (const std::string& path : model::removalPaths(leftover.removal)) {
            EXPECT_TRUE(exists(path)) << path;
            EXPECT_FALSE(testing::trashedName(home.trash(), path)) << path;
        }
    }
}

} // namespace
} // namespace tarvik::views
