// The stores as the model uses them: the safe list filters scans, the scan folders and safe
// folders reach the scanners, and only scans that ran to their end are recorded.

#include "AppTestKit.h"

#include "app/AppModel.h"
#include "model/DockerOperation.h"
#include "platform/UserDefaults.h"
#include "services/StatsStore.h"
#include "support/FixtureTree.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvik::app {
namespace {

using model::CategoryID;
using testing::FakeScanner;
using testing::outputOf;
using testing::trashItem;

const std::string kHome = "/home/tester";

model::CleanupItem dockerItem(const std::string& name) {
    model::CleanupItem item;
    item.id = "docker:volume:" + name;
    item.category = CategoryID::docker;
    item.removal = model::DockerRemoval{model::DockerVolume{name, "2024"}};
    return item;
}

std::vector<std::string> idsOf(const model::CategoryResult& result) {
    std::vector<std::string> ids;
    for (const model::CleanupItem& item : result.items) {
        ids.push_back(item.id);
    }
    return ids;
}

TEST(AppModelStores, TheSafeListAndTheScanFoldersShapeTheScan) {
    model::CleanupItem inProject = trashItem("inProject", CategoryID::projects, {"/elsewhere/x"});
    inProject.projectPath = kHome + "/Code/keep/app";
    FakeScanner projects(
        {CategoryID::projects, CategoryID::docker},
        {{CategoryID::projects,
          outputOf({trashItem("holder", CategoryID::projects, {kHome + "/Code"}),
                    trashItem("inside", CategoryID::projects, {kHome + "/Code/keep/node_modules"}),
                    trashItem("sibling", CategoryID::projects, {kHome + "/Code/keeper"}), inProject,
                    trashItem("listed", CategoryID::projects, {kHome + "/Other"})})},
         {CategoryID::docker, outputOf({dockerItem("kept"), dockerItem("safe")})}});
    auto model = testing::makeModel(testing::fakeEnvironment({&projects}));
    services::SettingsStore& settings = model->settings().store();
    settings.addSafeFolder(kHome + "/Code/keep");
    settings.addSafeItem(trashItem("listed", CategoryID::projects, {kHome + "/Other"}));
    settings.addSafeItem(dockerItem("safe"));
    settings.addRoot("/media/disk/work");

    model->startScan();
    ASSERT_TRUE(testing::waitFor([&] { return model->hasScanned(); }));
    EXPECT_EQ(idsOf(model->result(CategoryID::projects)), std::vector<std::string>{"sibling"});
    EXPECT_EQ(idsOf(model->result(CategoryID::docker)),
              std::vector<std::string>{"docker:volume:kept"});
    const auto context = projects.lastContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->roots, (std::vector<std::string>{kHome, "/media/disk/work"}));
    EXPECT_EQ(context->safeFolders, std::set<std::string>{kHome + "/Code/keep"});
}

TEST(AppModelStores, OnlyAScanThatRanToItsEndIsRecorded) {
    FakeScanner logs({CategoryID::logs},
                     {{CategoryID::logs, outputOf({trashItem("l", CategoryID::logs, {}, 42)})}});
    auto model = testing::makeModel(testing::fakeEnvironment({&logs}));
    logs.hold();
    model->startScan();
    ASSERT_TRUE(testing::waitFor([&] { return logs.waiting() == 1; }));
    model->stopScan();
    ASSERT_TRUE(testing::waitFor([&] { return model->hasScanned() && !model->isScanning(); }));
    EXPECT_FALSE(model->stats().stats().lastScan);

    logs.release();
    QSignalSpy stats(&model->stats(), &StatsModel::statsChanged);
    model->startScan();
    ASSERT_TRUE(testing::waitFor([&] { return !model->isScanning(); }));
    ASSERT_TRUE(model->stats().stats().lastScan);
    EXPECT_EQ(model->stats().stats().lastScan->found, 42);
    EXPECT_GE(stats.count(), 1);
}

