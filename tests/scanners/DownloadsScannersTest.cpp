/*
 * Tests for the installer scanner and the old-downloads scanner. Each test builds a throwaway home
 * with `DeveloperHome`, fills its Downloads and Desktop folders (or the folders named in
 * user-dirs.dirs), and runs a scanner through `installers()` or `oldDownloads()`. Assertions check
 * the rows' ids, titles, details, dates and order, and the notes. `FakeFacts` supplies chosen
 * "date added" values. Tests that need bind mounts, an unprivileged process or a refused statx
 * skip themselves when the environment can't provide these.
 */
#include "DeveloperHome.h"
#include "ScanTestKit.h"

#include "model/RelativeDate.h"
#include "scanners/everyday/InstallersScanner.h"
#include "scanners/everyday/OldDownloadsScanner.h"
#include "support/BindMount.h"
#include "support/StatxFault.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace tarvik::scanners {
namespace {

using Clock = std::chrono::system_clock;
using testing::DeveloperHome;
using testing::find;
using testing::ids;
using testing::idSet;
// Size of most fixture files, far below the 200,000,000-byte limit that the old-downloads test
// probes.
constexpr std::int64_t kSmall = 8192;
// One day, used to move `context.now` forward or dates back so that plain fixture files count as
// old.
constexpr std::chrono::hours kDay{24};
// Ending of the note about a scanned root that was left out; tests prepend the root as it is
// shown, such as "~/Downloads".
const std::string kPassedOver =
    " wasn't scanned: it is outside your home folder or reached through a symbolic link.";
const std::string kDownloadsPassedOver = "~/Downloads" + kPassedOver;

// "Date added" answers for chosen paths; the platform's own (none) for the rest.
class FakeFacts final : public platform::FileFacts {
public:
    // Date added, keyed by the full path the scanner asks about; any path not in the map gets no
    // date.
    std::map<std::string, TimePoint> added;
    std::optional<TimePoint> dateAdded(const std::string& path) const override {
        const auto found = added.find(path);
        return found == added.end() ? std::nullopt : std::optional<TimePoint>(found->second);
    }
};

// Builds the scanner with the given facts (by default the base `FileFacts`, which answers no date
// added), scans, and returns only the installers category; `at()` throws if the scan produced no
// such category.
model::ScanOutput installers(
    const model::ScanContext& context,
    std::shared_ptr<const platform::FileFacts> facts = std::make_shared<platform::FileFacts>()) {
    return InstallersScanner(std::move(facts)).scan(context, {}).at(model::CategoryID::installers);
}

// Matching ignores case (Setup.DMG) and goes one folder below a root (Tools/app.pkg) but not two
// (Tools/Old/deep.pkg). A hidden file is found, but a hidden folder is not entered and a bare
// ".dmg" is not a name with an extension. An .mpkg bundle is one folder row whose contents are not
// listed separately, and an .app bundle is not searched. Neither the file symlink nor the linked
// folder is followed.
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
    // The bound 8192 + 2 × 4096 = 16384 is more than the one file's bytes, so the folders' own
    // space must be in the size.
    EXPECT_GE(folder->size, kSmall + 2 * 4096); // measured whole
    // A folder row's trash target carries a tree, unlike a plain file's.
    EXPECT_TRUE(std::get<model::TrashRemoval>(folder->removal).targets.at(0).tree.has_value());
}

// Added.dmg has a date in `FakeFacts`, so that date is used. Modified.dmg has none, so its
// modification time is used. That time is set with 900,000,000 ns past the second, yet the
// expected date is the whole second, so the sub-second part is dropped.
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
    // `rfind(prefix, 0) == 0` is a starts-with check. Only the prefix is compared because the
    // relative wording depends on the scan time.
    EXPECT_EQ(second->detail.rfind("~/Desktop/Tools · added ", 0), 0u) << second->detail;
}

// b.dmg in Desktop is created first, yet with equal sizes the Downloads row comes first, so ties
// follow the order of the roots rather than creation order or name.
TEST(InstallersScanner, EqualSizesKeepDownloadsBeforeDesktop) {
    DeveloperHome home;
    const std::string desktop = home.file("Desktop/b.dmg", kSmall);
    const std::string downloads = home.file("Downloads/a.dmg", kSmall);
    const auto output = installers(home.context());
    ASSERT_EQ(output.items.size(), 2u);
    EXPECT_EQ(output.items[0].id, downloads);
    EXPECT_EQ(output.items[1].id, desktop);
}

