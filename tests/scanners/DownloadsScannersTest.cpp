#include "DeveloperHome.h"
#include "ScanTestKit.h"

#include "model/RelativeDate.h"
#include "scanners/everyday/InstallersScanner.h"
#include "scanners/everyday/OldDownloadsScanner.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace tarvik::scanners {
namespace {

using Clock = std::chrono::system_clock;
using testing::DeveloperHome;
using testing::find;
using testing::idSet;
constexpr std::int64_t kSmall = 8192;
constexpr std::chrono::hours kDay{24};

// "Date added" answers for chosen paths; the platform's own (none) for the rest.
class FakeFacts final : public platform::FileFacts {
public:
    std::map<std::string, TimePoint> added;
    std::optional<TimePoint> dateAdded(const std::string& path) const override {
        const auto found = added.find(path);
        return found == added.end() ? std::nullopt : std::optional<TimePoint>(found->second);
    }
};

model::ScanOutput installers(
    const model::ScanContext& context,
    std::shared_ptr<const platform::FileFacts> facts = std::make_shared<platform::FileFacts>()) {
    return InstallersScanner(std::move(facts)).scan(context, {}).at(model::CategoryID::installers);
}

TEST(InstallersScanner, FindsInstallersByExtensionOneFolderLevelDeep) {
    DeveloperHome home;
    const std::string dmg = home.file("Downloads/Setup.DMG", kSmall);
    const std::string pkg = home.file("Downloads/Tools/app.pkg", kSmall);
    const std::string hidden = home.file("Downloads/.old.xip", kSmall);
    const std::string bundle = home.file("Downloads/Foo.mpkg/Contents/Archive.pax", kSmall);
    const std::string desktop = home.file("Desktop/Installer.pkg", kSmall);
    home.file("Downloads/Tools/Old/deep.pkg", kSmall);
    home.file("Downloads/Foo.app/Contents/inner.dmg", kSmall);
    home.file("Downloads/.cache/cached.dmg", kSmall);
    home.file("Downloads/.dmg", kSmall);
    home.file("Downloads/readme.txt", kSmall);
    home.tree().symlink(dmg, "home/Downloads/link.dmg");
    home.tree().folder("outside");
    home.tree().file("outside/through-link.dmg", kSmall);
    home.tree().symlink(home.tree().path("outside"), "home/Downloads/linked-folder");

    const auto output = installers(home.context());
    EXPECT_EQ(idSet(output),
              (std::set<std::string>{dmg, pkg, hidden, home.path("Downloads/Foo.mpkg"), desktop}));
    EXPECT_TRUE(output.notes.empty());
    const auto* row = find(output, pkg);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title, "app.pkg");
    EXPECT_EQ(row->badge, std::nullopt);
    EXPECT_EQ(row->safety(), model::Safety::askAI);
    const auto* folder = find(output, home.path("Downloads/Foo.mpkg"));
    ASSERT_NE(folder, nullptr);
    EXPECT_GE(folder->size, kSmall + 2 * 4096); // measured whole
    EXPECT_TRUE(std::get<model::TrashRemoval>(folder->removal).targets.at(0).tree.has_value());
}

