// The category screen and its rows: menus per kind of row, the tick rules, "Show All", the
// empty texts, the Trash panel and its confirmation, and the toolbar's search field.

#include "views/category/CategoryView.h"

#include "CategoryTestKit.h"
#include "ViewsTestKit.h"

#include "app/CleanupSession.h"
#include "app/Clipboard.h"
#include "app/InterfaceLanguage.h"
#include "model/Translations.h"
#include "platform/UserDefaults.h"
#include "views/category/CategoryToolbarControls.h"
#include "views/category/CleanupSheet.h"
#include "views/category/ItemDelegate.h"
#include "views/category/ItemListModel.h"
#include "views/category/ItemListView.h"
#include "views/category/ItemMenu.h"
#include "views/category/ListCard.h"
#include "views/category/SizeFilter.h"
#include "views/look/Buttons.h"
#include "views/look/FolderChooser.h"
#include "views/look/SegmentedControl.h"
#include "views/look/Texts.h"
#include "views/look/Theme.h"
#include "views/shell/MainWindow.h"
#include "views/shell/RootView.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace tarvik::views {
namespace {

using model::CategoryID;
using testing::row;

// A decimal megabyte, so 20 * kMB is 20,000,000 bytes. Rows of a few bytes fall under the screens'
// 10 MB default.
constexpr std::int64_t kMB = 1'000'000;

// Keeps the last text it was given, so a test can read what Copy Path wrote.
class FakeClipboard final : public app::Clipboard {
public:
    void setText(const QString& text) override { copied = text; }
    QString copied;
};

// Answers at once and on the same call with answer. An empty answer, the default, behaves as a
// cancel. The request is kept in asked so tests can check the labels and start folders.
class FakeChooser final : public FolderChooser {
public:
    void choose(QWidget*, const Request& request, Done done) override {
        asked = request;
        done(answer);
    }
    QStringList answer;
    std::optional<Request> asked;
};

// Turns a menu into its texts, with "--" for each separator, so a whole menu, order included,
// compares with a single QStringList.
QStringList entries(QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions()) {
        texts.append(action->isSeparator() ? QStringLiteral("--") : action->text());
    }
    return texts;
}