// With neither folder present, a scan gives no rows and no note. A Downloads that is a symlink is
// skipped with the passed-over note, while the Desktop is still scanned.
TEST(InstallersScanner, ALinkedDownloadsFolderIsPassedOverAndMissingRootsGiveNothing) {
    DeveloperHome home;
    EXPECT_TRUE(installers(home.context()).items.empty());
    EXPECT_TRUE(installers(home.context()).notes.empty());

    home.tree().file("real/Setup.dmg", kSmall);
    home.tree().symlink(home.tree().path("real"), "home/Downloads");
    const std::string desktop = home.file("Desktop/Other.dmg", kSmall);
    const auto output = installers(home.context());
    EXPECT_EQ(idSet(output), (std::set<std::string>{desktop}));
    EXPECT_EQ(output.notes, std::vector<std::string>{kDownloadsPassedOver});
}

// The check is static and ignores case. A name must have a stem before the dot (".deb" fails) and
// must end in a listed extension exactly, so "x.debx", "archive.tar.gz" and the dotless "appimage"
// fail.
TEST(InstallersScanner, KnowsLinuxPackagesAppImagesAndDiskImagesInAnyCase) {
    for (const char* name : {"tool_1.0_amd64.deb", "tool-1.0.x86_64.RPM", "Editor-x86_64.AppImage",
                             "app.flatpak", "org.app.Name.flatpakref", "tool_2.snap",
                             "debian-12.iso", "Setup.DMG", "a.pkg", "b.mpkg", "c.xip"}) {
        EXPECT_TRUE(InstallersScanner::hasInstallerExtension(name)) << name;
    }
    for (const char* name : {"notes.txt", ".deb", "archive.tar.gz", "appimage", "x.debx"}) {
        EXPECT_FALSE(InstallersScanner::hasInstallerExtension(name)) << name;
    }
}

// The count and notes are folded into one "count|note|…" string so that they can be compared after
// the unprivileged run returns. "1|…" means Found.dmg was listed and Locked's content was not.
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

// Same shape as `installers()`, returning the oldDownloads category.
model::ScanOutput oldDownloads(
    const model::ScanContext& context,
    std::shared_ptr<const platform::FileFacts> facts = std::make_shared<platform::FileFacts>()) {
    return OldDownloadsScanner(std::move(facts))
        .scan(context, {})
        .at(model::CategoryID::oldDownloads);
}

// 7,776,000 s is 90 × 86,400, exactly ninety days. The boundary file at that age is not offered
// while the one a second older is, so the age must be strictly greater. The date added decides,
// not the modification time, which is fresh for every fixture file.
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
    // An age of 200 days is described as "6 months ago".
    EXPECT_EQ(row->detail, "~/Downloads · added 6 months ago");
    EXPECT_EQ(row->date, context.now - 200 * kDay);
    EXPECT_EQ(row->safety(), model::Safety::askAI);
    EXPECT_TRUE(output.notes.empty());
    EXPECT_EQ(output.summary, std::nullopt);
}

// A 200,000,000-byte file is left out while one byte less is offered, so the cutoff excludes sizes
// from 200,000,000 up. Installers (file or .pkg folder, any case), the hidden .DS_Store, the
// symlink and the fifo are all left out, and Project is offered as a folder row. Sparse allocation
// keeps these large fixtures cheap to create.
TEST(OldDownloadsScanner, LeavesOutLargeFilesInstallersHiddenEntriesAndNonFolders) {
    DeveloperHome home;
    const std::string limit =
        home.tree().file("home/Downloads/limit.bin", 200'000'000, testing::Allocation::sparse);
    const std::string below =
        home.tree().file("home/Downloads/below.bin", 199'999'999, testing::Allocation::sparse);
    home.tree().file("home/Downloads/Project/big.bin", 300'000'000, testing::Allocation::sparse);
    home.file("Downloads/Setup.DMG", kSmall);
    home.file("Downloads/Tools.pkg/file", kSmall);
    home.file("Downloads/Editor-x86_64.AppImage", kSmall);
    home.file("Downloads/ubuntu-24.04.iso", kSmall);
    home.file("Downloads/.DS_Store", kSmall);
    home.tree().symlink(below, "home/Downloads/link.bin");
    home.tree().fifo("home/Downloads/pipe");
    auto context = home.context();
    // With the base `FileFacts` there is no date added, so the modification time decides; moving
    // `now` 100 days ahead makes it older than ninety days.
    context.now += 100 * kDay; // every entry here was modified long before the scan

    const auto output = oldDownloads(context);
    EXPECT_EQ(idSet(output), (std::set<std::string>{below, home.path("Downloads/Project")}));
    const auto* project = find(output, home.path("Downloads/Project"));
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->badge, "Folder");
    EXPECT_EQ(project->title, "Project");
    (void)limit;
}