TEST(AppModelStores, TheSettingsSignalEachRealChange) {
    auto model = testing::makeModel(testing::fakeEnvironment({}));
    QSignalSpy roots(&model->settings(), &SettingsModel::scanRootsChanged);
    QSignalSpy folders(&model->settings(), &SettingsModel::safeFoldersChanged);
    model->settings().store().addRoot("/media/disk");
    model->settings().store().addRoot("/media/disk");
    model->settings().store().addSafeFolder(kHome + "/Keep");
    EXPECT_EQ(roots.count(), 1);
    EXPECT_EQ(folders.count(), 1);
}

// A settings file that can't be read (here a link in its place, which is never read through)
// is said once at start, and neither the start nor a change writes over it.
TEST(AppModelStores, ASettingsFileThatCantBeReadIsSaidAndLeftAsItIs) {
    testing::FixtureTree tree;
    const std::string stored = R"({"ignoredItems": ["keep-me"]})";
    const std::string elsewhere = tree.fileWithContent("dotfiles/defaults.json", stored);
    const std::string path = tree.symlink(elsewhere, "config/Tarvik/defaults.json");
    app::AppEnvironment environment = testing::fakeEnvironment({});
    environment.defaults = std::make_shared<platform::JsonFileUserDefaults>(path);
    auto model = testing::makeModel(std::move(environment));
    ASSERT_TRUE(model->toast());
    EXPECT_NE(model->toast()->toStdString().find("can't read its settings file"), std::string::npos)
        << model->toast()->toStdString();
    EXPECT_EQ(model->toastKind(), AppModel::ToastKind::warning);
    model->settings().store().addSafeItem(trashItem("new", CategoryID::logs, {kHome + "/x.log"}));
    model->stats().store().recordCleanup(10, 0, 1);
    model.reset();
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(testing::contentOf(elsewhere), stored);
}

// The text of a defaults file holding a safe folder and statistics with the given history length.
std::string settingsWithHistory(testing::FixtureTree& tree, std::size_t length) {
    nlohmann::json stats = {{"firstUse", 100},
                            {"cleanedBytes", 5},
                            {"cleanups", 1},
                            {"itemsRemoved", 2},
                            {"history", nlohmann::json::array()}};
    for (std::size_t index = 0; index < length; ++index) {
        stats["history"].push_back({{"id", "0F3A1C2B-1111-4222-8333-944455556610"},
                                    {"date", index},
                                    {"movedToTrash", 1},
                                    {"removedByTools", 0},
                                    {"items", 1}});
    }
    const std::string path = tree.path("history/defaults.json");
    {
        platform::JsonFileUserDefaults defaults(path);
        defaults.setValue("safeFolders", platform::StringList{kHome + "/Keep"});
        const std::string text = stats.dump();
        defaults.setValue("usageStats", platform::Bytes(text.begin(), text.end()));
    }
    return testing::contentOf(path);
}