// Returns null when no action has that text, so a test can also assert that an entry is absent.
QAction* entry(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// A 20 MB log row with a locked reason. The list shows that reason as the row's detail line.
model::CleanupItem lockedRow() {
    model::CleanupItem item = row("locked", CategoryID::logs, 20 * kMB);
    item.lockedReason = "In use by Mail";
    return item;
}

// Each case fixes both the entries and their order. A locked row loses the move. Rows with no file
// path (Trash, Docker, simulator) keep only the AI and safe-list entries. A row with projectPath
// gains a project safe-list entry named after the last part of that path.
TEST(ItemMenu, EntriesFollowTheKindOfRow) {
    testing::widgetApplication();
    model::CleanupItem project = row("build", CategoryID::projects, 20 * kMB, "Code/app/build");
    project.projectPath = "/home/tester/Code/app";
    testing::ScannedModel model({{CategoryID::logs, testing::outputOf({lockedRow()})}});
    const QString show = QStringLiteral("Show in File Manager");
    const QString copy = QStringLiteral("Copy Path");
    const QString move = QStringLiteral("Move to Another Disk\u2026");
    const QString ai = QStringLiteral("Copy for AI");
    const QString safe = QStringLiteral("Add to Safe List");
    const QString line = QStringLiteral("--");
    struct Case {
        const char* name;
        model::CleanupItem item;
        QStringList expected;
    };
    const Case cases[] = {
        {"plain", row("log", CategoryID::logs, 1), {show, copy, line, move, line, ai, safe}},
        {"locked", lockedRow(), {show, copy, line, ai, safe}},
        {"trash row", testing::trashRow(5, "3 items"), {ai, safe}},
        {"docker", testing::dockerImage("redis", 5), {ai, safe}},
        {"simulator", testing::simulatorDevice("iPhone", 5), {ai, safe}},
        {"worktree",
         testing::worktree("wt", "/home/tester/repo", 5),
         {show, copy, line, ai, safe, QStringLiteral("Add Project \u201Crepo\u201D to Safe List")}},
        {"project",
         project,
         {show, copy, line, move, line, ai, safe,
          QStringLiteral("Add Project \u201Capp\u201D to Safe List")}},
    };
    // A fresh menu for each case, so no entries carry over from the case before.
    for (const Case& entryCase : cases) {
        QMenu menu;
        fillItemMenu(menu, *model, entryCase.item, nullptr);
        EXPECT_EQ(entries(menu), entryCase.expected) << entryCase.name;
    }
}

TEST(ItemMenu, MoveIsDisabledWhileBusyAndCopyPathCopiesTheFullPath) {
    testing::widgetApplication();
    auto clipboard = std::make_shared<FakeClipboard>();
    testing::ScannedModel model(
        {}, [&](app::AppEnvironment& environment) { environment.clipboard = clipboard; });
    // The ampersand in the path must reach the clipboard unchanged, even though menus treat '&'
    // specially in their own labels.
    const model::CleanupItem item = row("report", CategoryID::largeFiles, 20 * kMB, "Docs/a&b.pdf");
    {
        QMenu menu;
        fillItemMenu(menu, *model, item, nullptr);
        ASSERT_TRUE(entry(menu, QStringLiteral("Move to Another Disk\u2026")));
        EXPECT_TRUE(entry(menu, QStringLiteral("Move to Another Disk\u2026"))->isEnabled());
        // Copy Path copies the absolute path that row built from the relative "Docs/a&b.pdf".
        entry(menu, QStringLiteral("Copy Path"))->trigger();
        EXPECT_EQ(clipboard->copied, QStringLiteral("/home/tester/Docs/a&b.pdf"));
    }
    // Putting a cleanup session in place through the test access makes the model busy. The entry
    // built after that must be disabled.
    app::AppModelTestAccess::setCleanup(
        *model, std::make_shared<app::CleanupSession>(std::vector<model::CleanupItem>{item}));
    QMenu menu;
    fillItemMenu(menu, *model, item, nullptr);
    EXPECT_FALSE(entry(menu, QStringLiteral("Move to Another Disk\u2026"))->isEnabled());
}

TEST(ItemMenu, TheMoveAsksForAFolderOnAnotherDiskAndACancelStartsNothing) {
    testing::widgetApplication();
    // Atomic, because the test polls the counter while the move may run on another thread.
    std::atomic<int> moves = 0;
    testing::ScannedModel model({}, [&](app::AppEnvironment& environment) {
        // These roots must become the chooser's start folders, in the same order.
        environment.systemPaths.set(platform::SystemPaths::kOtherDiskRoots, {"/media", "/mnt"});
        environment.move = [&](const model::CleanupItem&, const std::string&,
                               const services::Mover::Progress&, std::stop_token) {
            ++moves;
            // The move fails at once; the test only counts that it was started.
            return services::Mover::Outcome(services::Mover::Failed{"No."});
        };
    });
    auto chooser = std::make_shared<FakeChooser>();
    // Replaces the chooser that chooseDiskAndMove uses. It is put back to nullptr at the end so
    // later tests get the usual one.
    FolderChooser::setCurrent(chooser);
    const model::CleanupItem item = row("video", CategoryID::largeFiles, 20 * kMB);
    // First call: the answer is still empty, as after a cancel, so no move may start.
    chooseDiskAndMove(*model, item, nullptr);
    ASSERT_TRUE(chooser->asked);
    EXPECT_EQ(chooser->asked->acceptLabel, QStringLiteral("Move Here"));
    EXPECT_EQ(chooser->asked->startFolders,
              (QStringList{QStringLiteral("/media"), QStringLiteral("/mnt")}));
    EXPECT_TRUE(chooser->asked->message.contains(QStringLiteral("\u201Cvideo\u201D")));
    EXPECT_EQ(model->move(), nullptr);

    // Choosing a folder starts the move, and the fake mover must then be called exactly once.
    chooser->answer = {QStringLiteral("/media/disk")};
    chooseDiskAndMove(*model, item, nullptr);
    EXPECT_NE(model->move(), nullptr);
    TRY_EXPECT_EQ(moves.load(), 1);
    FolderChooser::setCurrent(nullptr);
}

// The title holds markup. The message must show it as literal text, not as bold.
TEST(ItemMenu, TheMoveChooserShowsTheNameAsPlainTextAndOpensOnADiskThatExists) {
    testing::widgetApplication();
    QTemporaryDir disks;
    ASSERT_TRUE(disks.isValid());
    const QString missing = disks.filePath(QStringLiteral("media"));
    const QString present = disks.filePath(QStringLiteral("mnt"));
    ASSERT_TRUE(QDir().mkpath(present));
    struct Case {
        QStringList roots;
        QString opensIn;
    };
    // In the first case the first root is missing, so the chooser opens in the next one that
    // exists. In the second no root exists, and it falls back to the file system's root.
    for (const Case& test :
         {Case{{missing, present}, present}, Case{{missing}, QDir::rootPath()}}) {
        SCOPED_TRACE(test.opensIn.toStdString());
        testing::ScannedModel model({}, [&](app::AppEnvironment& environment) {
            std::vector<std::string> roots;
            for (const QString& root : test.roots) {
                roots.push_back(root.toStdString());
            }
            environment.systemPaths.set(platform::SystemPaths::kOtherDiskRoots, roots);
        });
        QWidget window;
        window.resize(900, 600);
        window.show();
        model::CleanupItem item = row("video", CategoryID::largeFiles, 20 * kMB);
        // A title with an HTML tag, which a rich-text label would render instead of showing.
        item.title = "<b>x.bin";
        chooseDiskAndMove(*model, item, &window);
        auto* dialog = window.findChild<QDialog*>(QStringLiteral("folderChooser"));
        ASSERT_TRUE(dialog);
        TRY_EXPECT_TRUE(dialog->isVisible());
        auto* message = dialog->findChild<QLabel*>(QStringLiteral("folderChooser.message"));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        EXPECT_TRUE(message->text().contains(QStringLiteral("\u201C<b>x.bin\u201D")));
        auto* files = dialog->findChild<QFileDialog*>(QStringLiteral("folderChooser.files"));
        ASSERT_TRUE(files);
        EXPECT_FALSE(files->isWindow()); // inside the chooser, under its message
        EXPECT_TRUE(files->isVisible());
        // The file panel must sit wholly below the message, not over it.
        EXPECT_GT(files->geometry().top(), message->geometry().bottom());
        EXPECT_EQ(files->directory().absolutePath(), test.opensIn);
        EXPECT_EQ(files->labelText(QFileDialog::Accept), QStringLiteral("Move Here"));
        // At its smallest the path box still shows a path and the buttons their labels.
        dialog->resize(dialog->minimumSize());
        // The resize may take effect later, hence the retrying check.
        TRY_EXPECT_EQ(dialog->size(), dialog->minimumSize());
        auto* lookIn = files->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
        ASSERT_TRUE(lookIn);
        // The look-in combo must stay at least 200 px wide, so a path remains readable in it.
        EXPECT_GE(lookIn->width(), 200);
        auto* buttons = files->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_TRUE(buttons);
        // Each button must be at least as wide as its size hint, so no label is cut.
        for (QAbstractButton* button : buttons->buttons()) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
        dialog->reject();
        // Rejecting the chooser acts as a cancel: no move is made.
        EXPECT_EQ(model->move(), nullptr);
    }
}

// Opens the move's folder chooser for a large file over window, shown at a usual size.
QDialog* openMoveChooser(app::AppModel& model, QWidget& window) {
    // The window is shown at a usual size first. The dialog is then looked up as a child of window
    // by its object name, so chooseDiskAndMove must parent it there.
    window.resize(900, 600);
    window.show();
    chooseDiskAndMove(model, row("video", CategoryID::largeFiles, 20 * kMB), &window);
    return window.findChild<QDialog*>(QStringLiteral("folderChooser"));
}

TEST(ItemMenu, TheMoveChooserShowsEveryColumnWholeAtItsUsualSize) {
    testing::widgetApplication();
    QTemporaryDir disk;
    ASSERT_TRUE(disk.isValid());
    // Exactly one folder at the root of the disk, so the tree has one row to measure.
    ASSERT_TRUE(QDir(disk.path()).mkpath(QStringLiteral("Backups/2026")));
    testing::ScannedModel model({}, [&](app::AppEnvironment& environment) {
        environment.systemPaths.set(platform::SystemPaths::kOtherDiskRoots,
                                    {disk.path().toStdString()});
    });
    QWidget window;
    QDialog* dialog = openMoveChooser(*model, window);
    ASSERT_TRUE(dialog);
    TRY_EXPECT_TRUE(dialog->isVisible());
    // The chooser opens at the fixed size that Theme defines.
    EXPECT_EQ(dialog->size(), Theme::kFolderChooserSize);
    auto* folders = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_TRUE(folders);
    ASSERT_TRUE(folders->isVisible());
    // The file system model fills its rows asynchronously, so the count is retried until the one
    // folder appears.
    TRY_EXPECT_EQ(folders->model()->rowCount(folders->rootIndex()), 1);
    QHeaderView* header = folders->header();
    int shown = 0;
    // Hidden columns are skipped. Each shown column must be as wide as the larger of its heading's
    // hint and its widest value.
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) {
            continue;
        }
        ++shown;
        // What the column's heading and its values need (public on the base class).
        const int needed =
            std::max(header->sectionSizeHint(column),
                     static_cast<QAbstractItemView*>(folders)->sizeHintForColumn(column));
        EXPECT_GE(header->sectionSize(column), needed)
            << header->model()->headerData(column, Qt::Horizontal).toString().toStdString();
    }
    EXPECT_GE(shown, 4); // name, size, kind and date
    // All columns together must fit in the viewport, so no horizontal scrolling is needed.
    EXPECT_LE(header->length(), folders->viewport()->width());
    dialog->reject();
}

