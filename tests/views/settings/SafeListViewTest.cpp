// The safe list over a real model: rows newest first with their details, the reveal button
// only for a path that exists, taking entries off, and adding folders through the chooser.

#include "views/settings/SafeListView.h"

#include "../../app/AppTestKit.h"
#include "../ViewsTestKit.h"
#include "SettingsTestKit.h"

#include "model/CategoryID.h"
#include "platform/UserDefaults.h"
#include "views/look/Buttons.h"
#include "views/look/ElidedLabel.h"
#include "views/look/Texts.h"

#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace tarvik::views {
namespace {

using model::CategoryID;
using services::SettingsStore;

// Two large files of 10 bytes each, one in /data/a and one in /data/b, so a safe folder visibly
// removes one of them from the results.
struct SafeListFixture : ::testing::Test {
    testing::FakeScanner scanner{
        {CategoryID::largeFiles},
        {{CategoryID::largeFiles,
          testing::outputOf({testing::trashItem("/data/a/big.iso", CategoryID::largeFiles,
                                                {"/data/a/big.iso"}, 10),
                             testing::trashItem("/data/b/other.iso", CategoryID::largeFiles,
                                                {"/data/b/other.iso"}, 10)})}}};
    std::unique_ptr<app::AppModel> model;

    // The model is built before each test body, so tests can fill its settings store before making
    // the view.
    void SetUp() override {
        testing::widgetApplication();
        model = testing::makeModel(testing::fakeEnvironment({&scanner}));
    }
    // The folder chooser is process-wide; resetting it keeps one test's fake out of the next test.
    void TearDown() override { FolderChooser::setCurrent(nullptr); }

    SettingsStore& store() { return model->settings().store(); }
    std::chrono::system_clock::time_point now() const { return model->environment().now(); }