// A Downloads that is a symlink is passed over as a whole, with the note, even though the file
// behind it is old.
TEST(OldDownloadsScanner, ALinkedDownloadsFolderIsPassedOverWithANote) {
    DeveloperHome home;
    home.tree().file("real/old.txt", kSmall);
    home.tree().symlink(home.tree().path("real"), "home/Downloads");
    auto context = home.context();
    context.now += 100 * kDay;
    const auto output = oldDownloads(context);
    EXPECT_TRUE(output.items.empty());
    EXPECT_EQ(output.notes, std::vector<std::string>{kDownloadsPassedOver});
}

// A missing Downloads gives no note. An unreadable one gives its own Downloads-specific note and
// no rows ("0|…").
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

// Mixed holds an unreadable folder, so its size can't be known and it gets no row; Open, fully
// readable, is still offered.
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

// A folder or file bound into Downloads is no download nor installer: its removal and move are
// refused, and its size would be what is mounted there. It is left out; what lies beside it is
// offered.
TEST(DownloadsScanners, LeaveOutWhatIsMountedInDownloads) {
    // Four things are bind-mounted over fixture entries in Downloads: a folder, a file, an
    // installer file and a .pkg folder. Only the unmounted own.txt and own.deb are expected.
    DeveloperHome home;
    const std::string own = home.file("Downloads/own.txt", kSmall);
    const std::string ownInstaller = home.file("Downloads/own.deb", kSmall);
    home.tree().file("outside/big.bin", 5'000'000);
    const std::string outsideFile = home.tree().file("outside.bin", kSmall);
    home.file("Downloads/Mounted/placeholder", kSmall);
    home.file("Downloads/mounted.bin", kSmall);
    home.file("Downloads/mounted.deb", kSmall);
    home.file("Downloads/Mounted.pkg/placeholder", kSmall);
    const testing::ScopedBindMount folder(home.tree().path("outside"),
                                          home.path("Downloads/Mounted"));
    const testing::ScopedBindMount file(outsideFile, home.path("Downloads/mounted.bin"));
    const testing::ScopedBindMount installer(outsideFile, home.path("Downloads/mounted.deb"));
    const testing::ScopedBindMount package(home.tree().path("outside"),
                                           home.path("Downloads/Mounted.pkg"));
    // Bind mounts can fail without the needed privilege; any mount that reports a reason skips the
    // whole test.
    for (const auto* mount : {&folder, &file, &installer, &package}) {
        if (!mount->skipReason().empty()) {
            GTEST_SKIP() << mount->skipReason();
        }
    }
    auto context = home.context();
    context.now += 100 * kDay;
    EXPECT_EQ(idSet(oldDownloads(context)), std::set<std::string>{own});
    EXPECT_EQ(idSet(installers(context)), std::set<std::string>{ownInstaller});
}

