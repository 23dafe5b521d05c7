/*
 * Tests the devices scanner on a fixture home. Each backup folder under the MobileSync backup path
 * becomes a row titled and dated from its Info.plist. Folders of downloaded updates become safe
 * rows that come before the backups. A note appears when Full Disk Access is off and the backup
 * folder lists nothing. Each test builds files through DeveloperHome, scans that home's context
 * and reads only the devices category of the result.
 */
#include "scanners/everyday/DevicesScanner.h"

#include "DeveloperHome.h"
#include "ScanTestKit.h"

#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tarvik::scanners {
namespace {

using Clock = std::chrono::system_clock;
using testing::DeveloperHome;
using testing::find;
using testing::onlyOutput;
// Well below kLarge. Used where a file only needs to exist, or to make one backup folder larger
// than another.
constexpr std::int64_t kSmall = 8192;
// Relative to the fixture home, with a trailing slash so a backup folder's name can be appended
// directly.
const std::string kBackups = "Library/Application Support/MobileSync/Backup/";

// {"Device Name": "Ann's phone", "Product Version": "17.5",
//  "Last Backup Date": 2024-05-01 12:00:00 UTC} as a binary property list.
const unsigned char kBinaryInfo[] = {
    0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd3, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
    0x5b, 0x44, 0x65, 0x76, 0x69, 0x63, 0x65, 0x20, 0x4e, 0x61, 0x6d, 0x65, 0x5f, 0x10, 0x0f,
    0x50, 0x72, 0x6f, 0x64, 0x75, 0x63, 0x74, 0x20, 0x56, 0x65, 0x72, 0x73, 0x69, 0x6f, 0x6e,
    0x5f, 0x10, 0x10, 0x4c, 0x61, 0x73, 0x74, 0x20, 0x42, 0x61, 0x63, 0x6b, 0x75, 0x70, 0x20,
    0x44, 0x61, 0x74, 0x65, 0x5b, 0x41, 0x6e, 0x6e, 0x27, 0x73, 0x20, 0x70, 0x68, 0x6f, 0x6e,
    0x65, 0x54, 0x31, 0x37, 0x2e, 0x35, 0x33, 0x41, 0xc5, 0xf1, 0x33, 0x20, 0x00, 0x00, 0x00,
    0x08, 0x0f, 0x1b, 0x2d, 0x40, 0x4c, 0x51, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5a};

// Wraps raw key and value XML in a plist dict, so a test can write values of the wrong type, such
// as an integer where a string is read.
std::string xmlInfo(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
           "</dict></plist>\n";
}

// The scanner's second argument is left empty; only the devices category's output is returned.
model::ScanOutput scan(const model::ScanContext& context) {
    return onlyOutput(DevicesScanner().scan(context, {}), model::CategoryID::devices);
}

TEST(DevicesScanner, BackupsAreTitledAndDatedFromTheirInfoInEitherFormat) {
    // The date is written in local time; noon UTC is May 1 in every zone within 11 hours.
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    DeveloperHome home;
    // Goes through the tree directly with the raw bytes. sizeof on the array gives the full byte
    // count, so the table is written whole, including its zero bytes.
    home.tree().fileWithContent(
        "home/" + kBackups + "binary/Info.plist",
        std::string(reinterpret_cast<const char*>(kBinaryInfo), sizeof kBinaryInfo));
    home.write(kBackups + "xml/Info.plist",
               xmlInfo("<key>Device Name</key><string>Ann's phone</string>"
                       "<key>Product Version</key><string>17.5</string>"
                       "<key>Last Backup Date</key><date>2024-05-01T12:00:00Z</date>"));
    home.file(kBackups + "xml/Manifest.db", kSmall);

    const auto output = scan(home.context());
    // Manifest.db gives no row of its own: rows are per backup folder, not per file.
    ASSERT_EQ(output.items.size(), 2u);
    for (const char* name : {"binary", "xml"}) {
        const auto* row = find(output, home.path(kBackups + name));
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->title, "Ann's phone");
        EXPECT_EQ(row->badge, "Backup");
        EXPECT_EQ(row->detail, "iOS 17.5 · backed up May 1, 2024");
        // Both Info.plists give the same Last Backup Date, so both rows must carry this exact
        // instant.
        EXPECT_EQ(row->date, Clock::from_time_t(1'714'564'800));
        EXPECT_EQ(row->safety(), model::Safety::risky);
        // Removal moves the backup folder to the Trash as a whole tree, not file by file.
        EXPECT_TRUE(std::get<model::TrashRemoval>(row->removal).targets.at(0).tree.has_value());
    }
    EXPECT_EQ(output.items[0].id, home.path(kBackups + "xml")); // the larger one
    EXPECT_TRUE(output.notes.empty());
    EXPECT_EQ(output.summary, std::nullopt);
}

// Four fallbacks are covered. A Device Name that is not a string gives way to Display Name. A
// Product Version that is not a string drops the OS part of the detail. A folder without
// Info.plist is titled generically and dated by its own modification time. A plain file still
// becomes a row, while a dot-named entry does not, hence three rows.
TEST(DevicesScanner, MissingOrMistypedInfoFallsBack) {
    DeveloperHome home;
    home.write(kBackups + "display/Info.plist",
               xmlInfo("<key>Device Name</key><integer>7</integer>"
                       "<key>Display Name</key><string>iPad</string>"
                       "<key>Product Version</key><integer>17</integer>"));
    home.file(kBackups + "bare/Manifest.db", kSmall);
    // Set after Manifest.db is written, because adding a file would change the folder's
    // modification time again.
    home.tree().setModified("home/" + kBackups + "bare", 1'700'000'000);
    home.file(kBackups + "plain-file", kSmall);
    home.file(kBackups + ".hidden/Info.plist", kSmall);

    const auto output = scan(home.context());
    ASSERT_EQ(output.items.size(), 3u);
    const auto* display = find(output, home.path(kBackups + "display"));
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->title, "iPad");
    // rfind at position 0 is a starts-with test: no OS version comes before the date.
    EXPECT_EQ(display->detail.rfind("backed up ", 0), 0u) << display->detail;
    const auto* bare = find(output, home.path(kBackups + "bare"));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->title, "Device backup");
    EXPECT_EQ(bare->date, Clock::from_time_t(1'700'000'000));
    // Built through abbreviatedDate, so the expected text follows whatever time zone the test runs
    // in.
    EXPECT_EQ(bare->detail, "backed up " + DevicesScanner::abbreviatedDate(*bare->date));
    EXPECT_NE(find(output, home.path(kBackups + "plain-file")), nullptr);
}

// Both folders hold one kLarge file, so equal size does not decide the order: the update comes
// first by kind.
TEST(DevicesScanner, UpdatesComeFirstAndAreSafe) {
    DeveloperHome home;
    // Both folders hold one equal file, so both rows have one size.
    home.file("Library/iTunes/iPhone Software Updates/iPhone_17/blob");
    const std::string update = home.path("Library/iTunes/iPhone Software Updates/iPhone_17");
    home.file(kBackups + "same/blob");
    // An empty updates folder gives no row, so only two rows are expected.
    home.tree().folder("home/Library/iTunes/iPad Software Updates");
    const auto output = scan(home.context());
    ASSERT_EQ(output.items.size(), 2u);
    EXPECT_EQ(output.items[0].id, update);
    EXPECT_EQ(output.items[0].title, "iPhone_17");
    EXPECT_EQ(output.items[0].detail,
              "Downloaded iPhone update; Finder downloads it again when needed");
    EXPECT_EQ(output.items[0].safety(), model::Safety::safe);
    EXPECT_EQ(output.items[1].id, home.path(kBackups + "same"));
}

// The note needs all three conditions: access off, the backup folder present, and the folder
// listing nothing.
TEST(DevicesScanner, TheFullDiskAccessNoteNeedsAPresentFolderThatListsNothing) {
    DeveloperHome home;
    auto context = home.context();
    context.fullDiskAccess = false;
    // Without the folder, nothing is missing from view, so no note is given.
    EXPECT_TRUE(scan(context).notes.empty()); // missing

    home.folder(kBackups);
    EXPECT_EQ(
        scan(context).notes,
        (std::vector<std::string>{"Device backups can be listed only with Full Disk Access."}));
    // With access on, an empty backup folder simply has no backups.
    context.fullDiskAccess = true;
    EXPECT_TRUE(scan(context).notes.empty());
}

// A backup with one unreadable subfolder is left out whole, rather than shown with a size that
// would be too small.
TEST(DevicesScanner, ABackupWithSomethingUnreadableGivesNoRow) {
    DeveloperHome home;
    home.file(kBackups + "whole/blob", kSmall);
    home.file(kBackups + "partial/locked/blob", kSmall);
    home.tree().makeUnreadable("home/" + kBackups + "partial/locked");
    const auto context = home.context();
    // The ids are joined into one text inside the macro, so the check below compares a single
    // value.
    TARVIK_RUN_UNPRIVILEGED(result, [&] {
        std::string text;
        for (const auto& item : scan(context).items) {
            text += item.id + ";";
        }
        return text;
    }());
    EXPECT_EQ(result, home.path(kBackups + "whole") + ";");
}

} // namespace
} // namespace tarvik::scanners
