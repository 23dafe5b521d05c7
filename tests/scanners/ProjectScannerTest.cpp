/*
 * Tests ProjectScanner end to end on temporary trees built with FixtureTree. Each test creates
 * files, runs a scan through the local scan() helper (or a Walk directly), and checks the rows,
 * notes and progress of the projects, large-files and duplicates categories. The tests cover how
 * build folders are grouped and titled under their project, and when git-tracked contents turn a
 * row to Ask AI. They also cover how far projectInfo climbs to a repository, row order, large-file
 * dates, and the notes written when folders can't be read or descriptors run out. Several tests
 * change the scan context's clock, tools or progress before scanning, and some install
 * process-wide hooks that live only for their scope.
 */
#include "scanners/developer/ProjectScanner.h"

#include "ScanTestKit.h"
#include "WalkFixtures.h"

#include "model/PathDisplay.h"
#include "platform/UniqueFd.h"
#include "scanners/ScannerCatalog.h"
#include "scanners/developer/Walk.h"
#include "support/DescriptorPressure.h"
#include "support/FixtureTree.h"
#include "support/ScopedRaceHook.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvik::scanners {
namespace {

using model::CategoryID;
using model::CleanupItem;
using model::Safety;
using testing::Allocation;
using testing::find;
using testing::FixtureTree;
using testing::scanContext;
using namespace std::chrono_literals;

// The separator the scanner puts between the parts of a row's detail: a middle dot with one space
// on each side. Expected details below are joined with it.
constexpr std::string_view kDot = " \u00B7 ";

// Runs a ProjectScanner built with no arguments and passes an empty second argument to scan. Tests
// that need no custom file facts share this one entry point.
model::ScanResults scan(const model::ScanContext& context) {
    return ProjectScanner().scan(context, {});
}

// A project whose build folder holds one allocated file, so that it measures above 0.
void buildFolder(FixtureTree& tree, const std::string& folder) {
    tree.fileWithContent(folder + "/output", "compiled");
}

// The catalog must hold ProjectScanner first. An empty home must still give one output for each of
// the four categories, and each output must have no rows.
TEST(ProjectScanner, IsTheFirstScannerOfTheCatalogAndFillsFourCategories) {
    const ScannerCatalog catalog(nullptr);
    const auto& all = catalog.all();
    ASSERT_FALSE(all.empty());
    EXPECT_NE(dynamic_cast<const ProjectScanner*>(all.front().get()), nullptr);
    EXPECT_EQ(ProjectScanner().categories(),
              (std::vector<CategoryID>{CategoryID::projects, CategoryID::worktrees,
                                       CategoryID::largeFiles, CategoryID::duplicates}));

    FixtureTree tree;
    const auto results = scan(scanContext(tree.folder("home")));
    EXPECT_EQ(results.size(), 4U);
    // A failing category is named in the message through its raw value.
    for (const auto& [category, output] : results) {
        EXPECT_TRUE(output.items.empty()) << model::rawValue(category);
    }
}

// Two build folders under one package.json project become two rows. The rows share the project's
// title, date and path, while each badge names its own folder.
TEST(ProjectScanner, BuildFoldersOfOneProjectShareItsTitleDateAndPath) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.file("home/shop/package.json");
    buildFolder(tree, "home/shop/node_modules");
    buildFolder(tree, "home/shop/.next");
    model::ScanContext context = scanContext(home);
    context.now += 95 * 24h; // every span of 95 days is three calendar months and some days