// Qt's own folder dialog speaks the interface language: its headings, the kind of a folder and
// the folders' dates.
TEST(ItemMenu, TheMoveChooserSpeaksTheInterfaceLanguage) {
    QApplication& application = testing::widgetApplication();
    QTemporaryDir disk;
    ASSERT_TRUE(disk.isValid());
    ASSERT_TRUE(QDir(disk.path()).mkpath(QStringLiteral("Backups")));
    // The folder's modified time, read once. Column 3 must show it in each language's short date
    // format.
    const QDateTime changed = QFileInfo(disk.path() + QStringLiteral("/Backups")).lastModified();
    struct Case {
        const char* language;
        QString heading;
        QString kind;
    };
    for (const Case& test :
         {Case{"de", QStringLiteral("Änderungsdatum"), QStringLiteral("Verzeichnis")},
          Case{"ru", QStringLiteral("Дата изменения"), QStringLiteral("Папка")},
          Case{"ja", QStringLiteral("更新日"), QStringLiteral("フォルダ")}}) {
        // The language is installed before the model and the chooser are built, so both are
        // created in it.
        app::InterfaceLanguage::install(test.language, application);
        testing::ScannedModel model({}, [&](app::AppEnvironment& environment) {
            environment.systemPaths.set(platform::SystemPaths::kOtherDiskRoots,
                                        {disk.path().toStdString()});
        });
        QWidget window;
        QDialog* dialog = openMoveChooser(*model, window);
        ASSERT_TRUE(dialog);
        auto* folders = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(folders);
        TRY_EXPECT_EQ(folders->model()->rowCount(folders->rootIndex()), 1);
        const QAbstractItemModel& shown = *folders->model();
        const QModelIndex first = shown.index(0, 0, folders->rootIndex());
        // Column 3 holds the date and column 2 the kind; headings and values are checked against
        // the expected translations.
        EXPECT_EQ(shown.headerData(3, Qt::Horizontal).toString(), test.heading) << test.language;
        EXPECT_EQ(first.siblingAtColumn(2).data().toString(), test.kind) << test.language;
        EXPECT_EQ(first.siblingAtColumn(3).data().toString(),
                  QLocale(app::InterfaceLanguage::localeName(test.language))
                      .toString(changed, QLocale::ShortFormat))
            << test.language;
        dialog->reject();
    }
    // Later tests in the same process expect English texts.
    testing::restoreEnglish();
}

// A duplicate group A with two 20 MB copies, a1 being the oldest, and a logs category with a 30 MB
// row plus the locked 20 MB row.
struct ListFixture : ::testing::Test {
    testing::ScannedModel model{
        {{CategoryID::duplicates,
          testing::outputOf({testing::duplicateCopy("a1", "A", "x/a", 20 * kMB, true),
                             testing::duplicateCopy("a2", "A", "y/a", 20 * kMB)})},
         {CategoryID::logs,
          testing::outputOf({row("big", CategoryID::logs, 30 * kMB), lockedRow()})}}};
    // The model member is built before this body runs, and ScannedModel already makes the widget
    // application itself. This call makes sure of it for the tests' own widgets.
    ListFixture() { testing::widgetApplication(); }

    // Uses the delegate's own layout for the row's rectangle, so a click lands on the checkbox
    // wherever the delegate draws it.
    QPoint checkboxOf(ItemListView& list, int row) {
        const QModelIndex index = list.model()->index(row, 0);
        return ItemDelegate::layout(list.visualRect(index), index).selection.center();
    }
};

TEST_F(ListFixture, OneCopyAlwaysStaysAndTicksNeverResetTheList) {
    CategoryView view(*model, CategoryID::duplicates);
    view.resize(900, 700);
    view.show();
    ItemListView* list = view.list();
    ItemListModel& rows = list->rows();
    // A duplicate group shows only its header until opened. Opening it adds its two copies: 1 + 2
    // = 3 rows.
    ASSERT_EQ(rows.rowCount(), 1); // the group starts closed
    rows.toggleExpanded(0);
    ASSERT_EQ(rows.rowCount(), 3);
    // The spies check that ticking updates rows in place through dataChanged and never resets the
    // whole list.
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);

    const int a1 = rows.rowOfItem("a1");
    const int a2 = rows.rowOfItem("a2");
    // Ticking a2 disables a1's box. One copy of each group always stays, so a1 can no longer be
    // ticked while a2 is.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkboxOf(*list, a2));
    EXPECT_EQ(model->selection(), app::AppModel::Selection{"a2"});
    EXPECT_FALSE(rows.index(a1).data(ItemListModel::CheckEnabledRole).toBool());
    EXPECT_TRUE(rows.index(a2).data(ItemListModel::CheckEnabledRole).toBool());
    // The group header counts as selected once any of its copies is ticked.
    EXPECT_TRUE(rows.index(0).data(ItemListModel::SelectedRole).toBool()); // the group header
    // A click on a1's disabled box leaves the selection as it was.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkboxOf(*list, a1));
    EXPECT_EQ(model->selection(), app::AppModel::Selection{"a2"});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(rows.rowCount(), 3);

    // The row itself ticks and unticks; Space on the current row too.
    list->setCurrentIndex(rows.index(a2));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(model->selection().empty());
    // Unticking with Space keeps the current row where it was.
    EXPECT_EQ(list->currentIndex().row(), a2);
}

TEST_F(ListFixture, ALockedRowIgnoresClicksAndTheEllipsisOpensTheRowMenu) {
    // Show All, so no row of this category is hidden by its size.
    storeSizeFilter(*model, SizeFilter::all);
    CategoryView view(*model, CategoryID::logs);
    view.resize(900, 700);
    view.show();
    ItemListView* list = view.list();
    const int locked = list->rows().rowOfItem("locked");
    ASSERT_GE(locked, 0);
    const QModelIndex index = list->model()->index(locked, 0);
    // The locked reason replaces the path as the row's detail line.
    EXPECT_EQ(index.data(ItemListModel::DetailRole).toString(), QStringLiteral("In use by Mail"));
    // A click in the middle of the locked row must not tick it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    EXPECT_TRUE(model->selection().empty());

    // The ellipsis rectangle comes from the delegate's layout, in the same way checkboxOf finds
    // the checkbox.
    const QRect menu = ItemDelegate::layout(list->visualRect(index), index).menu;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, menu.center());
    QMenu* opened = nullptr;
    // The menu may appear only later. It is assigned inside the check so the found menu is kept
    // for the checks below.
    TRY_EXPECT_TRUE((opened = list->findChild<QMenu*>(QStringLiteral("category.itemMenu"))));
    ASSERT_TRUE(opened);
    EXPECT_TRUE(entry(*opened, QStringLiteral("Copy for AI")));
    // A locked row offers no move, as in the "locked" case of the menu test.
    EXPECT_FALSE(entry(*opened, QStringLiteral("Move to Another Disk\u2026")));
    opened->close();
}

