// The sidebar over a real model: its rows, the values beside them before, during and after a
// scan, the tick colour, Large Folders and the Safe List count, and the Rescan command.

#include "views/shell/SidebarView.h"

#include "ShellTestKit.h"

#include "app/InterfaceLanguage.h"
#include "views/look/Texts.h"
#include "views/shell/RootView.h"

#include <QHelpEvent>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QToolTip>

namespace tarvik::views {
namespace {

using app::SidebarDestination;
using model::CategoryID;

using Sidebar = WindowFixture;

// Reads one data role from the sidebar row for a destination. The two helpers below use it for the
// trailing text and the busy flag.
QVariant value(SidebarView& sidebar, const SidebarDestination& destination, int role) {
    return sidebar.indexOf(destination).data(role);
}

QString trailing(SidebarView& sidebar, const SidebarDestination& destination) {
    return value(sidebar, destination, SidebarView::TrailingTextRole).toString();
}

bool busy(SidebarView& sidebar, const SidebarDestination& destination) {
    return value(sidebar, destination, SidebarView::TrailingBusyRole).toBool();
}

// The menu is stored in the caller's unique_ptr, so each call deletes the previous menu. The first
// action is returned, which these tests take to be Rescan. The result is null when the row has no
// menu or the menu has no actions.
QAction* rescanAction(SidebarView& sidebar, CategoryID category, std::unique_ptr<QMenu>& menu) {
    menu.reset(
        sidebar.contextMenu(sidebar.indexOf(SidebarDestination::category(category)), nullptr));
    return menu && !menu->actions().isEmpty() ? menu->actions().first() : nullptr;
}

TEST_F(Sidebar, ListsEveryScreenInOrderWithLargeFoldersAfterLargeFiles) {
    SidebarView& sidebar = *root().sidebar();
    QStringList titles;
    const QAbstractItemModel* rows = sidebar.list()->model();
    for (int row = 0; row < rows->rowCount(); ++row) {
        titles.append(rows->index(row, 0).data().toString());
    }
    // The count covers every row of the list's model, and later checks find rows by index and
    // title.
    ASSERT_EQ(titles.size(), 29);
    EXPECT_EQ(titles.mid(0, 3), (QStringList{QStringLiteral("Dashboard"), QStringLiteral("Storage"),
                                             QStringLiteral("Developer")}));
    EXPECT_EQ(titles.at(13), QStringLiteral("Everyday"));
    const int largeFiles =
        sidebar.indexOf(SidebarDestination::category(CategoryID::largeFiles)).row();
    EXPECT_EQ(sidebar.indexOf(SidebarDestination::largeFolders()).row(), largeFiles + 1);
    EXPECT_EQ(titles.last(), QStringLiteral("Safe List"));
    // About has no sidebar row, so its index is invalid.
    EXPECT_FALSE(sidebar.indexOf(SidebarDestination::about()).isValid());
    // At launch the dashboard row is highlighted.
    EXPECT_EQ(sidebar.list()->currentIndex(), sidebar.indexOf(SidebarDestination::overview()));
}

TEST_F(Sidebar, ShowsNothingBeforeAScanSpinnersDuringItAndSizesAfter) {
    SidebarView& sidebar = *root().sidebar();
    const auto logs = SidebarDestination::category(CategoryID::logs);
    const auto projectsRow = SidebarDestination::category(CategoryID::projects);
    for (const auto& destination : {logs, projectsRow}) {
        // Before any scan, both category rows show no trailing text and no spinner.
        EXPECT_EQ(trailing(sidebar, destination), QString());
        EXPECT_FALSE(busy(sidebar, destination));
    }
    EXPECT_EQ(trailing(sidebar, SidebarDestination::largeFolders()), QString());

    // Holding the caches scanner and the fake storage keeps their rows busy. The projects scanner
    // has an empty output and is not held, so it finishes.
    caches.hold();
    storage->hold();
    model->startScan();
    // The test waits on the projects row, the one row that can finish while the others are held.
    TRY_EXPECT_TRUE(!busy(sidebar, projectsRow) && model->isScanning());
    EXPECT_TRUE(busy(sidebar, logs));
    EXPECT_EQ(trailing(sidebar, logs), QString());
    // The dash appears only after a category has finished with no items, so it differs from the
    // empty text shown before a scan.
    EXPECT_EQ(trailing(sidebar, projectsRow), QStringLiteral("\u2014")); // done, nothing found
    EXPECT_TRUE(busy(sidebar, SidebarDestination::largeFolders()));
    EXPECT_TRUE(busy(sidebar, SidebarDestination::category(CategoryID::trash)));

    caches.release();
    storage->release();
    TRY_EXPECT_TRUE(!model->isBusyScanning() && !model->isAnalyzingStorage());
    EXPECT_FALSE(busy(sidebar, logs));
    // 5,300 bytes is item "a" at 5,000 plus item "b" at 300, both in logs.
    EXPECT_EQ(trailing(sidebar, logs), byteCount(5'300));
    // Once storage analysis has ended, Large Folders shows a count instead of a spinner. With the
    // default fake storage that count is 0.
    EXPECT_EQ(trailing(sidebar, SidebarDestination::largeFolders()), QStringLiteral("0"));

    // The tick colour follows the category's own ticks only.
    EXPECT_FALSE(value(sidebar, logs, SidebarView::TickedRole).toBool());
    // "c" belongs to app caches, so ticking it must leave the logs row unticked.
    tick("c");
    EXPECT_FALSE(value(sidebar, logs, SidebarView::TickedRole).toBool());
    tick("a");
    EXPECT_TRUE(value(sidebar, logs, SidebarView::TickedRole).toBool());
    // Unticking "a" clears the flag again, so the flag tracks the current selection rather than
    // any past tick.
    model->setSelected(item("a"), false);
    EXPECT_FALSE(value(sidebar, logs, SidebarView::TickedRole).toBool());
}

TEST_F(Sidebar, CountsTheSafeListItemsAndFolders) {
    SidebarView& sidebar = *root().sidebar();
    EXPECT_EQ(trailing(sidebar, SidebarDestination::safeList()), QString());
    // Items exist only after a scan, so item() needs it. The expected 3 is two safe-listed items
    // plus one safe folder.
    scan();
    model->addToSafeList(item("a"));
    model->addToSafeList(item("c"));
    model->settings().store().addSafeFolder("/home/tester/keep");
    // The retry allows for the count arriving after the settings change rather than at once.
    TRY_EXPECT_EQ(trailing(sidebar, SidebarDestination::safeList()), QStringLiteral("3"));
}

TEST_F(Sidebar, RescanIsOfferedOnCategoryRowsWhenNothingForbidsIt) {
    SidebarView& sidebar = *root().sidebar();
    std::unique_ptr<QMenu> menu;
    // The storage row is not a category, so it gets no menu at all.
    EXPECT_EQ(sidebar.contextMenu(sidebar.indexOf(SidebarDestination::storage()), nullptr),
              nullptr);
    QAction* rescan = rescanAction(sidebar, CategoryID::logs, menu);
    ASSERT_TRUE(rescan);
    EXPECT_EQ(rescan->text(), QStringLiteral("Rescan Logs"));
    EXPECT_TRUE(rescan->isEnabled());
    // "&" in a title shows as itself, not as a shortcut mark.
    EXPECT_EQ(rescanAction(sidebar, CategoryID::devices, menu)->text(),
              QStringLiteral("Rescan iPhone && iPad"));

    // While a full scan runs, every category's Rescan is disabled. This includes projects, whose
    // own scanner is not held.
    caches.hold();
    model->startScan();
    TRY_EXPECT_TRUE(model->isScanning());
    EXPECT_FALSE(rescanAction(sidebar, CategoryID::projects, menu)->isEnabled());
    caches.release();
    TRY_EXPECT_TRUE(!model->isBusyScanning());

    // One category rescanning: its row (and those its scanner fills) wait, the others don't.
    caches.hold();
    // Comparing the call count confirms the triggered rescan has reached the caches scanner before
    // the rows are checked.
    const int calls = caches.calls();
    rescanAction(sidebar, CategoryID::logs, menu)->trigger();
    TRY_EXPECT_EQ(caches.calls(), calls + 1);
    EXPECT_FALSE(rescanAction(sidebar, CategoryID::logs, menu)->isEnabled());
    // Projects is filled by the other fake scanner, so it stays available while logs rescans.
    EXPECT_TRUE(rescanAction(sidebar, CategoryID::projects, menu)->isEnabled());
    caches.release();
    TRY_EXPECT_TRUE(!model->isBusyScanning());

    // An open cleanup sheet, before it is confirmed.
    tick("a");
    // Preparing a cleanup leaves a pending cleanup in the model, which is checked before Rescan is
    // read.
    model->prepareCleanup();
    ASSERT_TRUE(model->cleanup());
    EXPECT_FALSE(rescanAction(sidebar, CategoryID::projects, menu)->isEnabled());
}

TEST_F(Sidebar, ARightClickOnlyOpensTheRowsMenu) {
    scan();
    SidebarView& sidebar = *root().sidebar();
    QListView* list = sidebar.list();
    const auto largeFiles = SidebarDestination::category(CategoryID::largeFiles);
    const auto logs = SidebarDestination::category(CategoryID::logs);
    // The context menu is its own top-level window, so the test finds it among the visible
    // top-level widgets.
    auto openMenu = [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) {
                return menu;
            }
        }
        return static_cast<QMenu*>(nullptr);
    };
    // Each row is tried once with nothing ticked and once with "a" ticked.
    for (const bool ticked : {false, true}) {
        SCOPED_TRACE(ticked ? "an item ticked" : "nothing ticked");
        if (ticked) {
            tick("a");
        }
        for (const auto& row : {largeFiles, logs}) {
            // Scrolling first keeps the row's visual rectangle inside the viewport, so the click
            // lands on it.
            list->scrollTo(sidebar.indexOf(row));
            QTest::mouseClick(list->viewport(), Qt::RightButton, {},
                              list->visualRect(sidebar.indexOf(row)).center());
            TRY_EXPECT_TRUE(openMenu() != nullptr);
            QMenu* menu = openMenu();
            ASSERT_TRUE(menu);
            EXPECT_TRUE(menu->actions().first()->text().startsWith(QStringLiteral("Rescan ")));
            menu->close();
            TRY_EXPECT_TRUE(openMenu() == nullptr);
            // Events are flushed so that any navigation the click posted would have taken effect
            // before the checks.
            QCoreApplication::processEvents();
            // The right-click must neither move to the row nor queue a move, and the highlight
            // stays on the dashboard.
            EXPECT_EQ(model->destination(), SidebarDestination::overview());
            EXPECT_EQ(model->pendingDestination(), std::nullopt);
            EXPECT_EQ(list->currentIndex(), sidebar.indexOf(SidebarDestination::overview()));
        }
    }
}

// The tooltip the sidebar shows over the middle of row's title (empty when it shows none).
QString tooltipOver(SidebarView& sidebar, const SidebarDestination& row) {
    QListView* list = sidebar.list();
    // Scrolling makes visualRect valid for rows below the fold.
    list->scrollTo(sidebar.indexOf(row));
    const QPoint at = list->visualRect(sidebar.indexOf(row)).center();
    // Sending the help event directly skips the tooltip delay. Whether the tooltip is then visible
    // decides the result.
    QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

TEST(SidebarInRussian, AShortenedNameHasTheWholeNameAsItsTooltip) {
    // Russian is installed for the whole application, and restoreEnglish at the end resets it for
    // later tests.
    app::InterfaceLanguage::install("ru", testing::widgetApplication());
    {
        // The inner scope destroys the sidebar and model before English is restored.
        auto model = testing::makeModel(testing::fakeEnvironment({}));
        SidebarView sidebar(*model);
        // At the minimum sidebar width the xcode name still fits while the leftovers name is
        // shortened.
        sidebar.resize(RootView::kSidebarMinimum, 900);
        sidebar.show();
        // A name that fits shows no tooltip.
        EXPECT_EQ(tooltipOver(sidebar, SidebarDestination::category(CategoryID::xcode)), QString());
        const auto leftovers = SidebarDestination::category(CategoryID::leftovers);
        const QString name = value(sidebar, leftovers, Qt::DisplayRole).toString();
        // This guards that the translation took effect; otherwise the tooltip check would test
        // English.
        ASSERT_TRUE(name.startsWith(QStringLiteral("Остатки"))) << name.toStdString();
        // The tooltip is the whole, unshortened name passed through tooltipText.
        EXPECT_EQ(tooltipOver(sidebar, leftovers), tooltipText(name));
    }
    testing::restoreEnglish();
}

} // namespace
} // namespace tarvik::views