    const auto results = scan(context);
    const auto& items = results.at(CategoryID::projects).items;
    ASSERT_EQ(items.size(), 2U);
    const CleanupItem* modules = find(items, tree.path("home/shop/node_modules"));
    const CleanupItem* next = find(items, tree.path("home/shop/.next"));
    ASSERT_TRUE(modules && next);
    EXPECT_EQ(modules->title, "shop");
    EXPECT_EQ(modules->badge, "node_modules");
    EXPECT_EQ(next->badge, ".next");
    // The detail joins the home-relative path and the project's age with kDot. The age is measured
    // against the clock moved 95 days on, so it reads 3 months.
    EXPECT_EQ(modules->detail,
              "~/shop/node_modules" + std::string(kDot) + "project changed 3 months ago");
    EXPECT_EQ(modules->title, next->title);
    EXPECT_EQ(modules->date, next->date);
    ASSERT_TRUE(modules->date.has_value());
    EXPECT_EQ(modules->projectPath, tree.path("home/shop"));
    EXPECT_EQ(next->projectPath, modules->projectPath);
    EXPECT_EQ(modules->safety(), Safety::safe);
    EXPECT_GT(modules->size, 0);
    EXPECT_EQ(model::removalPaths(modules->removal),
              (std::vector<std::string>{tree.path("home/shop/node_modules")}));
    // The trash target must carry no tree value: only what identifies the folder is recorded for
    // the removal.
    const auto& target = std::get<model::TrashRemoval>(modules->removal).targets.front();
    EXPECT_FALSE(target.tree.has_value()) << "identity only";
    // A walk that could read every folder leaves no note on projects.
    EXPECT_TRUE(results.at(CategoryID::projects).notes.empty());
}

// Only the Gradle build folder holding committed files turns to Ask AI with a tracked-file count.
// A Cargo target folder with committed files, an untracked build folder and a build folder outside
// any repository all stay safe.
TEST(ProjectScanner, AskAboutBuildFoldersWithFilesTrackedByGit) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    // Three committed files in a Gradle "build" folder.
    tree.file("home/app/build.gradle");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        tree.fileWithContent("home/app/build/" + std::string(name), name);
    }
    // A "target" folder with committed files: only "build" is asked about.
    tree.file("home/app/lib/Cargo.toml");
    tree.fileWithContent("home/app/lib/target/kept.txt", "kept");
    // One commit at home/app covers build and lib/target. The folders created after it (other,
    // loose) are never committed, so their files are untracked.
    testing::commitAll(tree.path("home/app"));
    // Ignored by git: untracked output.
    tree.file("home/app/other/build.gradle");
    buildFolder(tree, "home/app/other/build");
    // Outside any repository.
    tree.file("home/loose/build.gradle");
    buildFolder(tree, "home/loose/build");

    const auto items = scan(scanContext(home)).at(CategoryID::projects).items;
    const CleanupItem* tracked = find(items, tree.path("home/app/build"));
    ASSERT_NE(tracked, nullptr);
    EXPECT_EQ(tracked->safety(), Safety::askAI);
    EXPECT_EQ(model::title(tracked->safety()), "Ask AI");
    // The count is three here, one for each of a.txt, b.txt and c.txt.
    EXPECT_TRUE(tracked->detail.ends_with(std::string(kDot) + "3 files in it are tracked by git"))
        << tracked->detail;
    // Each of these three rows must stay safe, and its detail must not mention tracked files.
    for (const char* path : {"home/app/lib/target", "home/app/other/build", "home/loose/build"}) {
        const CleanupItem* item = find(items, tree.path(path));
        ASSERT_NE(item, nullptr) << path;
        EXPECT_EQ(item->safety(), Safety::safe) << path;
        EXPECT_EQ(item->detail.find("tracked"), std::string::npos) << item->detail;
    }
    // Projects below the repository's root are titled from it.
    EXPECT_EQ(find(items, tree.path("home/app/lib/target"))->title, "app \u203A lib");
    // The project path is the repository root home/app, not lib, the folder holding Cargo.toml.
    EXPECT_EQ(find(items, tree.path("home/app/lib/target"))->projectPath, tree.path("home/app"));
}

// The repository's core.fsmonitor names a script. The script must not run while the scanner asks
// git about tracked files, and the absence of the marker file proves it did not.
TEST(ProjectScanner, AskingGitAboutABuildFolderRunsNothingOfTheRepository) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.file("home/app/build.gradle");
    tree.fileWithContent("home/app/build/a.txt", "a");
    testing::commitAll(tree.path("home/app"));
    // A plain "git ls-files" in this repository would run the monitor and leave the marker.
    const std::string marker = tree.path("marker");
    const std::string monitor =
        tree.fileWithContent("monitor.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
    tree.setMode("monitor.sh", 0755);
    // The setting goes into this repository's own config, which any git command run inside it
    // would read.
    testing::git(tree.path("home/app"), {"config", "core.fsmonitor", monitor});

    const auto items = scan(scanContext(home)).at(CategoryID::projects).items;
    ASSERT_EQ(items.size(), 1U);
    // The folder is still found tracked, so git was asked and answered without the monitor
    // running.
    EXPECT_EQ(items.front().safety(), Safety::askAI);
    struct stat status {};
    // lstat failing means the marker was never created.
    EXPECT_NE(::lstat(marker.c_str(), &status), 0) << "the repository's monitor ran";
}

