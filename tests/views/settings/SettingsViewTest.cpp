// The Settings window over a real model: the scan folders with the store's last-folder rule and
// the chooser, and the Full Disk Access state probed again.

#include "views/settings/SettingsView.h"

#include "../../app/AppTestKit.h"
#include "../ViewsTestKit.h"
#include "SettingsTestKit.h"

#include "app/InterfaceLanguage.h"
#include "model/Text.h"
#include "views/look/Buttons.h"

#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <atomic>

namespace tarvik::views {
namespace {

struct SettingsFixture : ::testing::Test {
    // The answer of the fake hasFullDiskAccess probe. The lambda holds its own shared_ptr copy, so
    // a test can flip the flag after the model is built, and the next probe sees it.
    std::shared_ptr<std::atomic<bool>> access = std::make_shared<std::atomic<bool>>(false);
    // Counts the calls to openFullDiskAccessSettings. It stays 0 when the model is built without
    // the permission, because then no hook is installed.
    std::shared_ptr<std::atomic<int>> opened = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<app::AppModel> model;

    // Each test starts with a model that has the permission. A test that needs the system without
    // it calls makeModel(false), which replaces this model.
    void SetUp() override { makeModel(true); }
    // A system with a Full Disk Access permission and its settings pane, or one without.
    void makeModel(bool withPermission) {
        // The widget application has to exist before the model or any widget is created.
        testing::widgetApplication();
        app::AppEnvironment environment = testing::fakeEnvironment({});
        environment.hasFullDiskAccess = [flag = access] { return flag->load(); };
        // Leaving openFullDiskAccessSettings unset is what makes a system without the permission.
        // The Access page then shows its no-permission text and has no buttons.
        if (withPermission) {
            environment.openFullDiskAccessSettings = [count = opened] { ++*count; };
        }
        model = testing::makeModel(std::move(environment));
    }
    // FolderChooser::setCurrent is static, so the fake chooser a test installs would otherwise
    // stay in place and answer the folder dialogs of the next test.
    void TearDown() override { FolderChooser::setCurrent(nullptr); }