// Where nothing tells mounts (no statx, no mount ids, the mount table hidden), a file in
// Downloads is still offered (its size is its own), a folder is not (what it holds may be another
// disk's) and the list says why; another file system mounted there is left out all the same.
TEST(DownloadsScanners, WithNothingToTellMountsFilesAreListedAndFoldersLeftOutWithANote) {
    // Disk gets a new file system mounted on it. An empty folder bound over /proc hides the mount
    // table, and `withoutStatx` refuses statx and file handles while both scans run.
    DeveloperHome home;
    const std::string file = home.file("Downloads/old.txt", kSmall);
    const std::string installer = home.file("Downloads/old.deb", kSmall);
    home.file("Downloads/Folder/inside.txt", kSmall);
    home.file("Downloads/Folder.pkg/inside", kSmall);
    home.tree().folder("home/Downloads/Disk");
    home.tree().folder("empty");
    const testing::ScopedBindMount disk(testing::ScopedBindMount::NewFileSystem{},
                                        home.path("Downloads/Disk"));
    // Held in an optional so that the /proc mount can be removed right after the scans, before any
    // skip or assertion.
    std::optional<testing::ScopedBindMount> noTable(std::in_place, home.tree().path("empty"),
                                                    "/proc");
    if (!disk.skipReason().empty() || !noTable->skipReason().empty()) {
        GTEST_SKIP() << disk.skipReason() << noTable->skipReason();
    }
    auto context = home.context();
    context.now += 100 * kDay;
    model::ScanOutput downloads;
    model::ScanOutput found;
    // The returned reason is non-empty when statx could not be refused; the test then skips after
    // restoring /proc.
    const std::string why = testing::withoutStatx(testing::AlsoRefused::fileHandles, [&] {
        downloads = oldDownloads(context);
        found = installers(context);
    });
    noTable.reset();
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::vector<std::string> note{
        "Some folders aren't listed: Tarvik couldn't tell whether another disk is mounted in "
        "them."};
    // Only the plain files are listed. Folder, Folder.pkg and the mounted Disk are left out, and
    // both scanners give the same single note.
    EXPECT_EQ(idSet(downloads), std::set<std::string>{file});
    EXPECT_EQ(downloads.notes, note);
    EXPECT_EQ(idSet(found), std::set<std::string>{installer});
    EXPECT_EQ(found.notes, note);
}

// A fixture home whose desktop is in French: user-dirs.dirs names ~/Téléchargements and ~/Bureau.
void nameFrenchFolders(DeveloperHome& home) {
    // The first line is a shell-style comment that the user-dirs parser has to pass over. The
    // quoted values use `$HOME`, as xdg-user-dirs writes them.
    home.tree().fileWithContent("home/.config/user-dirs.dirs",
                                "# Ce fichier est écrit par xdg-user-dirs-update\n"
                                "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                                "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
}

// The French folders replace Downloads and Desktop outright, so the files in the English-named
// folders are never listed. Details show the named folder, and accented names work both as roots
// and as file names.
TEST(DownloadsScanners, ReadTheFoldersTheDesktopNamesAndShowThem) {
    DeveloperHome home;
    nameFrenchFolders(home);
    const std::string old = home.file("Téléchargements/facture.pdf", kSmall);
    const std::string deb = home.file("Téléchargements/outil_1.0_amd64.deb", kSmall);
    const std::string image = home.file("Téléchargements/Éditeur-x86_64.AppImage", kSmall);
    const std::string rpm = home.file("Bureau/outil-1.0.x86_64.rpm", kSmall);
    home.file("Downloads/not-the-downloads.pdf", kSmall);
    home.file("Desktop/not-the-desktop.deb", kSmall);
    for (const char* relative :
         {"home/Téléchargements/facture.pdf", "home/Téléchargements/outil_1.0_amd64.deb",
          "home/Téléchargements/Éditeur-x86_64.AppImage", "home/Bureau/outil-1.0.x86_64.rpm",
          "home/Downloads/not-the-downloads.pdf"}) {
        // Dates are set 400 days before the real clock and `context.now` is left alone, so "1 year
        // ago" is computed from about 400 days. The .deb and AppImage in Téléchargements are also
        // old, but as installers they are left out of old downloads.
        home.tree().setModified(relative, Clock::now() - 400 * kDay);
    }
    const auto context = home.context();

    const auto downloads = oldDownloads(context);
    EXPECT_EQ(idSet(downloads), (std::set<std::string>{old}));
    ASSERT_EQ(downloads.items.size(), 1u);
    EXPECT_EQ(downloads.items[0].detail, "~/Téléchargements · added 1 year ago");
    EXPECT_TRUE(downloads.notes.empty());

    const auto found = installers(context);
    EXPECT_EQ(idSet(found), (std::set<std::string>{deb, image, rpm}));
    const auto* package = find(found, deb);
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->detail, "~/Téléchargements · added 1 year ago");
    EXPECT_EQ(package->safety(), model::Safety::askAI);
    const auto* desktop = find(found, rpm);
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->detail, "~/Bureau · added 1 year ago");
    EXPECT_TRUE(found.notes.empty());
}