// When the git tool points at a path that doesn't exist, tracked files go undetected. The row
// stays safe, has no safety level, and no text about tracking.
TEST(ProjectScanner, WithoutGitNoRowHasATrackedPart) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.file("home/app/build.gradle");
    tree.fileWithContent("home/app/build/a.txt", "a");
    testing::commitAll(tree.path("home/app"));
    model::ScanContext context = scanContext(home);
    context.tools.set("git", tree.path("no-git-here"));

    const auto items = scan(context).at(CategoryID::projects).items;
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items.front().safety(), Safety::safe);
    EXPECT_FALSE(items.front().safetyLevel.has_value());
    EXPECT_EQ(items.front().detail.find("tracked"), std::string::npos);
}

// projectInfo climbs from a folder looking for a .git, within a limited number of levels, and
// never takes the home folder as a root.
TEST(ProjectScanner, ProjectInfoClimbsAtMostFiveFoldersToTheRepository) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    // A .git folder with a HEAD file makes home/shop read as a repository.
    tree.folder("home/shop/.git");
    tree.file("home/shop/.git/HEAD");
    tree.folder("home/shop/packages/web");
    tree.folder("home/shop/a/b/c/d/e/deep");
    // Both times are seconds since the epoch. HEAD's later time must show in lastActivity, even
    // though web itself is older.
    tree.setModified("home/shop/packages/web", 1'500'000'000);
    tree.setModified("home/shop/.git/HEAD", 1'600'000'000);

    const auto web = ProjectScanner::projectInfo(tree.path("home/shop/packages/web"), home);
    // The title joins the root's name and the path below it with a single right-pointing angle
    // quote.
    EXPECT_EQ(web.title, "shop \u203A packages/web");
    EXPECT_EQ(web.root, tree.path("home/shop"));
    ASSERT_TRUE(web.lastActivity.has_value());
    EXPECT_GE(*web.lastActivity, std::chrono::system_clock::time_point(1'600'000'000s))
        << "the repository's git dates count";

    // e is five folders below shop: the climb tests deep, e, d, c, b, a and stops.
    const auto deep = ProjectScanner::projectInfo(tree.path("home/shop/a/b/c/d/e/deep"), home);
    // The climb from deep never reaches shop, so deep is its own root and its own title.
    EXPECT_EQ(deep.title, "deep");
    EXPECT_EQ(deep.root, tree.path("home/shop/a/b/c/d/e/deep"));
    // Starting one level higher, at e, the same number of tests runs e, d, c, b, a and then shop,
    // so shop is found.
    const auto five = ProjectScanner::projectInfo(tree.path("home/shop/a/b/c/d/e"), home);
    EXPECT_EQ(five.title, "shop \u203A a/b/c/d/e");

    // The home folder is never a repository root here, even with a ".git".
    tree.folder("home/.git");
    tree.folder("home/solo");
    // home/solo has no .git of its own and home's .git doesn't count, so solo is its own root.
    EXPECT_EQ(ProjectScanner::projectInfo(tree.path("home/solo"), home).root,
              tree.path("home/solo"));
}

// A package.json directly in home makes home the project. The row is then titled home and has no
// project path.
TEST(ProjectScanner, ABuildFolderInTheHomeFolderHasNoProjectPath) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.file("home/package.json");
    buildFolder(tree, "home/node_modules");
    const auto items = scan(scanContext(home)).at(CategoryID::projects).items;
    ASSERT_EQ(items.size(), 1U);
    EXPECT_FALSE(items.front().projectPath.has_value());
    EXPECT_EQ(items.front().title, "home");
}

// Rows sort by size, largest first. The four equal node_modules rows keep the order Walk reports
// them in, and the test rebuilds that order by running Walk directly.
TEST(ProjectScanner, RowsComeLargestFirstAndEqualOnesInWalkOrder) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    for (const char* project : {"one", "two", "three", "four"}) {
        tree.file("home/" + std::string(project) + "/package.json");
        buildFolder(tree, "home/" + std::string(project) + "/node_modules");
    }
    tree.file("home/big/package.json");
    // A 300,000-byte file makes big's node_modules clearly the largest, so its row must come
    // first.
    tree.file("home/big/node_modules/blob", 300'000);

    const model::ScanContext context = scanContext(home);
    const auto items = scan(context).at(CategoryID::projects).items;
    ASSERT_EQ(items.size(), 5U);
    EXPECT_EQ(items.front().id, tree.path("home/big/node_modules"));
    // The four of equal size keep the walk's order.
    const platform::FileFacts facts;
    // A separate walk with the same context and fresh FileFacts gives the reference order of
    // artifacts.
    Walk walk(context, facts, {});
    walk.run(home);
    std::vector<std::string> walkOrder;
    for (const Artifact& artifact : walk.artifacts()) {
        // big is left out because its row is placed by size, not by walk order.
        if (artifact.project != tree.path("home/big")) {
            walkOrder.push_back(artifact.path);
        }
    }
    std::vector<std::string> rowOrder;
    // Rows from index 1 onward are the four of equal size.
    for (std::size_t index = 1; index < items.size(); ++index) {
        rowOrder.push_back(items[index].id);
    }
    EXPECT_EQ(rowOrder, walkOrder);
}

// Large files rank by allocated bytes, take the file name as title, have no badge and count as
// risky. A file's date comes from the FileFacts lastUsed answer when there is one.
TEST(ProjectScanner, LargeFileRowsSayWhenTheFileWasOpened) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    // The two .mkv files are sparse. Their apparent sizes exceed disk.img's, yet disk.img must
    // rank first.
    tree.file("home/Movies/film.mkv", 300'000'000, Allocation::sparse);
    tree.file("home/Movies/other.mkv", 250'000'000, Allocation::sparse);
    testing::partlyWritten(tree.path("home/Movies/disk.img"), 200'000'000, 100'000);

    // Answers lastUsed only for the path stored in opened, with 1,600,000,000 seconds since the
    // epoch. Every other path has no last-use time.
    struct Facts : platform::FileFacts {
        std::string opened;
        std::optional<TimePoint> lastUsed(const std::string& path) const override {
            return path == opened ? std::optional(TimePoint(1'600'000'000s)) : std::nullopt;
        }
    };
    auto facts = std::make_shared<Facts>();
    facts->opened = tree.path("home/Movies/other.mkv");
    model::ScanContext context = scanContext(home);
    context.now += 95 * 24h;

    // Building the scanner with these facts makes its large-file rows read lastUsed from them.
    const auto results = ProjectScanner(facts).scan(context, {});
    const auto& large = results.at(CategoryID::largeFiles).items;
    ASSERT_EQ(large.size(), 3U);
    EXPECT_EQ(large.front().id, tree.path("home/Movies/disk.img")) << "allocated bytes decide";
    const CleanupItem* film = find(large, tree.path("home/Movies/film.mkv"));
    const CleanupItem* other = find(large, tree.path("home/Movies/other.mkv"));
    ASSERT_TRUE(film && other);
    EXPECT_EQ(film->title, "film.mkv");
    // film has no last-use answer, yet its detail still gives an age, 3 months against the
    // advanced clock.
    EXPECT_EQ(film->detail, "~/Movies" + std::string(kDot) + "opened 3 months ago");
    EXPECT_EQ(other->date, std::chrono::system_clock::time_point(1'600'000'000s));
    EXPECT_EQ(film->safety(), Safety::risky);
    EXPECT_FALSE(film->badge.has_value());
    // The trash target records the file's content with its apparent size of 300,000,000 bytes.
    const auto& target = std::get<model::TrashRemoval>(film->removal).targets.front();
    ASSERT_TRUE(target.content.has_value());
    EXPECT_EQ(target.content->size, 300'000'000);
}

// Three identical 1,000,000-byte files exist, but the one under a folder holding .git is not
// reported. Only a and b become duplicate rows.
TEST(ProjectScanner, DuplicatesComeFromTheWalkCandidates) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    const std::string content(1'000'000, 'x');
    tree.fileWithContent("home/a", content);
    tree.fileWithContent("home/b", content);
    tree.fileWithContent("home/repo/c", content);
    tree.folder("home/repo/.git");
    const auto duplicates = scan(scanContext(home)).at(CategoryID::duplicates);
    std::vector<std::string> ids;
    for (const auto& item : duplicates.items) {
        ids.push_back(item.id);
    }
    // The ids are sorted first because this test checks which rows are reported, not their order.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{tree.path("home/a"), tree.path("home/b")}));
    EXPECT_TRUE(duplicates.notes.empty());
}

// A FIFO named .git sits at a project root and at a nested project. Opening a FIFO to read waits
// for a writer, so the test passes only if the scan returns both node_modules rows.
TEST(ProjectScanner, AFifoNamedGitDoesNotHangTheScan) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.fifo("home/site/.git");
    tree.file("home/site/package.json");
    buildFolder(tree, "home/site/node_modules");
    tree.fifo("home/site/sub/.git");
    tree.file("home/site/sub/package.json");
    buildFolder(tree, "home/site/sub/node_modules");
    const auto items = scan(scanContext(home)).at(CategoryID::projects).items;
    EXPECT_EQ(items.size(), 2U);
}

// Two unreadable folders give the same counted note on projects and large files, and no note on
// duplicates.
TEST(ProjectScanner, UnreadableFoldersBecomeANoteOnProjectsAndLargeFiles) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.file("home/a/x");
    tree.file("home/b/x");
    tree.makeUnreadable("home/a");
    tree.makeUnreadable("home/b");
    const model::ScanContext context = scanContext(home);
    // The lambda runs without privileges and its text becomes notes. A privileged process could
    // read the folders regardless of their mode bits.
    TARVIK_RUN_UNPRIVILEGED(notes, [&] {
        const auto results = scan(context);
        std::string text;
        // Duplicates is gathered too, so any note it got would show up in the compared text.
        for (const CategoryID category :
             {CategoryID::projects, CategoryID::largeFiles, CategoryID::duplicates}) {
            for (const std::string& note : results.at(category).notes) {
                text += std::string(model::rawValue(category)) + ": " + note + "\n";
            }
        }
        return text;
    }());
    const std::string note = "2 folders couldn't be read. Check the folders' permissions.";
    EXPECT_EQ(notes, "projects: " + note + "\nlargeFiles: " + note + "\n");
}

// A folder the walk had no descriptor for, even after waiting, is no matter of access: the note
// says what happened, and asks for no permission.
TEST(ProjectScanner, AFolderLeftOutForWantOfDescriptorsIsNamedInItsOwnNote) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    // Nothing else in the home: the walk has no other folder to reach while it is short.
    tree.file("home/held/inside");
    const model::ScanContext context = scanContext(home);

    // As the walk opens "held", every descriptor left is taken, and given back only at the end.
    std::mutex mutex;
    // Holds the descriptors taken by the hook. The mutex guards it because both the hook and the
    // scan's callback touch it.
    std::vector<platform::UniqueFd> taken;
    model::ScanResults results;
    {
        // The hook is given a name as the walk reaches an entry. Only "held" makes it take every
        // free descriptor, so the walk cannot open that folder.
        const testing::ScopedRaceHook hook([&](int, const char* name) {
            if (std::string_view(name) != "held") {
                return;
            }
            const std::lock_guard lock(mutex);
            testing::takeEveryFreeDescriptor(taken);
        });
        // Runs the scan with few descriptors free. The taken descriptors are released only after
        // scan returns, so no retry during the scan can succeed.
        ASSERT_TRUE(testing::runAtOnceWithFewDescriptors(1, 16, [&](int) {
            results = scan(context);
            const std::lock_guard lock(mutex);
            taken.clear();
        }));
    }
    // Projects and large files get the same note. It names one folder and asks for a new scan, not
    // a permission check.
    const std::vector<std::string> note = {
        "1 folder was left out because too many files were open at once. Scan again."};
    EXPECT_EQ(results.at(CategoryID::projects).notes, note);
    EXPECT_EQ(results.at(CategoryID::largeFiles).notes, note);
}

// With one scan folder given, progress ends on that folder, shown relative to home, and counts one
// entry.
TEST(ProjectScanner, ProgressShowsEachScanFolder) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.folder("home/Code");
    const model::ScanContext context = scanContext(home, {tree.path("home/Code")});
    scan(context);
    EXPECT_EQ(context.progress->read().currentFolder, "~/Code");
    EXPECT_EQ(context.progress->read().entries, 1);
}

} // namespace
} // namespace tarvik::scanners