TEST_F(ListFixture, ShowAllAppliesToEveryScreenAndSurvivesARestart) {
    // One defaults store is given to this model and to the restarted one below, so the stored
    // filter can be read back.
    auto defaults = std::make_shared<platform::MemoryUserDefaults>();
    // Rows of 5 and 7 bytes, both under the 10 MB default, so both screens start with nothing
    // shown.
    testing::ScannedModel small(
        {{CategoryID::logs, testing::outputOf({row("tiny", CategoryID::logs, 5)})},
         {CategoryID::appCaches, testing::outputOf({row("cache", CategoryID::appCaches, 7)})}},
        [&](app::AppEnvironment& environment) { environment.defaults = defaults; });
    CategoryView logs(*small, CategoryID::logs);
    CategoryView caches(*small, CategoryID::appCaches);
    // A search that matches "tiny". The hidden note still counts the one row kept back by size.
    logs.setSearchText(QStringLiteral("ti"));
    logs.show();
    auto* hidden = testing::findVisible<QLabel>(logs, QStringLiteral("category.hidden"));
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->text(), QStringLiteral("1 item under 10 MB hidden"));
    // The caches screen shows nothing before Show All is pressed.
    EXPECT_EQ(caches.listing().visible.size(), 0U);

    auto* showAll = testing::findVisible<QPushButton>(logs, QStringLiteral("category.showAll"));
    ASSERT_TRUE(showAll);
    // Show All on one screen changes the stored filter. The other screen shows its row too, and
    // the search text stays.
    showAll->click();
    EXPECT_EQ(logs.searchText(), QStringLiteral("ti"));
    EXPECT_EQ(logs.listing().visible.size(), 1U);
    EXPECT_EQ(caches.listing().visible.size(), 1U);
    EXPECT_FALSE(testing::findVisible<QLabel>(logs, QStringLiteral("category.hidden")));

    // A new model on the same defaults must read the filter back as all.
    app::AppEnvironment restarted = testing::fakeEnvironment({});
    restarted.defaults = defaults;
    EXPECT_EQ(storedSizeFilter(*testing::makeModel(std::move(restarted))), SizeFilter::all);
}

TEST_F(ListFixture, EmptyListsSayWhetherNothingWasFoundOrNothingMatches) {
    testing::ScannedModel found(
        {{CategoryID::worktrees,
          testing::outputOf({testing::worktree("w", "/home/tester/r", 50 * kMB)})}});
    struct Case {
        app::AppModel& model;
        CategoryID category;
        QString search;
        QString expected;
    };
    // "Nothing to clean here." appears when the category has no rows at all; apps has none in the
    // fixture. "Nothing matches the filter." appears when rows exist but the search hides them,
    // for plain rows and for worktrees alike.
    const Case cases[] = {
        {*model, CategoryID::apps, {}, QStringLiteral("Nothing to clean here.")},
        {*model, CategoryID::logs, QStringLiteral("zzz"),
         QStringLiteral("Nothing matches the filter.")},
        {*found, CategoryID::worktrees, QStringLiteral("zzz"),
         QStringLiteral("Nothing matches the filter.")},
    };
    for (const Case& entryCase : cases) {
        CategoryView view(entryCase.model, entryCase.category);
        view.setSearchText(entryCase.search);
        view.show();
        auto* text = testing::findVisible<QLabel>(view, QStringLiteral("category.emptyText"));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text(), entryCase.expected);
        // With no rows shown, neither the list card nor Select All is shown.
        EXPECT_FALSE(testing::findVisible<QWidget>(view, QStringLiteral("category.listCard")));
        EXPECT_EQ(static_cast<bool>(
                      testing::findVisible<QWidget>(view, QStringLiteral("category.selectAll"))),
                  false);
    }
}

TEST_F(ListFixture, AskAIAndSelectAllActOnVisibleRowsOnly) {
    testing::ScannedModel caches(
        {{CategoryID::packageCaches,
          testing::outputOf(
              {row("pnpm", CategoryID::packageCaches, 70 * kMB, "Library/pnpm/store"),
               row("pnpm small", CategoryID::packageCaches, 1 * kMB, "Other/pnpm/store"),
               row("npm", CategoryID::packageCaches, 50 * kMB, ".npm")})}});
    CategoryView view(*caches, CategoryID::packageCaches);
    view.show();
    auto* ask = testing::findVisible<QPushButton>(view, QStringLiteral("category.askAI"));
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->text(), QStringLiteral("Ask AI about 1 item"));
    auto* selectAll = testing::findVisible<QPushButton>(view, QStringLiteral("category.selectAll"));
    ASSERT_TRUE(selectAll);
    // Select All ticks only the rows shown, so the hidden "pnpm small" stays unticked.
    selectAll->click();
    EXPECT_EQ(caches->selection(), (app::AppModel::Selection{"npm", "pnpm"}));
    // The search ignores case and the spaces around it, so "  NPM " still matches and Ask AI
    // stays. "xnpm" matches no row, and the link goes away.
    view.setSearchText(QStringLiteral("  NPM "));
    EXPECT_TRUE(testing::findVisible<QPushButton>(view, QStringLiteral("category.askAI")));
    view.setSearchText(QStringLiteral("npm "));
    view.setSearchText(QStringLiteral("xnpm"));
    EXPECT_FALSE(testing::findVisible<QPushButton>(view, QStringLiteral("category.askAI")));
}

TEST_F(ListFixture, InTheSmallestWindowTheHeaderButtonsGoUnderTheTitleAndNothingIsCut) {
    // German button texts are a third longer than English ones.
    app::InterfaceLanguage::install("de", testing::widgetApplication());
    // Its destructor restores English when the test ends, even when an ASSERT returns early.
    struct English {
        ~English() { testing::restoreEnglish(); }
    } restore;
    storeSizeFilter(*model, SizeFilter::all);
    CategoryView view(*model, CategoryID::logs);
    view.show();
    auto* counts = view.findChild<QLabel*>(QStringLiteral("category.counts"));
    auto* selectNone =
        testing::findVisible<QPushButton>(view, QStringLiteral("category.selectNone"));
    ASSERT_TRUE(counts && selectNone);
    auto* scroll = view.findChild<QScrollArea*>(QStringLiteral("category.scroll"));
    // A widget's top in view coordinates, so widgets with different parents can be compared.
    const auto top = [&](QWidget* widget) { return widget->mapTo(&view, QPoint()).y(); };

    // The narrowest a screen gets in the smallest window: beside the widest sidebar.
    view.resize(MainWindow::kMinimumWidth - RootView::kSidebarMaximum, MainWindow::kMinimumHeight);
    // Waits until the scroll area's content is no wider than its viewport, that is, until nothing
    // overflows sideways.
    TRY_EXPECT_TRUE(scroll->widget()->width() <= scroll->viewport()->width());
    const int right = selectNone->mapTo(scroll->viewport(), QPoint(selectNone->width(), 0)).x();
    EXPECT_LE(right, scroll->viewport()->width());
    // Select None starts at or below the bottom of the counts line: the buttons have moved under
    // the title.
    EXPECT_GE(top(selectNone), top(counts) + counts->height());

    // With room to spare they stand beside the title, as before.
    view.resize(1100, 700);
    TRY_EXPECT_TRUE(top(selectNone) < top(counts) + counts->height());
}