// A settings file that can't be read as a whole holds the safe list and the scan folders: the
// start keeps it byte for byte beside the new file, and says so once, as a warning.
TEST(AppModelStores, ASettingsFileThatCantBeParsedIsKeptBesideTheNewOne) {
    testing::FixtureTree tree;
    std::string garbage;
    for (int index = 0; garbage.size() < 4096; ++index) {
        garbage += static_cast<char>((index * 131 + 7) % 256);
    }
    std::string nesting;
    while (nesting.size() < 10 * 1024 * 1024) {
        nesting += "{\"a\":";
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"garbage", garbage},
        {"truncated", R"({"safeFolders": ["/home/tester/Keep"], "scanRoots": ["/med)"},
        {"nesting", nesting},
        {"array", R"(["/home/tester/Keep"])"},
    };
    for (const auto& [what, stored] : cases) {
        SCOPED_TRACE(what);
        const std::string folder = tree.folder("config-" + what + "/Tarvik");
        const std::string path =
            tree.fileWithContent("config-" + what + "/Tarvik/defaults.json", stored);
        app::AppEnvironment environment = testing::fakeEnvironment({});
        environment.defaults = std::make_shared<platform::JsonFileUserDefaults>(
            path, services::StatsStore::membersPastReadLimits);
        auto model = testing::makeModel(std::move(environment));
        EXPECT_TRUE(model->settings().store().safeFolders().empty());
        const auto aside = model->environment().defaults->setAsideFile();
        ASSERT_TRUE(aside);
        EXPECT_EQ(aside->rfind(path + ".unreadable-", 0), 0u) << *aside;
        EXPECT_EQ(testing::contentOf(*aside), stored);
        ASSERT_TRUE(model->toast());
        EXPECT_EQ(*model->toast(),
                  QStringLiteral("Tarvik couldn't read its settings file and kept it as %1. "
                                 "Settings start over from their defaults.")
                      .arg(QString::fromStdString(*aside)));
        EXPECT_EQ(model->toastKind(), AppModel::ToastKind::warning);
        model.reset();
        EXPECT_TRUE(platform::JsonFileUserDefaults(path).bytes("usageStats"));
        // The new file, the one kept beside it and the writers' lock.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
            ++files;
        }
        EXPECT_EQ(files, 3u);
    }
}

// Statistics past their bounds cost only the statistics: the safe list and the scan folders read
// from the same file stay, the file as it was is kept beside the new one, and the start says so.
TEST(AppModelStores, StatisticsPastTheirBoundsCostOnlyTheStatistics) {
    testing::FixtureTree tree;
    for (const std::size_t length :
         {services::StatsStore::kHistoryReadLimit + 1, std::size_t{5000}}) {
        SCOPED_TRACE(length);
        const std::string stored = settingsWithHistory(tree, length);
        const std::string folder = tree.folder("config-" + std::to_string(length) + "/Tarvik");
        const std::string path = tree.fileWithContent(
            "config-" + std::to_string(length) + "/Tarvik/defaults.json", stored);
        app::AppEnvironment environment = testing::fakeEnvironment({});
        environment.defaults = std::make_shared<platform::JsonFileUserDefaults>(
            path, services::StatsStore::membersPastReadLimits);
        auto model = testing::makeModel(std::move(environment));
        EXPECT_EQ(model->settings().store().safeFolders(),
                  std::vector<std::string>{kHome + "/Keep"});
        EXPECT_TRUE(model->stats().stats().history.empty());
        EXPECT_EQ(model->stats().stats().cleanups, 0);
        const auto aside = model->environment().defaults->setAsideFile();
        ASSERT_TRUE(aside);
        EXPECT_EQ(testing::contentOf(*aside), stored);
        ASSERT_TRUE(model->toast());
        EXPECT_EQ(*model->toast(),
                  QStringLiteral("Tarvik couldn't read its usage statistics and kept its settings "
                                 "file as %1. The statistics start over; your other settings are "
                                 "kept.")
                      .arg(QString::fromStdString(*aside)));
        EXPECT_EQ(model->toastKind(), AppModel::ToastKind::warning);
        model.reset();
        const platform::JsonFileUserDefaults again(path,
                                                   services::StatsStore::membersPastReadLimits);
        EXPECT_EQ(again.stringList("safeFolders"), platform::StringList{kHome + "/Keep"});
        ASSERT_TRUE(again.bytes("usageStats"));
        EXPECT_TRUE(services::StatsStore::decode(*again.bytes("usageStats")));
        // The new file, the one kept beside it and the writers' lock.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
            ++files;
        }
        EXPECT_EQ(files, 3u);
    }
}

