// Every scanner that shows a file's date, fed a modification time far past the clock's end
// (touch -d 2446-01-01): the date stays in the future and never makes anything "old".

#include "DeveloperHome.h"
#include "ScanTestKit.h"

#include "platform/SystemPaths.h"
#include "scanners/developer/AndroidScanner.h"
#include "scanners/developer/ProjectScanner.h"
#include "scanners/everyday/DevicesScanner.h"
#include "scanners/everyday/InstallersScanner.h"
#include "scanners/everyday/OldDownloadsScanner.h"
#include "scanners/everyday/TemporaryScanner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::scanners {
namespace {

using namespace std::chrono_literals;
using testing::Allocation;
using testing::DeveloperHome;

// 2446-01-01 00:00:00 UTC, the latest date ext4 stores.
constexpr std::int64_t kFarFuture = 15'021'158'400;

struct DatedRow {
    const char* scanner;
    const char* relative; // the entry given the far-future time, below home
    model::CategoryID category;
    bool isListed; // false: the scanner lists only old entries, and this one is not old
    std::function<void(DeveloperHome&)> make;
    std::function<model::ScanResults(const model::ScanContext&)> scan;
};

std::vector<DatedRow> datedRows() {
    return {
        {"installers", "Downloads/Setup.dmg", model::CategoryID::installers, true,
         [](DeveloperHome& home) { home.file("Downloads/Setup.dmg", 8192); },
         [](const model::ScanContext& context) { return InstallersScanner().scan(context, {}); }},
        {"old downloads", "Downloads/notes.txt", model::CategoryID::oldDownloads, false,
         [](DeveloperHome& home) { home.file("Downloads/notes.txt", 8192); },
         [](const model::ScanContext& context) { return OldDownloadsScanner().scan(context, {}); }},
        {"android", ".android/avd/Pixel.avd", model::CategoryID::android, true,
         [](DeveloperHome& home) {
             home.tree().file("home/.android/avd/Pixel.avd/userdata.img", 200'000);
             home.tree().fileWithContent("home/.android/avd/Pixel.ini", "x");
         },
         [](const model::ScanContext& context) { return AndroidScanner().scan(context, {}); }},
        {"large files", "Movies/film.mkv", model::CategoryID::largeFiles, true,
         [](DeveloperHome& home) {
             home.tree().file("home/Movies/film.mkv", 300'000'000, Allocation::sparse);
         },
         [](const model::ScanContext& context) { return ProjectScanner().scan(context, {}); }},
        {"device backups", "Library/Application Support/MobileSync/Backup/phone",
         model::CategoryID::devices, true,
         [](DeveloperHome& home) {
             home.file("Library/Application Support/MobileSync/Backup/phone/Manifest.db", 8192);
         },
         [](const model::ScanContext& context) { return DevicesScanner().scan(context, {}); }},
        {"temporary files", "tmp/scratch.txt", model::CategoryID::temporary, false,
         [](DeveloperHome& home) { home.file("tmp/scratch.txt", 8192); },
         [](const model::ScanContext& context) { return TemporaryScanner().scan(context, {}); }},
    };
}

TEST(FarFutureDates, StayInTheFutureAndAreNeverOld) {
    for (const DatedRow& row : datedRows()) {
        SCOPED_TRACE(row.scanner);
        DeveloperHome home;
        row.make(home);
        home.tree().setModified(std::string("home/") + row.relative, kFarFuture);
        model::ScanContext context = home.context();
        // The fixture's own system temporary folder: this machine's /tmp holds other tests' trees.
        context.systemPaths.set(platform::SystemPaths::kTemporaryRoots,
                                {home.tree().folder("system-tmp")});
        // Far enough on that anything of today would count as old.
        context.now += 400 * 24h;

        const model::ScanResults results = row.scan(context);
        ASSERT_TRUE(results.contains(row.category));
        const model::CleanupItem* item =
            testing::find(results.at(row.category), home.path(row.relative));
        if (!row.isListed) {
            EXPECT_EQ(item, nullptr);
            continue;
        }
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->date.has_value());
        EXPECT_GT(*item->date, context.now);
        EXPECT_EQ(item->detail.find(" ago"), std::string::npos) << item->detail;
    }
}

} // namespace
} // namespace tarvik::scanners