// Russian runs long: made narrow after it was shown wide, as a window is, the screen with its
// Ask AI link stays inside its viewport, down to the narrowest it gets.
TEST(CategoryInRussian, NothingRunsPastTheEdgeWhenTheWindowNarrows) {
    // The inner block destroys the model and its widgets before English is restored.
    app::InterfaceLanguage::install("ru", testing::widgetApplication());
    {
        testing::ScannedModel model{
            {{CategoryID::packageCaches,
              testing::outputOf(
                  {row("npm cache", CategoryID::packageCaches, 3'100 * kMB, ".npm/_cacache"),
                   row("pnpm store", CategoryID::packageCaches, 5'600 * kMB, "Library/pnpm/store"),
                   row("Homebrew downloads with a long name that goes on",
                       CategoryID::packageCaches, 12 * kMB,
                       "Library/Caches/Homebrew/downloads/some/very/long/path/that/needs/"
                       "shortening/in/the/middle")})}}};
        storeSizeFilter(*model, SizeFilter::all);
        // One row is ticked, so the screen is measured with a selection in its header.
        model->setSelected(model.item(CategoryID::packageCaches, "pnpm store"), true);
        QWidget window;
        // The view sits in a layout with no margins inside a plain window, so resizing the window
        // resizes the view.
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* view = new CategoryView(*model, CategoryID::packageCaches, &window);
        column->addWidget(view);
        window.resize(940, 760);
        window.show();
        testing::settleLayouts(window);
        auto* ask = testing::findVisible<QPushButton>(window, QStringLiteral("category.askAI"));
        auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("category.scroll"));
        ASSERT_TRUE(ask && scroll);
        // First 700 px, then the narrowest a screen gets: the smallest window minus the widest
        // sidebar.
        for (const int width : {700, MainWindow::kMinimumWidth - RootView::kSidebarMaximum}) {
            window.resize(width, 760);
            testing::settleLayouts(window);
            EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << width;
            // The Ask AI link keeps its full size hint and ends inside the viewport at each width.
            EXPECT_GE(ask->width(), ask->sizeHint().width()) << width;
            EXPECT_LE(ask->mapTo(scroll->viewport(), QPoint(ask->width(), 0)).x(),
                      scroll->viewport()->width())
                << width;
            const QStringList wide = testing::widerThanTheirParents(window);
            EXPECT_TRUE(wide.isEmpty())
                << width << ": " << wide.join(QStringLiteral("; ")).toStdString();
        }
    }
    testing::restoreEnglish();
}

// A title shortened in the middle has the whole name as its tooltip; one that fits has none.
TEST(ItemList, AShortenedTitleHasTheWholeNameAsItsTooltip) {
    testing::widgetApplication();
    // A 124-character name: 60 'A's, 60 'Z's and ".bin". It is too long for the narrowest row,
    // while "short.bin" fits.
    const std::string longName = std::string(60, 'A') + std::string(60, 'Z') + ".bin";
    testing::ScannedModel model{
        {{CategoryID::logs, testing::outputOf({row("short.bin", CategoryID::logs, 30 * kMB),
                                               row(longName, CategoryID::logs, 20 * kMB)})}}};
    storeSizeFilter(*model, SizeFilter::all);
    CategoryView view(*model, CategoryID::logs);
    view.resize(MainWindow::kMinimumWidth - RootView::kSidebarMaximum, MainWindow::kMinimumHeight);
    view.show();
    ItemListView* list = view.list();
    TRY_EXPECT_EQ(list->model()->rowCount(), 2);
    // Sends a tooltip event at the centre of the title rectangle, as hovering would, then reads
    // the tooltip shown. An empty string means none appeared.
    const auto tooltipOverTitle = [&](int row) {
        const QModelIndex index = list->model()->index(row, 0);
        const QPoint at = ItemDelegate::layout(list->visualRect(index), index).title.center();
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Row 0 holds the short name here and row 1 the long one.
    EXPECT_EQ(tooltipOverTitle(0), QString());
    EXPECT_EQ(tooltipOverTitle(1), tooltipText(QString::fromStdString(longName)));
}

// Russian at the smallest window: a detail line too long for its row shortens its path and keeps
// the next fact whole, and shows the whole line as the tooltip over it.
TEST(ItemList, AShortenedDetailLineShortensItsPathKeepsItsFactsAndShowsAllOfItAsTooltip) {
    testing::widgetApplication();
    const QString path =
        QStringLiteral("~/Projects/client-site/packages/web-frontend/node_modules");
    const QString fact = QStringLiteral("проект изменен 11 минут назад");
    const QString separator = QStringLiteral(" \u00B7 ");
    const QString detail = path + separator + fact;
    // The width of the full detail line in the delegate's 11.5 pt font. Each case's width is set
    // relative to it.
    const int whole = QFontMetrics(Theme::font(11.5)).horizontalAdvance(detail);
    struct Case {
        QString detail;
        int width;
        bool path; // the path is shortened in the middle and the fact stays whole
        bool shortened;
    };
    // Wider than whole: the line is unchanged. Two thirds of whole: the path is shortened in the
    // middle and the fact kept, with the fact after or before the path. One fifth: the line is
    // only required to be shortened and to fit.
    for (const Case& c :
         {Case{detail, whole + 10, false, false}, Case{detail, whole * 2 / 3, true, true},
          Case{fact + separator + path, whole * 2 / 3, true, true},
          Case{detail, whole / 5, false, true}}) {
        const QString shown = ItemDelegate::shownDetail(c.detail, c.width);
        // Whatever is shown must fit the width it was given.
        EXPECT_LE(QFontMetrics(Theme::font(11.5)).horizontalAdvance(shown), c.width)
            << shown.toStdString();
        EXPECT_EQ(shown != c.detail, c.shortened) << shown.toStdString();
        if (c.path) {
            // The fact must survive whole next to its separator, on whichever side of the path it
            // stands.
            EXPECT_TRUE(shown.contains(separator + fact) || shown.startsWith(fact + separator))
                << shown.toStdString();
            // Both ends of the path stay: its start "~/Proj" and its end "modules".
            EXPECT_TRUE(shown.contains(QStringLiteral("~/Proj"))) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral("modules"))) << shown.toStdString();
        }
    }

    model::CleanupItem item = row("node_modules", CategoryID::projects, 30 * kMB,
                                  "Projects/client-site/packages/web-frontend/node_modules");
    // The long detail replaces the one row built, so the row has to shorten it.
    item.detail = detail.toStdString();
    testing::ScannedModel model{{{CategoryID::projects, testing::outputOf({item})}}};
    storeSizeFilter(*model, SizeFilter::all);
    CategoryView view(*model, CategoryID::projects);
    view.resize(MainWindow::kMinimumWidth - RootView::kSidebarMaximum, MainWindow::kMinimumHeight);
    view.show();
    ItemListView* list = view.list();
    TRY_EXPECT_EQ(list->model()->rowCount(), 1);
    const QModelIndex index = list->model()->index(0, 0);
    const QRect line = ItemDelegate::layout(list->visualRect(index), index).detail;
    // The row's detail rectangle is narrower than the whole line, so the line cannot fit and must
    // be shortened.
    ASSERT_LT(line.width(), whole);
    const QPoint at = line.center();
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), tooltipText(detail));
}