// A settings file put back in place of a damaged one between the start's reading and its first
// write (a copy restored from a backup) is what the safe list comes from: it is neither set
// aside nor written over with what was read before.
TEST(AppModelStores, ASettingsFileReplacedDuringTheStartIsTheOneUsed) {
    testing::FixtureTree tree;
    const std::string path = tree.fileWithContent(
        "config/Tarvik/defaults.json",
        settingsWithHistory(tree, services::StatsStore::kHistoryReadLimit + 1));
    auto defaults = std::make_shared<platform::JsonFileUserDefaults>(
        path, services::StatsStore::membersPastReadLimits);
    const std::string restored = tree.fileWithContent(
        "backup.json",
        R"({"safeFolders": ["/home/tester/Restored"], "scanRoots": ["/media/disk"]})");
    ASSERT_EQ(::rename(restored.c_str(), path.c_str()), 0);

    app::AppEnvironment environment = testing::fakeEnvironment({});
    environment.defaults = defaults;
    auto model = testing::makeModel(std::move(environment));
    EXPECT_EQ(model->settings().store().safeFolders(),
              std::vector<std::string>{kHome + "/Restored"});
    EXPECT_EQ(model->settings().store().scanRoots(), std::vector<std::string>{"/media/disk"});
    EXPECT_FALSE(defaults->setAsideFile());
    EXPECT_FALSE(model->toast());
    model->settings().store().addSafeFolder(kHome + "/Added");
    model.reset();
    const platform::JsonFileUserDefaults again(path);
    EXPECT_EQ(again.stringList("safeFolders"),
              (platform::StringList{kHome + "/Restored", kHome + "/Added"}));
    EXPECT_EQ(again.stringList("scanRoots"), platform::StringList{"/media/disk"});
}

// Values the user wrote in the settings file while Tarvik runs are signalled as soon as a write
// of another setting (here the statistics a scan records) reads the file again, so that every
// screen showing one shows the user's; an unchanged value is not signalled.
TEST(AppModelStores, ValuesEditedInTheFileAreSignalledOnceReadAgain) {
    testing::FixtureTree tree;
    const std::string path = tree.fileWithContent(
        "config/Tarvik/defaults.json",
        R"({"safeFolders": ["/home/tester/A"], "scanRoots": ["/home/tester"], "sizeFilter": 1})");
    FakeScanner scanner{{CategoryID::logs}, {{CategoryID::logs, outputOf({})}}};
    app::AppEnvironment environment = testing::fakeEnvironment({&scanner});
    environment.defaults = std::make_shared<platform::JsonFileUserDefaults>(path);
    auto model = testing::makeModel(std::move(environment));
    QSignalSpy folders(&model->settings(), &SettingsModel::safeFoldersChanged);
    QSignalSpy roots(&model->settings(), &SettingsModel::scanRootsChanged);
    QSignalSpy sizeFilter(model.get(), &AppModel::sizeFilterChanged);

    const std::string edited = tree.fileWithContent(
        "edited.json",
        R"({"safeFolders": ["/home/tester/A", "/home/tester/B"], "scanRoots": ["/home/tester"],)"
        R"( "sizeFilter": 2})");
    ASSERT_EQ(::rename(edited.c_str(), path.c_str()), 0);
    model->startScan();
    ASSERT_TRUE(testing::waitFor([&] { return model->hasScanned() && !model->isScanning(); }));

    EXPECT_EQ(model->settings().store().safeFolders(),
              (std::vector<std::string>{"/home/tester/A", "/home/tester/B"}));
    EXPECT_EQ(folders.count(), 1);
    EXPECT_EQ(roots.count(), 0);
    EXPECT_EQ(model->storedSizeFilter(), 2);
    EXPECT_EQ(sizeFilter.count(), 1);
    model->setStoredSizeFilter(3);
    EXPECT_EQ(sizeFilter.count(), 2) << "its own change once";
}