TEST(InstallersScanner, DatesComeFromDateAddedElseTheModificationTime) {
    DeveloperHome home;
    const std::string added = home.file("Downloads/Added.dmg", kSmall);
    const std::string modified = home.file("Desktop/Tools/Modified.dmg", kSmall);
    home.tree().setModified("home/Desktop/Tools/Modified.dmg", 1'700'000'000, 900'000'000);
    auto facts = std::make_shared<FakeFacts>();
    const auto addedAt = Clock::from_time_t(1'600'000'000);
    facts->added[added] = addedAt;
    const auto context = home.context();

    const auto output = installers(context, facts);
    const auto* first = find(output, added);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->date, addedAt);
    EXPECT_EQ(first->detail,
              "~/Downloads · added " + model::relativeDescription(addedAt, context.now));
    const auto* second = find(output, modified);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->date, Clock::from_time_t(1'700'000'000));
    EXPECT_EQ(second->detail.rfind("~/Desktop/Tools · added ", 0), 0u) << second->detail;
}

TEST(InstallersScanner, EqualSizesKeepDownloadsBeforeDesktop) {
    DeveloperHome home;
    const std::string desktop = home.file("Desktop/b.dmg", kSmall);
    const std::string downloads = home.file("Downloads/a.dmg", kSmall);
    const auto output = installers(home.context());
    ASSERT_EQ(output.items.size(), 2u);
    EXPECT_EQ(output.items[0].id, downloads);
    EXPECT_EQ(output.items[1].id, desktop);
}

TEST(InstallersScanner, ALinkedDownloadsFolderIsPassedOverAndMissingRootsGiveNothing) {
    DeveloperHome home;
    EXPECT_TRUE(installers(home.context()).items.empty());
    EXPECT_TRUE(installers(home.context()).notes.empty());

    home.tree().file("real/Setup.dmg", kSmall);
    home.tree().symlink(home.tree().path("real"), "home/Downloads");
    const std::string desktop = home.file("Desktop/Other.dmg", kSmall);
    EXPECT_EQ(idSet(installers(home.context())), (std::set<std::string>{desktop}));
}

TEST(InstallersScanner, AnUnreadableFolderGivesTheNote) {
    DeveloperHome home;
    const std::string found = home.file("Downloads/Found.dmg", kSmall);
    home.file("Downloads/Locked/Hidden.dmg", kSmall);
    home.tree().makeUnreadable("home/Downloads/Locked");
    const auto context = home.context();
    TARVIK_RUN_UNPRIVILEGED(result, [&] {
        const auto output = installers(context);
        std::string text = std::to_string(output.items.size());
        for (const auto& note : output.notes) {
            text += "|" + note;
        }
        return text;
    }());
    EXPECT_EQ(result, "1|Some folders couldn't be read. Check their permissions.");
}

model::ScanOutput oldDownloads(
    const model::ScanContext& context,
    std::shared_ptr<const platform::FileFacts> facts = std::make_shared<platform::FileFacts>()) {
    return OldDownloadsScanner(std::move(facts))
        .scan(context, {})
        .at(model::CategoryID::oldDownloads);
}

TEST(OldDownloadsScanner, OffersWhatWasAddedMoreThanNinetyDaysAgo) {
    DeveloperHome home;
    const std::string boundary = home.file("Downloads/boundary.zip", kSmall);
    const std::string older = home.file("Downloads/older.zip", kSmall);
    const std::string copied = home.file("Downloads/copied-long-ago.txt", kSmall);
    const std::string fresh = home.file("Downloads/fresh.txt", kSmall);
    auto context = home.context();
    auto facts = std::make_shared<FakeFacts>();
    facts->added[boundary] = context.now - std::chrono::seconds(7'776'000);
    facts->added[older] = context.now - std::chrono::seconds(7'776'001);
    // Changed yesterday, added long ago: the added date counts.
    facts->added[copied] = context.now - 200 * kDay;
    facts->added[fresh] = context.now - kDay;

    const auto output = oldDownloads(context, facts);
    EXPECT_EQ(idSet(output), (std::set<std::string>{older, copied}));
    const auto* row = find(output, copied);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title, "copied-long-ago.txt");
    EXPECT_EQ(row->badge, std::nullopt);
    EXPECT_EQ(row->detail, "~/Downloads · added 6 months ago");
    EXPECT_EQ(row->date, context.now - 200 * kDay);
    EXPECT_EQ(row->safety(), model::Safety::askAI);
    EXPECT_TRUE(output.notes.empty());
    EXPECT_EQ(output.summary, std::nullopt);
}

TEST(OldDownloadsScanner, LeavesOutLargeFilesInstallersHiddenEntriesAndNonFolders) {
    DeveloperHome home;
    const std::string limit =
        home.tree().file("home/Downloads/limit.iso", 200'000'000, testing::Allocation::sparse);
    const std::string below =
        home.tree().file("home/Downloads/below.iso", 199'999'999, testing::Allocation::sparse);
    home.tree().file("home/Downloads/Project/big.bin", 300'000'000, testing::Allocation::sparse);
    home.file("Downloads/Setup.DMG", kSmall);
    home.file("Downloads/Tools.pkg/file", kSmall);
    home.file("Downloads/.DS_Store", kSmall);
    home.tree().symlink(below, "home/Downloads/link.iso");
    home.tree().fifo("home/Downloads/pipe");
    auto context = home.context();
    context.now += 100 * kDay; // every entry here was modified long before the scan

    const auto output = oldDownloads(context);
    EXPECT_EQ(idSet(output), (std::set<std::string>{below, home.path("Downloads/Project")}));
    const auto* project = find(output, home.path("Downloads/Project"));
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->badge, "Folder");
    EXPECT_EQ(project->title, "Project");
    (void)limit;
}

TEST(OldDownloadsScanner, ALinkedDownloadsFolderIsPassedOver) {
    DeveloperHome home;
    home.tree().file("real/old.txt", kSmall);
    home.tree().symlink(home.tree().path("real"), "home/Downloads");
    auto context = home.context();
    context.now += 100 * kDay;
    const auto output = oldDownloads(context);
    EXPECT_TRUE(output.items.empty());
    EXPECT_TRUE(output.notes.empty());
}

TEST(OldDownloadsScanner, DownloadsThatCantBeListedGiveTheNote) {
    DeveloperHome home;
    EXPECT_TRUE(oldDownloads(home.context()).notes.empty()); // missing: no note

    home.file("Downloads/old.txt", kSmall);
    home.tree().makeUnreadable("home/Downloads");
    auto context = home.context();
    context.now += 100 * kDay;
    TARVIK_RUN_UNPRIVILEGED(result, [&] {
        const auto output = oldDownloads(context);
        std::string text = std::to_string(output.items.size());
        for (const auto& note : output.notes) {
            text += "|" + note;
        }
        return text;
    }());
    EXPECT_EQ(result, "0|Downloads couldn't be read. Check the folder's permissions.");
}

TEST(OldDownloadsScanner, AFolderWithSomethingUnreadableGivesNoRow) {
    DeveloperHome home;
    const std::string open = home.file("Downloads/Open/file", kSmall);
    home.file("Downloads/Mixed/Locked/file", kSmall);
    home.tree().makeUnreadable("home/Downloads/Mixed/Locked");
    auto context = home.context();
    context.now += 100 * kDay;
    TARVIK_RUN_UNPRIVILEGED(result, [&] {
        std::string text;
        for (const auto& id : idSet(oldDownloads(context))) {
            text += id + ";";
        }
        return text;
    }());
    EXPECT_EQ(result, home.path("Downloads/Open") + ";");
    (void)open;
}

} // namespace
} // namespace tarvik::scanners