// The header's facts wrap between each other, never inside one ("выбрано:" stays with its
// "0 байт"), and the separator between them never ends or starts a line, at any width.
TEST(CategoryInRussian, TheHeaderLineWrapsOnlyBetweenItsFactsAndNeverAtASeparator) {
    app::InterfaceLanguage::install("ru", testing::widgetApplication());
    {
        testing::ScannedModel model{
            {{CategoryID::installers,
              testing::outputOf({row("setup.dmg", CategoryID::installers, 48 * kMB)})}}};
        storeSizeFilter(*model, SizeFilter::all);
        CategoryView view(*model, CategoryID::installers);
        view.show();
        auto* counts = view.findChild<QLabel*>(QStringLiteral("category.counts"));
        ASSERT_TRUE(counts);
        const QStringList facts = {QStringLiteral("Найдено: 48 МБ"),
                                   QStringLiteral("выбрано: 0 байт")};
        // Drawn lines may join a fact's words with no-break spaces; plain turns them back into
        // plain spaces before matching.
        const auto plain = [](QString line) { return line.replace(QChar(0x00A0), u' '); };
        bool wrapped = false;
        // Every width from the narrowest up to 1000 px, in steps of 10 px.
        for (int width = MainWindow::kMinimumWidth - RootView::kSidebarMaximum; width <= 1000;
             width += 10) {
            view.resize(width, MainWindow::kMinimumHeight);
            // Posted events are handled first, so the label has laid itself out again for the new
            // width before its lines are read.
            testing::flushPostedEvents();
            const QStringList lines = testing::drawnLines(*counts);
            SCOPED_TRACE(width);
            SCOPED_TRACE(lines.join(QStringLiteral(" | ")).toStdString());
            ASSERT_FALSE(lines.isEmpty());
            // Records that some width gave two or more lines, so the checks did cover wrapping at
            // all.
            wrapped = wrapped || lines.size() > 1;
            for (const QString& line : lines) {
                // U+00B7 is the middle dot between the facts.
                EXPECT_FALSE(line.startsWith(QChar(0x00B7)));
                EXPECT_FALSE(line.endsWith(QChar(0x00B7)));
            }
            // Each fact must appear whole on a single line, so no fact was split.
            for (const QString& fact : facts) {
                EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                    return plain(line).contains(fact);
                })) << fact.toStdString();
            }
        }
        EXPECT_TRUE(wrapped) << "no width made the header wrap";
    }
    testing::restoreEnglish();
}

// Two duplicate groups, both closed: A (copies a1, a2) above B (b1, b2).
struct GroupMotion : ::testing::Test {
    // Group A's copies are 40 MB each and B's are 20 MB; a1 and b1 are the oldest copies.
    testing::ScannedModel model{
        {{CategoryID::duplicates,
          testing::outputOf({testing::duplicateCopy("a1", "A", "x/a", 40 * kMB, true),
                             testing::duplicateCopy("a2", "A", "y/a", 40 * kMB),
                             testing::duplicateCopy("b1", "B", "x/b", 20 * kMB, true),
                             testing::duplicateCopy("b2", "B", "y/b", 20 * kMB)})}}};
    // Members are initialized in declaration order: view after model, then list, rows and motion
    // from view, and each relies on the one before it.
    CategoryView view{*model, CategoryID::duplicates};
    ItemListView* list = view.list();
    ItemListModel& rows = list->rows();
    QVariantAnimation* motion = list->groupMotion();
    // One row's fixed height. Every position checked below is a multiple of it.
    const int height = ItemDelegate::rowHeight();

    GroupMotion() {
        testing::widgetApplication();
        view.resize(900, 700);
        view.show();
        // The wait's result is dropped; the checks that follow fail on their own if the view was
        // not exposed.
        static_cast<void>(QTest::qWaitForWindowExposed(&view, testing::kHangGuardMs));
    }

    QRect drawn(int row) { return list->visualRect(rows.index(row)); }
    // The motion held halfway through its time.
    void holdHalfway() {
        ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
        motion->pause();
        // Pausing before setting the time fixes the drawn state at the midpoint for the pixel and
        // hit checks.
        motion->setCurrentTime(motion->duration() / 2);
    }
    // Resumes a paused motion, then waits up to the hang guard for it to stop. The ASSERT fails
    // the test if it is still running.
    void finish() {
        if (motion->state() == QAbstractAnimation::Paused) {
            motion->resume();
        }
        static_cast<void>(QTest::qWaitFor(
            [&] { return motion->state() == QAbstractAnimation::Stopped; }, testing::kHangGuardMs));
        ASSERT_EQ(motion->state(), QAbstractAnimation::Stopped);
    }
};