    // Runs a full scan and waits until the model is no longer busy, so the results are final.
    void scan() {
        model->startScan();
        ASSERT_TRUE(testing::waitFor([&] { return !model->isBusyScanning(); }));
    }
    // The number of large files in the model's current result; a safe folder lowers it without a
    // new scan.
    std::size_t largeFiles() const { return model->result(CategoryID::largeFiles).items.size(); }
};

// One entry per visible row, in creation order, with an empty text for a row that has no visible
// title, so the row count is kept.
QStringList titles(QWidget& view, const QString& rowName) {
    QStringList result;
    for (QWidget* row : testing::visibleChildren<QWidget>(view, rowName)) {
        const auto labels = testing::visibleChildren<ElidedLabel>(*row, "safeList.title");
        result.append(labels.empty() ? QString() : labels.front()->text());
    }
    return result;
}

TEST_F(SafeListFixture, EmptyListsShowTheirEmptyRowsAndZeroCounts) {
    SafeListView view(*model);
    view.show();
    EXPECT_EQ(testing::textOf<QLabel>(view, "safeList.counts"), "0 items · 0 folders");
    EXPECT_EQ(testing::textOf<QLabel>(view, "safeList.item.empty"), "No items yet.");
    EXPECT_EQ(testing::textOf<QLabel>(view, "safeList.folder.empty"), "No folders yet.");
}

TEST_F(SafeListFixture, RowsShowNewestItemFirstFoldersInOrderWithTheirDetails) {
    // A folder that really exists, so its row gets a reveal button.
    QTemporaryDir existing;
    ASSERT_TRUE(existing.isValid());
    const std::string kept = existing.path().toStdString();
    // Known category, size 0, added three days ago, under the home folder, which is shown as "~".
    SettingsStore::SafeItemInfo full{"Big.iso",
                                     "largeFiles",
                                     "detail not shown",
                                     "/home/tester/big.iso",
                                     std::nullopt,
                                     0,
                                     now() - std::chrono::hours(72)};
    // An unknown category falls back to the "doc" icon; 2,000 bytes shows as "2 KB"; the path is
    // the existing folder.
    SettingsStore::SafeItemInfo renamed{"Old", "noSuchCategory", "", kept, std::nullopt, 2'000,
                                        now()};
    // Two ids have details. "/gone/away/" has none and is shown by its last part with its whole
    // path as detail; "plain-id" has no details and no detail line.
    store().setSafeItems({"full", "/gone/away/", "plain-id", "renamed"});
    store().setSafeItemInfo({{"full", full}, {"renamed", renamed}});
    store().setSafeFolders({"/data/x", "/home/tester", "/home/tester/Projects"});

    SafeListView view(*model);
    view.show();
    EXPECT_EQ(testing::textOf<QLabel>(view, "safeList.counts"), "4 items · 3 folders");
    // Items are shown in reverse of their stored order, newest first, while folders keep their
    // stored order.
    EXPECT_EQ(titles(view, "safeList.item"), QStringList({"Old", "plain-id", "away", "Big.iso"}));
    EXPECT_EQ(titles(view, "safeList.folder"), QStringList({"x", "tester", "Projects"}));
    // Dividers between rows, none above a card's first row: 3 + 2.
    EXPECT_EQ(testing::visibleChildren<QWidget>(view, "safeList.divider").size(), 5U);

    struct Expected {
        QString icon;
        QString detail; // "<none>": no detail line
        bool reveal;
    };
    // In displayed order: "renamed", "plain-id", "/gone/away/", "full".
    const std::vector<Expected> expected = {
        {"doc", QStringLiteral("2 KB · added just now · ") + existing.path(), true},
        {"doc", "<none>", false},
        {"doc", "/gone/away/", false},
        {qs(std::string(model::systemImage(CategoryID::largeFiles))),
         qs(model::title(CategoryID::largeFiles)) + " · 0 bytes · added " +
             relativeDate(*model, full.added) + " · ~/big.iso",
         false},
    };
    const auto rows = testing::visibleChildren<QWidget>(view, "safeList.item");
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        SCOPED_TRACE(index);
        const auto icon = testing::visibleChildren<QLabel>(*rows[index], "safeList.icon");
        ASSERT_EQ(icon.size(), 1U);
        // The icon is compared by its "symbol" property, not by its image.
        EXPECT_EQ(icon.front()->property("symbol").toString(), expected[index].icon);
        const auto detail = testing::visibleChildren<ElidedLabel>(*rows[index], "safeList.detail");
        EXPECT_EQ(detail.empty() ? QStringLiteral("<none>") : detail.front()->text(),
                  expected[index].detail);
        EXPECT_EQ(testing::visibleChildren<QToolButton>(*rows[index], "safeList.reveal").size(),
                  expected[index].reveal ? 1U : 0U);
    }
    // Folders: the "~" form, and the home folder as "~".
    const auto folders = testing::visibleChildren<QWidget>(view, "safeList.folder");
    ASSERT_EQ(folders.size(), 3U);
    // The fake home folder is /home/tester, so it shows as "~".
    EXPECT_EQ(testing::textOf<ElidedLabel>(*folders[1], "safeList.detail"), "~");
    EXPECT_EQ(testing::textOf<ElidedLabel>(*folders[2], "safeList.detail"), "~/Projects");
}

TEST_F(SafeListFixture, RemovingTakesTheEntryOffAtOnceAndAFolderLeavesResultsAlone) {
    // Three ids with no details and one safe folder, /data/b.
    store().setSafeItems({"a", "b", "c"});
    store().setSafeFolders({"/data/b"});
    scan();
    ASSERT_EQ(largeFiles(), 1U); // the one in /data/b is safe
    SafeListView view(*model);
    view.show();
    auto rows = testing::visibleChildren<QWidget>(view, "safeList.item");
    ASSERT_EQ(rows.size(), 3U);
    // The middle row is "b".
    testing::visibleChildren<LinkButton>(*rows[1], "safeList.remove").front()->click();
    // The store changes at once; the view follows on later events, hence the wait below.
    EXPECT_EQ(store().safeItems(), (std::vector<std::string>{"a", "c"}));
    // "b" is gone, and the others are still newest first.
    TRY_EXPECT_EQ(titles(view, "safeList.item"), QStringList({"c", "a"}));
    // The count uses the singular for one folder.
    EXPECT_EQ(testing::textOf<QLabel>(view, "safeList.counts"), "2 items · 1 folder");

    const auto folder = testing::visibleChildren<QWidget>(view, "safeList.folder");
    testing::visibleChildren<LinkButton>(*folder.front(), "safeList.remove").front()->click();
    EXPECT_TRUE(store().safeFolders().empty());
    TRY_EXPECT_EQ(testing::textOf<QLabel>(view, "safeList.folder.empty"), "No folders yet.");
    EXPECT_EQ(largeFiles(), 1U); // back only with the next scan
}