TEST(DownloadsScanners, AFolderNamedOutsideTheHomeOrThroughALinkIsPassedOverWithANote) {
    // One case per user-dirs value: the text written to the file, and whether the passed-over note
    // is expected.
    struct Case {
        std::string downloads; // as user-dirs.dirs writes it
        bool noted;
    };
    const std::vector<Case> cases = {
        {"/OUTSIDE/dl", true},       // a real folder outside the home folder
        {"$HOME/Linked/dl", true},   // a folder reached through a link
        {"$HOME/", false},           // the home folder: the desktop turned it off
        {"$HOME/Missing", false},    // nothing there
        {"$HOME/../home/dl", false}, // not a plain path: nothing listed, nothing there
    };
    // Each case gets a fresh home with old.txt and setup.deb both directly in it and in
    // outside/dl, which is also reachable as $HOME/Linked/dl. None of them may be listed by either
    // scanner in any case.
    for (const Case& test : cases) {
        DeveloperHome home;
        const std::string outside = home.tree().folder("outside");
        home.tree().file("outside/dl/old.txt", kSmall);
        home.tree().file("outside/dl/setup.deb", kSmall);
        home.tree().symlink(outside, "home/Linked");
        home.file("setup.deb", kSmall);
        home.file("old.txt", kSmall);
        std::string value = test.downloads;
        // "/OUTSIDE" is 8 characters long; it is swapped for the real outside folder, so
        // "/OUTSIDE/dl" becomes the absolute path of outside/dl.
        if (value.starts_with("/OUTSIDE")) {
            value = outside + value.substr(8);
        }
        home.tree().fileWithContent("home/.config/user-dirs.dirs",
                                    "XDG_DOWNLOAD_DIR=\"" + value + "\"\n");
        auto context = home.context();
        context.now += 100 * kDay;
        // A `$HOME/`-relative value is shown with "~": `substr(5)` keeps from the slash, so
        // "$HOME/Linked/dl" shows as "~/Linked/dl". An absolute value is shown as written.
        const std::string shown =
            test.downloads.starts_with("$HOME/") ? "~" + test.downloads.substr(5) : value;
        const std::vector<std::string> notes =
            test.noted ? std::vector<std::string>{shown + kPassedOver} : std::vector<std::string>{};

        const auto downloads = oldDownloads(context);
        EXPECT_TRUE(downloads.items.empty()) << test.downloads;
        EXPECT_EQ(downloads.notes, notes) << test.downloads;
        const auto found = installers(context);
        EXPECT_TRUE(found.items.empty()) << test.downloads;
        EXPECT_EQ(found.notes, notes) << test.downloads;
    }
}

// Desk lies inside Stuff, so inner.deb is one folder below the Stuff root and also directly in the
// Desk root. A count of 2 means the duplicate is dropped.
TEST(InstallersScanner, AFolderBothNamesReachIsListedOnce) {
    DeveloperHome home;
    home.tree().fileWithContent("home/.config/user-dirs.dirs",
                                "XDG_DESKTOP_DIR=\"$HOME/Stuff/Desk\"\n"
                                "XDG_DOWNLOAD_DIR=\"$HOME/Stuff\"\n");
    const std::string inner = home.file("Stuff/Desk/inner.deb", kSmall);
    const std::string top = home.file("Stuff/top.rpm", kSmall);
    EXPECT_EQ(ids(installers(home.context())).size(), 2u);
    EXPECT_EQ(idSet(installers(home.context())), (std::set<std::string>{inner, top}));

    // The same holds when both names point at one folder: each file is listed once.
    home.tree().fileWithContent("home/.config/user-dirs.dirs",
                                "XDG_DESKTOP_DIR=\"$HOME/Stuff\"\n"
                                "XDG_DOWNLOAD_DIR=\"$HOME/Stuff\"\n");
    EXPECT_EQ(ids(installers(home.context())).size(), 2u);
}

} // namespace
} // namespace tarvik::scanners