TEST_F(GroupMotion, AnOpeningGroupUnfoldsAndClicksMeetTheRowsWhereTheyAreDrawn) {
    ASSERT_EQ(rows.rowCount(), 2);
    // A click on A's header opens it with motion.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, drawn(0).center());
    EXPECT_EQ(rows.rowCount(), 4); // the rows are there at once; only their drawing moves
    holdHalfway();
    const int b = rows.rowOfGroup("B");
    // Once A is open the rows are: A's header 0, a1 1, a2 2, B's header 3.
    ASSERT_EQ(b, 3);
    // B has moved part of the way down, and the list ends under it.
    const QRect header = drawn(b);
    // Halfway, B lies between its closed place at 1 * height and its open place at 3 * height.
    EXPECT_GT(header.top(), height);
    EXPECT_LT(header.top(), 3 * height);
    // The list's maximum height follows B's drawn bottom, so the card grows along with the motion.
    EXPECT_EQ(list->maximumHeight(), header.bottom() + 1);
    EXPECT_EQ(list->indexAt(header.center()).row(), b);
    // Two pixels above B lies the lower part of a2, which is only partly drawn.
    EXPECT_EQ(list->indexAt(QPoint(20, header.top() - 2)).row(), 2); // the last copy, half shown
    // A click lands on the row drawn under the pointer: the first copy's checkbox ticks it.
    const QModelIndex first = rows.index(rows.rowOfItem("a1"));
    const QPoint checkbox = ItemDelegate::layout(list->visualRect(first), first).selection.center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkbox);
    EXPECT_EQ(model->selection(), app::AppModel::Selection{"a1"});

    // Drawn halfway: the card holds the rows with no gap or strip of another colour, and ends
    // right under the list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto* card = qobject_cast<ListCard*>(list->parentWidget());
    ASSERT_TRUE(card);
    ASSERT_EQ(list->height(), list->maximumHeight());
    const QImage image = card->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    // Two pixels inside the list's left edge, scaled by the device pixel ratio for high-density
    // grabs.
    const int x = qRound((list->x() + 2) * ratio);
    // Along the card's left edge, between its rounded corners.
    for (int y = list->y() + Theme::kListCardRadius;
         y < list->geometry().bottom() - Theme::kListCardRadius; ++y) {
        ASSERT_EQ(image.pixelColor(x, qRound(y * ratio)), Theme::surface()) << "at y " << y;
    }
    // The card ends exactly its bottom margin below the list.
    EXPECT_EQ(card->height() - (list->geometry().bottom() + 1),
              card->contentLayout()->contentsMargins().bottom());

    finish();
    // After the motion B stands at 3 * height and the list is four rows tall.
    EXPECT_EQ(drawn(b).top(), 3 * height);
    EXPECT_EQ(list->maximumHeight(), 4 * height);
    EXPECT_EQ(list->indexAt(QPoint(20, 2 * height + height / 2)).row(), 2);

    // New rows from elsewhere (a search) end a motion at once.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, drawn(b).center());
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    view.setSearchText(QStringLiteral("a"));
    EXPECT_EQ(motion->state(), QAbstractAnimation::Stopped);
    // Stopped by the search, the list's height fits the new rows at once.
    EXPECT_EQ(list->maximumHeight(), rows.rowCount() * height);
}

TEST_F(GroupMotion, AClosingGroupFoldsAwayAndTurnsBackFromWhereItIs) {
    rows.toggleExpanded(0); // open without motion
    EXPECT_EQ(motion->state(), QAbstractAnimation::Stopped);
    ASSERT_EQ(rows.rowCount(), 4);
    // Focus, so the key clicks reach the list.
    list->setFocus();
    list->setCurrentIndex(rows.index(0));
    // Space on A's header closes it with motion. The row count drops to 2 at once; only the
    // drawing folds.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(rows.rowCount(), 2);
    holdHalfway();
    // The motion's value runs from 0 to 1, so halfway lies strictly between them.
    const qreal halfway = motion->currentValue().toReal();
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 1);
    const QRect header = drawn(1); // B, still on its way up
    EXPECT_GT(header.top(), height);
    EXPECT_LT(header.top(), 3 * height);
    EXPECT_EQ(list->maximumHeight(), header.bottom() + 1);
    // The folding copies are only a picture: nothing under them answers.
    EXPECT_FALSE(list->indexAt(QPoint(20, height + 2)).isValid());
    EXPECT_EQ(list->indexAt(header.center()).row(), 1);

    // Space again opens it from where it is, for the rest of the way.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(rows.rowCount(), 4);
    ASSERT_EQ(motion->state(), QAbstractAnimation::Running);
    // The reversal starts from the halfway value, not from 0, and ends at 1. It takes less than a
    // full Theme::kGroupMs because only part of the way is left.
    EXPECT_DOUBLE_EQ(motion->startValue().toReal(), halfway);
    EXPECT_EQ(motion->endValue().toReal(), 1.0);
    EXPECT_LT(motion->duration(), Theme::kGroupMs);
    // The keys still walk the rows while it moves.
    QTest::keyClick(list, Qt::Key_Down);
    // Down from A's header (row 0) moves to a1 (row 1).
    EXPECT_EQ(list->currentIndex().row(), 1);
    finish();
    // Row 3 is B's header again now that A is open.
    EXPECT_EQ(drawn(3).top(), 3 * height);
    EXPECT_EQ(list->maximumHeight(), 4 * height);
}

// A Trash whose size is unknown makes no "0 bytes found" in the header.
TEST(CategoryView, TheHeaderOfATrashOfUnknownSizeSaysSo) {
    testing::widgetApplication();
    model::CleanupItem unknown = testing::trashRow(0, "Size unknown");
    // A size of 0 together with the unknown flag; the flag alone must change the header.
    unknown.isSizeUnknown = true;
    // Unknown size: "Size unknown" replaces the found fact. A known size of 0: "0 bytes found".
    for (const auto& [row, expected] :
         {std::pair{unknown, QStringLiteral("Size unknown \u00B7 0 bytes selected")},
          std::pair{testing::trashRow(0, "0 files"),
                    QStringLiteral("0 bytes found \u00B7 0 bytes selected")}}) {
        testing::ScannedModel model({{CategoryID::trash, testing::outputOf({row})}});
        CategoryView view(*model, CategoryID::trash);
        view.resize(900, 600);
        view.show();
        auto* counts = view.findChild<QLabel*>(QStringLiteral("category.counts"));
        ASSERT_TRUE(counts);
        // Drawn lines are joined with spaces and no-break spaces are made plain, so the check does
        // not depend on where the label wraps.
        EXPECT_EQ(testing::drawnLines(*counts).join(u' ').replace(QChar(0x00A0), u' '), expected);
    }
}