    // The store behind the model's settings, where added and removed folders land.
    services::SettingsStore& store() { return model->settings().store(); }
};

// Only visible path labels are collected, in layout order, so the list matches what the user sees.
QStringList shownFolders(QWidget& view) {
    QStringList result;
    for (QLabel* label : testing::visibleChildren<QLabel>(view, "settings.folderPath")) {
        result.append(label->text());
    }
    return result;
}

// ASSERT_LT returns only from this void helper, not from the test. A missing row fails the test
// but does not click anything.
void removeRow(QWidget& view, int row) {
    const auto buttons = testing::visibleChildren<LinkButton>(view, "settings.remove");
    ASSERT_LT(row, static_cast<int>(buttons.size()));
    buttons[static_cast<std::size_t>(row)]->click();
}

// The window has a fixed size of 600 by 440, with Scan Folders before Access.
TEST_F(SettingsFixture, HasTwoTabsInAFixedWindow) {
    SettingsView view(*model);
    view.show();
    EXPECT_EQ(view.size(), QSize(600, 440));
    auto* tabs = view.findChild<QTabWidget*>("settings.tabs");
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Scan Folders");
    EXPECT_EQ(tabs->tabText(1), "Access");
}

// The store starts with the home folder, shown as "~". Of the three chosen paths, the repeated
// /media/disk/src is added only once, and the path under the home folder is shown abbreviated.
TEST_F(SettingsFixture, FoldersAreAddedOnceRemovedAndTheLastOneBecomesTheHomeFolder) {
    SettingsView view(*model);
    view.show();
    EXPECT_EQ(shownFolders(view), QStringList({"~"}));

    auto chooser = std::make_shared<testing::FakeFolderChooser>(
        QStringList({"/media/disk/src", "/home/tester/Projects", "/media/disk/src"}));
    FolderChooser::setCurrent(chooser);
    view.findChild<QPushButton*>("settings.addFolder")->click();
    // The chooser is asked for several folders at once, with "Add" as its accept label.
    EXPECT_EQ(chooser->requests.front().acceptLabel, "Add");
    EXPECT_TRUE(chooser->requests.front().multiple);
    // The TRY form is used wherever the rows may change after the click has returned.
    TRY_EXPECT_EQ(shownFolders(view), QStringList({"~", "/media/disk/src", "~/Projects"}));

    // Row 0 is "~". Removing it leaves the two added folders.
    removeRow(view, 0);
    TRY_EXPECT_EQ(shownFolders(view), QStringList({"/media/disk/src", "~/Projects"}));
    // After the first removal, row 1 is "~/Projects".
    removeRow(view, 1);
    TRY_EXPECT_EQ(shownFolders(view), QStringList({"/media/disk/src"}));
    // Removing the only folder left never leaves the list empty: the home folder comes back in its
    // place.
    removeRow(view, 0);
    TRY_EXPECT_EQ(shownFolders(view), QStringList({"~"}));
    // The store keeps the absolute home path. "~" is only how the view shows it.
    EXPECT_EQ(store().scanRoots(), std::vector<std::string>{"/home/tester"});

    // A chooser that answers with no folders acts like a cancelled dialog, and the list stays as
    // it was.
    FolderChooser::setCurrent(std::make_shared<testing::FakeFolderChooser>(QStringList()));
    view.findChild<QPushButton*>("settings.addFolder")->click();
    EXPECT_EQ(shownFolders(view), QStringList({"~"}));
}

// With the flag false, the page says access is off. Open Privacy calls the environment's hook
// exactly once.
TEST_F(SettingsFixture, CheckAgainShowsTheNewAccessState) {
    SettingsView view(*model);
    view.show();
    view.findChild<QTabWidget*>("settings.tabs")->setCurrentIndex(1);
    EXPECT_EQ(testing::textOf<QLabel>(view, "settings.accessTitle"), "Full Disk Access is off");
    EXPECT_EQ(view.findChild<QLabel*>("settings.accessIcon")->property("symbol").toString(),
              "circle.dashed");
    EXPECT_TRUE(view.findChild<QPushButton*>("settings.openPrivacy")->isVisibleTo(&view));
    view.findChild<QPushButton*>("settings.openPrivacy")->click();
    EXPECT_EQ(opened->load(), 1);

    // Only the flag changes here. The view learns of it through Check Again, which probes the
    // system again.
    access->store(true);
    view.findChild<QPushButton*>("settings.checkAgain")->click();
    TRY_EXPECT_EQ(view.findChild<QLabel*>("settings.accessTitle")->text(),
                  QStringLiteral("Full Disk Access is on"));
    EXPECT_EQ(view.findChild<QLabel*>("settings.accessIcon")->property("symbol").toString(),
              "checkmark.circle.fill");
    // The Open Privacy button stays visible even after access is on.
    EXPECT_TRUE(view.findChild<QPushButton*>("settings.openPrivacy")->isVisibleTo(&view));
}

TEST_F(SettingsFixture, WithoutTheSystemPermissionAccessSaysHowTarvikReadsAndHasNoButtons) {
    // Replaces the model that SetUp built with the permission.
    makeModel(false);
    SettingsView view(*model);
    view.show();
    view.findChild<QTabWidget*>("settings.tabs")->setCurrentIndex(1);
    EXPECT_EQ(testing::textOf<QLabel>(view, "settings.accessTitle"), "No extra permission needed");
    EXPECT_EQ(view.findChild<QLabel*>("settings.accessIcon")->property("symbol").toString(),
              "checkmark.circle.fill");
    EXPECT_EQ(testing::textOf<QLabel>(view, "settings.accessAbout"),
              "Tarvik reads files as the user who runs it, so it needs no other permission. When "
              "it can't read a folder, the notes of the category say so. Tarvik reads files only "
              "on this computer, for example to compare duplicates, and sends nothing anywhere.");
    auto* page = view.findChild<QWidget*>("settings.access");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->findChildren<QPushButton*>().isEmpty());
    for (QLabel* label : page->findChildren<QLabel*>()) {
        // No label on this page may name the platform's permission terms, since this system has no
        // such permission.
        for (const char* word : {"macOS", "Full Disk Access", "Privacy", "Safari"}) {
            EXPECT_FALSE(label->text().contains(QLatin1String(word)))
                << label->text().toStdString();
        }
    }

    // A new look at the system changes nothing here.
    access->store(true);
    // The model does take in the new probe, as the next line waits for, yet the page keeps its
    // no-permission text.
    model->refreshSystemState();
    TRY_EXPECT_EQ(model->fullDiskAccess(), true);
    EXPECT_EQ(testing::textOf<QLabel>(view, "settings.accessTitle"), "No extra permission needed");
}

// Japanese has no spaces to wrap at: the tabs' lines still wrap and the buttons keep room
// around their labels.
TEST(SettingsInJapanese, EveryTextFitsItsLineOrButton) {
    // This test has no fixture. It installs Japanese for the whole application, so English has to
    // be restored at the end for any later test.
    QApplication& application = testing::widgetApplication();
    app::InterfaceLanguage::install("ja", application);
    {
        auto model = testing::makeModel(testing::fakeEnvironment({}));
        SettingsView view(*model);
        view.show();
        auto* tabs = view.findChild<QTabWidget*>("settings.tabs");
        ASSERT_TRUE(tabs);
        for (int tab = 0; tab < tabs->count(); ++tab) {
            tabs->setCurrentIndex(tab);
            // Layouts are settled after each tab switch, so that cutTexts measures this tab's
            // widgets at their final sizes.
            testing::settleLayouts(view);
            const QStringList cut = testing::cutTexts(view);
            EXPECT_TRUE(cut.isEmpty()) << tab << ": " << cut.join(" | ").toStdString();
        }
    }
    testing::restoreEnglish();
}

} // namespace
} // namespace tarvik::views