// A folder or item the user put on the safe list by editing the settings file while Tarvik runs
// protects its items as soon as the file is read again (here by a change of the size filter):
// they leave the results and the selection, as after "Add Folder…". Entries the user takes off
// by hand bring nothing back, as taking one off the Safe List doesn't.
TEST(AppModelStores, SafeEntriesEditedInTheFileLeaveTheResultsOnceReadAgain) {
    testing::FixtureTree tree;
    const std::string path = tree.fileWithContent("config/Tarvik/defaults.json",
                                                  R"({"safeFolders": ["/home/tester/A"]})");
    const auto copy = [](const std::string& folder) {
        return testing::copyItem(kHome + "/" + folder + "/x.bin", "g");
    };
    FakeScanner scanner{{CategoryID::duplicates, CategoryID::logs},
                        {{CategoryID::duplicates, outputOf({copy("B"), copy("C"), copy("D")})},
                         {CategoryID::logs,
                          outputOf({trashItem("listed", CategoryID::logs, {kHome + "/E/x.log"}),
                                    trashItem("other", CategoryID::logs, {kHome + "/F/y.log"})})}}};
    app::AppEnvironment environment = testing::fakeEnvironment({&scanner});
    environment.defaults = std::make_shared<platform::JsonFileUserDefaults>(path);
    auto model = testing::makeModel(std::move(environment));
    model->startScan();
    ASSERT_TRUE(testing::waitFor([&] { return model->hasScanned() && !model->isScanning(); }));
    model->setSelected(copy("B"), true);
    model->setSelected(trashItem("listed", CategoryID::logs, {kHome + "/E/x.log"}), true);
    ASSERT_EQ(model->selection().size(), 2u);

    const auto editFile = [&](const std::string& text) {
        const std::string edited = tree.fileWithContent("edited.json", text);
        ASSERT_EQ(::rename(edited.c_str(), path.c_str()), 0);
    };
    editFile(
        R"({"safeFolders": ["/home/tester/A", "/home/tester/B"], "ignoredItems": ["listed"]})");
    model->setStoredSizeFilter(2);
    ASSERT_TRUE(testing::settle(*model));
    EXPECT_EQ(model->settings().store().safeFolders(),
              (std::vector<std::string>{kHome + "/A", kHome + "/B"}));
    EXPECT_EQ(idsOf(model->result(CategoryID::duplicates)),
              (std::vector<std::string>{kHome + "/C/x.bin", kHome + "/D/x.bin"}));
    EXPECT_EQ(idsOf(model->result(CategoryID::logs)), std::vector<std::string>{"other"});
    EXPECT_TRUE(model->selection().empty());

    editFile(R"({"safeFolders": [], "ignoredItems": []})");
    model->setStoredSizeFilter(3);
    ASSERT_TRUE(testing::settle(*model));
    EXPECT_TRUE(model->settings().store().safeFolders().empty());
    EXPECT_EQ(idsOf(model->result(CategoryID::duplicates)),
              (std::vector<std::string>{kHome + "/C/x.bin", kHome + "/D/x.bin"}));
    EXPECT_EQ(idsOf(model->result(CategoryID::logs)), std::vector<std::string>{"other"});
}

// Statistics another window recorded in the settings file are shown (and signalled) as soon as
// a write of this window reads the file again.
TEST(AppModelStores, StatisticsAnotherWindowRecordedAreShownOnceReadAgain) {
    testing::FixtureTree tree;
    const std::string path = tree.path("config/Tarvik/defaults.json");
    app::AppEnvironment environment = testing::fakeEnvironment({});
    environment.defaults = std::make_shared<platform::JsonFileUserDefaults>(path);
    auto model = testing::makeModel(std::move(environment));
    QSignalSpy stats(&model->stats(), &StatsModel::statsChanged);
    {
        platform::JsonFileUserDefaults other(path);
        services::StatsStore(other).recordCleanup(100, 0, 1);
    }
    model->setStoredSizeFilter(2);
    ASSERT_TRUE(testing::settle(*model));
    EXPECT_EQ(model->stats().stats().cleanedBytes, 100);
    EXPECT_EQ(model->stats().stats().history.size(), 1u);
    EXPECT_EQ(stats.count(), 1);

    model->stats().store().recordCleanup(50, 0, 2);
    EXPECT_EQ(model->stats().stats().cleanups, 2);
    EXPECT_EQ(model->stats().stats().cleanedBytes, 150);
}

} // namespace
} // namespace tarvik::app