TEST(CategoryView, TheTrashPanelShowsItsRowAndAsksInTheWindowBeforeEmptyingWithCancelAsDefault) {
    testing::widgetApplication();
    // Atomic, because the test polls the counter while emptying may run on another thread. The
    // fake returns no error text.
    std::atomic<int> emptied = 0;
    testing::ScannedModel model(
        {{CategoryID::trash, testing::outputOf({testing::trashRow(0, "Nothing in the Trash")})}},
        [&](app::AppEnvironment& environment) {
            environment.emptyTrash = [&](std::stop_token) -> std::optional<std::string> {
                ++emptied;
                return std::nullopt;
            };
        });
    QWidget window;
    auto* view = new CategoryView(*model, CategoryID::trash, &window);
    window.resize(900, 600);
    window.show();
    auto* headline = testing::findVisible<QLabel>(*view, QStringLiteral("category.trashHeadline"));
    ASSERT_TRUE(headline);
    EXPECT_EQ(headline->text(), QStringLiteral("Trash"));
    // The Trash screen shows its own headline and has no safety legend and no Select All.
    EXPECT_FALSE(testing::findVisible<QWidget>(*view, QStringLiteral("category.safetyLegend")));
    EXPECT_FALSE(testing::findVisible<QWidget>(*view, QStringLiteral("category.selectAll")));

    auto* empty = testing::findVisible<QPushButton>(*view, QStringLiteral("category.emptyTrash"));
    ASSERT_TRUE(empty);
    // First pass Cancel, second pass confirm. Only the confirmed pass empties the Trash, so the
    // count goes 0 and then 1.
    for (const bool confirm : {false, true}) {
        empty->click();
        QMessageBox* box = nullptr;
        TRY_EXPECT_TRUE(
            (box = window.findChild<QMessageBox*>(QStringLiteral("category.confirmEmptyTrash"))));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QStringLiteral("Empty the Trash?"));
        ASSERT_TRUE(box->defaultButton());
        // Cancel is the default button and has the reject role, so Return alone never empties the
        // Trash.
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(box->buttonRole(box->defaultButton()), QMessageBox::RejectRole);
        auto* destroy = box->findChild<QPushButton*>(QStringLiteral("category.confirmEmpty"));
        ASSERT_TRUE(destroy);
        // The button that empties the Trash is drawn in the danger colour.
        EXPECT_EQ(destroy->palette().color(QPalette::ButtonText), Theme::danger());
        auto* button =
            box->findChild<QPushButton*>(confirm ? QStringLiteral("category.confirmEmpty")
                                                 : QStringLiteral("category.confirmCancel"));
        ASSERT_TRUE(button);
        button->click();
        // Waits until the box is gone before the next pass, so the next lookup does not find the
        // old one.
        TRY_EXPECT_TRUE(
            !window.findChild<QMessageBox*>(QStringLiteral("category.confirmEmptyTrash")));
        TRY_EXPECT_EQ(emptied.load(), confirm ? 1 : 0);
    }

    // It is drawn in the window, and Escape and Return (Cancel) reach it after any click there.
    TRY_EXPECT_TRUE(empty->isEnabled()); // the Trash has been emptied
    // Activating the window makes the desktop key events reach it.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, testing::kHangGuardMs));
    const auto confirmation = [&] {
        return window.findChild<QMessageBox*>(QStringLiteral("category.confirmEmptyTrash"));
    };
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Escape" : "Return");
        empty->click();
        TRY_EXPECT_TRUE(confirmation() && confirmation()->isVisible());
        QPointer<QMessageBox> box = confirmation();
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->isWindow());
        EXPECT_EQ(box->window(), &window);
        // A click elsewhere in the window, then on the box itself, moves the focus first. Both
        // keys must still reach the box and close it as Cancel.
        testing::desktopClick(window, headline->mapTo(&window, headline->rect().center()));
        testing::desktopClick(window, box->mapTo(&window, QPoint(4, 4)));
        testing::desktopKey(key);
        // The QPointer turns null once the box is deleted, so this waits for it to be destroyed,
        // not merely hidden.
        TRY_EXPECT_TRUE(!box);
    }
    // Neither Escape nor Return emptied the Trash again.
    EXPECT_EQ(emptied.load(), 1);

    // It goes with its view, unanswered.
    empty->click();
    TRY_EXPECT_TRUE(confirmation() && confirmation()->isVisible());
    QPointer<QMessageBox> box = confirmation();
    // Deleting the view with the box still open must destroy the box and empty nothing.
    delete view;
    TRY_EXPECT_TRUE(!box);
    EXPECT_EQ(emptied.load(), 1);
}

// The Trash screen and the cleanup result ask the same question before emptying the Trash, with
// its title in bold in every language.
TEST(CategoryView, BothQuestionsBeforeEmptyingTheTrashHaveABoldTitleInEveryLanguage) {
    QApplication& application = testing::widgetApplication();
    testing::ScannedModel model(
        {{CategoryID::trash, testing::outputOf({testing::trashRow(9'000, "3 files")})}});
    const model::CleanupItem moved = testing::row("m", CategoryID::logs, 5'000);
    QWidget window;
    window.resize(1000, 700);
    window.show();
    // Each language gets a fresh view and sheet, so their texts are built in that language.
    for (const char* language : {"en", "de", "ru", "ja"}) {
        SCOPED_TRACE(language);
        app::InterfaceLanguage::install(language, application);
        auto* view = new CategoryView(*model, CategoryID::trash, &window);
        view->show();
        testing::findVisible<QPushButton>(*view, QStringLiteral("category.emptyTrash"))->click();
        // A finished session that moved one row to the Trash makes the cleanup sheet offer its own
        // Empty Trash button.
        auto session = std::make_shared<app::CleanupSession>(std::vector{moved});
        session->setPhase(app::CleanupSession::Phase::running);
        session->record(moved, services::Remover::MovedToTrash{});
        session->setPhase(app::CleanupSession::Phase::finished);
        auto* sheet = new CleanupSheet(*model, session, &window);
        sheet->open();
        testing::findVisible<QPushButton>(*sheet, QStringLiteral("cleanup.emptyTrash"))->click();
        // Both question boxes are found under window by their object names.
        for (const char* name : {"category.confirmEmptyTrash", "cleanup.confirmEmptyTrash"}) {
            SCOPED_TRACE(name);
            auto* box = window.findChild<QMessageBox*>(QString::fromLatin1(name));
            ASSERT_TRUE(box);
            // qt_msgbox_label is the object name QMessageBox gives the label with its main text.
            auto* title = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_TRUE(title);
            EXPECT_EQ(title->text(), box->text());
            // The title's font weight must be at least bold, checked through the font actually
            // used.
            EXPECT_GE(QFontInfo(title->font()).weight(), QFont::Bold);
        }
        // Deleted before the next language, so each pass finds only its own boxes.
        delete sheet;
        delete view;
    }
    testing::restoreEnglish();
}

TEST(CategoryToolbarControls, SearchFollowsEveryKeyEscapeClearsAndTheSizeFollowsTheModel) {
    testing::widgetApplication();
    // No scan is needed here: a model on an empty environment is enough for the toolbar.
    auto model = testing::makeModel(testing::fakeEnvironment({}));
    CategoryToolbarControls controls(*model);
    controls.show();
    QSignalSpy reported(&controls, &CategoryToolbarControls::searchTextChanged);
    auto* field = controls.findChild<QLineEdit*>(QStringLiteral("category.search"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Filter"));
    QTest::keyClicks(field, QStringLiteral("npm"));
    ASSERT_EQ(reported.count(), 3); // no wait: each key reports at once
    EXPECT_EQ(reported.at(0).first().toString(), QStringLiteral("n"));
    EXPECT_EQ(reported.last().first().toString(), QStringLiteral("npm"));
    // Escape clears the field and reports once more, with the empty text.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(reported.count(), 4);
    EXPECT_EQ(controls.searchText(), QString());

    auto* size = controls.findChild<SegmentedControl*>(QStringLiteral("category.sizeFilter"));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->currentIndex(), 1); // 10 MB+
    // Storing a filter in the model moves the control; oneGB is segment 3.
    storeSizeFilter(*model, SizeFilter::oneGB);
    EXPECT_EQ(size->currentIndex(), 3);
    // Clicking segment 0 stores all in the model.
    QTest::mouseClick(size, Qt::LeftButton, {}, size->segmentRect(0).center());
    EXPECT_EQ(storedSizeFilter(*model), SizeFilter::all);
}

} // namespace
} // namespace tarvik::views