TEST_F(SafeListFixture, AddingFoldersDropsWhatTheyHoldAndCancellingChangesNothing) {
    scan();
    ASSERT_EQ(largeFiles(), 2U);
    SafeListView view(*model);
    view.show();
    auto* add = testing::findVisible<SecondaryButton>(view, "safeList.addFolder");
    ASSERT_TRUE(add);

    // An empty answer acts as a cancelled chooser.
    auto cancel = std::make_shared<testing::FakeFolderChooser>(QStringList());
    FolderChooser::setCurrent(cancel);
    add->click();
    EXPECT_TRUE(store().safeFolders().empty());
    EXPECT_EQ(largeFiles(), 2U);
    ASSERT_EQ(cancel->requests.size(), 1U);
    // The request asks for several folders at once, with this button label.
    EXPECT_EQ(cancel->requests.front().acceptLabel, "Add to Safe List");
    EXPECT_TRUE(cancel->requests.front().multiple);

    // The home folder and "/" are refused; the others are added in the chooser's order.
    FolderChooser::setCurrent(std::make_shared<testing::FakeFolderChooser>(
        QStringList({"/data/a", "/home/tester", "/", "/data/z/"})));
    add->click();
    // "/data/z/" is stored without its trailing slash.
    EXPECT_EQ(store().safeFolders(), (std::vector<std::string>{"/data/a", "/data/z"}));
    // /data/a holds big.iso, so only the file in /data/b remains.
    EXPECT_EQ(largeFiles(), 1U);
    TRY_EXPECT_EQ(titles(view, "safeList.folder"), QStringList({"a", "z"}));
}

// The user edits the safe folders in the settings file while the window is open, with an editor
// that renames its copy over the file or one that rewrites it in place. The next change of
// another setting (the size filter) reads the file again, and the screen shows their list at
// once; taking a folder off then leaves their other entry in the file.
TEST_F(SafeListFixture, ShowsTheListEditedInTheFileOnceItIsReadAgain) {
    // The same steps run once with an editor that replaces the file and once with one that
    // rewrites it in place.
    for (const bool byRename : {true, false}) {
        SCOPED_TRACE(byRename ? "renamed over it" : "in place");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::string path = folder.filePath(QStringLiteral("defaults.json")).toStdString();
        std::ofstream(path) << R"({"safeFolders": ["/data/Keep1", "/data/Keep2"]})";
        app::AppEnvironment environment = testing::fakeEnvironment({&scanner});
        environment.defaults = std::make_shared<platform::JsonFileUserDefaults>(path);
        // Each pass gets its own model over its own file; the fixture's model is not used here.
        auto window = testing::makeModel(std::move(environment));
        SafeListView view(*window);
        view.show();
        ASSERT_EQ(titles(view, "safeList.folder"), QStringList({"Keep1", "Keep2"}));

        const std::string edit = R"({"safeFolders": ["/data/Keep1", "/data/Keep3"]})";
        if (byRename) {
            std::ofstream(path + ".new") << edit;
            ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
        } else {
            // The file is truncated and rewritten, so it keeps its identity on disk.
            std::ofstream(path, std::ios::trunc) << edit;
        }
        // Changing another setting makes the model read the file again.
        window->setStoredSizeFilter(10'000'000);
        EXPECT_EQ(titles(view, "safeList.folder"), QStringList({"Keep1", "Keep3"}));
        EXPECT_EQ(testing::textOf<QLabel>(view, "safeList.counts"), "0 items · 2 folders");

        const auto rows = testing::visibleChildren<QWidget>(view, "safeList.folder");
        ASSERT_EQ(rows.size(), 2U);
        // Row 0 is "Keep1".
        testing::visibleChildren<LinkButton>(*rows[0], "safeList.remove").front()->click();
        TRY_EXPECT_EQ(titles(view, "safeList.folder"), QStringList({"Keep3"}));
        // Reads the file afresh to check what is on disk, not what the model holds.
        EXPECT_EQ(platform::JsonFileUserDefaults(path).stringList("safeFolders"),
                  platform::StringList{"/data/Keep3"});
    }
}

} // namespace
} // namespace tarvik::views
