/*
 * Tests of the walk over the scan folders. Each test builds a fixture tree under a temporary home,
 * runs a Walk over it, and compares what the walk found: duplicate candidates, large files, build
 * artifacts, main repositories, unreadable folders and progress counters. The findings are
 * compared as sorted paths relative to the home. Other tests call the static checks
 * provesXcodeOutput and isMachO directly, find a file past PATH_MAX by working through
 * descriptors, race the walk against a folder swapped for a link, and check how
 * ProjectScanner::distinctRoots cleans up the list of scan folders.
 */
#include "scanners/developer/Walk.h"

#include "WalkFixtures.h"

#include "scanners/developer/ProjectScanner.h"
#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::scanners {
namespace {

using testing::Allocation;
using testing::FixtureTree;
using testing::scanContext;

// A function-local static, built on first use, so every walk in these tests is given the same
// default FileFacts object.
const platform::FileFacts& facts() {
    static const platform::FileFacts kFacts;
    return kFacts;
}

// A walk over the distinct scan folders of context, as the project scanner drives it.
Walk walked(const model::ScanContext& context) {
    // The empty third argument takes the place where StopsAtTheNextBatchOfEntriesOnceStopped
    // passes a stop token, so these walks are never stopped.
    Walk walk(context, facts(), {});
    // One walk is run once per distinct root, so its findings add up across roots. Nested, linked
    // and missing scan folders are dropped first, as ProjectScanner::distinctRoots does for the
    // real scanner.
    for (const std::string& root : ProjectScanner::distinctRoots(context.roots, context.home)) {
        walk.run(root);
    }
    return walk;
}

// Paths below base ("" for base itself), sorted.
std::vector<std::string> relative(std::vector<std::string> paths, const std::string& base) {
    for (std::string& path : paths) {
        // Every path must begin with base followed by a slash. With base "/t/home", the path
        // "/t/home/files/large" becomes "files/large", and base itself becomes "".
        path = path == base ? "" : path.substr(base.size() + 1);
    }
    // Sorted so that the expected lists do not depend on the order the walk found things in.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// These three helpers keep only the paths of the findings. Tests that check sizes or other fields
// search the walk's own lists instead.
std::vector<std::string> candidates(const Walk& walk, const std::string& base) {
    std::vector<std::string> paths;
    for (const auto& file : walk.duplicateCandidates()) {
        paths.push_back(file.path);
    }
    return relative(paths, base);
}

std::vector<std::string> largeFiles(const Walk& walk, const std::string& base) {
    std::vector<std::string> paths;
    for (const auto& file : walk.largeFiles()) {
        paths.push_back(file.path);
    }
    return relative(paths, base);
}

std::vector<std::string> artifacts(const Walk& walk, const std::string& base) {
    std::vector<std::string> paths;
    for (const auto& artifact : walk.artifacts()) {
        paths.push_back(artifact.path);
    }
    return relative(paths, base);
}

using Paths = std::vector<std::string>;

// Sizes are set as sparse lengths. Candidates start at exactly 1,000,000 bytes, so 999,999 is left
// out. Large files start at 200,000,000 bytes. Installers with the extensions DMG, AppImage or deb
// are candidates but never large files, and the extension matches in any letter case.
TEST(Walk, SizeThresholdsAndInstallers) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.file("home/files/small", 999'999, Allocation::sparse);
    tree.file("home/files/candidate", 1'000'000, Allocation::sparse);
    tree.file("home/files/almost", 199'999'999, Allocation::sparse);
    tree.file("home/files/large", 200'000'000, Allocation::sparse);
    tree.file("home/files/setup.DMG", 300'000'000, Allocation::sparse);
    tree.file("home/files/Editor.AppImage", 300'000'000, Allocation::sparse);
    tree.file("home/files/tool.deb", 300'000'000, Allocation::sparse);
    tree.folder("home/files");
    // The length is 300,000,000, but only 1,000,000 bytes are stored. The file is a large file by
    // its length, yet its reported size is far smaller.
    testing::partlyWritten(tree.path("home/files/movie.mkv"), 300'000'000, 1'000'000);

    const Walk walk = walked(scanContext(home));
    EXPECT_EQ(candidates(walk, home),
              (Paths{"files/Editor.AppImage", "files/almost", "files/candidate", "files/large",
                     "files/movie.mkv", "files/setup.DMG", "files/tool.deb"}));
    EXPECT_EQ(largeFiles(walk, home), (Paths{"files/large", "files/movie.mkv"}));

    const auto movie =
        std::find_if(walk.largeFiles().begin(), walk.largeFiles().end(),
                     [](const LargeFile& file) { return file.path.ends_with("mkv"); });
    ASSERT_NE(movie, walk.largeFiles().end());
    struct stat status {};
    ASSERT_EQ(::lstat(movie->path.c_str(), &status), 0);
    // On Linux, st_blocks counts 512-byte units, so this product is the space the file actually
    // takes on disk.
    EXPECT_EQ(movie->size, status.st_blocks * 512) << "the allocated size, not the length";
    EXPECT_LT(movie->size, 300'000'000);
    const auto candidate =
        std::find_if(walk.duplicateCandidates().begin(), walk.duplicateCandidates().end(),
                     [](const auto& file) { return file.path.ends_with("candidate"); });
    ASSERT_NE(candidate, walk.duplicateCandidates().end());
    // A candidate's size is its length: the sparse 1,000,000-byte file stores almost nothing, yet
    // reports 1,000,000.
    EXPECT_EQ(candidate->size, 1'000'000);
    EXPECT_EQ(candidate->stamp.size, 1'000'000);
    // 10^18 is 10^9 × 10^9. A time just taken passes this bound only when counted in units as fine
    // as nanoseconds.
    EXPECT_GT(candidate->stamp.modified, 1'000'000'000LL * 1'000'000'000LL);
    EXPECT_NE(candidate->inode, 0U);
}

// Files below a hidden folder are skipped, but a hidden file in a visible folder (.x.bin) is still
// a candidate. A hidden folder that is itself the root still has its files listed.
TEST(Walk, HiddenFoldersBelowTheRootHideTheirFilesButHiddenFilesCount) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.file("home/project/.hidden/x.bin", 1'000'000, Allocation::sparse);
    tree.file("home/project/.x.bin", 1'000'000, Allocation::sparse);
    tree.file("home/.tool/deep.bin", 1'000'000, Allocation::sparse);

    // A root that is itself hidden is not a folder "between" the root and the file.
    const std::string hiddenRoot = tree.folder("home/.work");
    tree.file("home/.work/inside.bin", 1'000'000, Allocation::sparse);

    EXPECT_EQ(candidates(walked(scanContext(home)), home), (Paths{"project/.x.bin"}));
    // The path is still made relative to home, so it keeps its ".work/" prefix.
    EXPECT_EQ(candidates(walked(scanContext(home, {hiddenRoot})), home),
              (Paths{".work/inside.bin"}));
}

// A ".git" folder marks repo as a repository. Files inside it can be large files but never
// candidates. The ".git" file in linked also keeps copy.bin out of the candidates, but only repo
// is recorded as a main repository.
TEST(Walk, FilesInsideARepositoryAreLargeFilesButNeverCandidates) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.folder("home/repo/.git");
    tree.file("home/repo/data/huge.bin", 200'000'000, Allocation::sparse);
    tree.file("home/repo/data/copy.bin", 1'000'000, Allocation::sparse);
    tree.file("home/outside.bin", 1'000'000, Allocation::sparse);
    // A submodule-style ".git" file marks a repository as well.
    tree.fileWithContent("home/linked/.git", "gitdir: /nowhere\n");
    tree.file("home/linked/copy.bin", 1'000'000, Allocation::sparse);

    const Walk walk = walked(scanContext(home));
    EXPECT_EQ(candidates(walk, home), (Paths{"outside.bin"}));
    EXPECT_EQ(largeFiles(walk, home), (Paths{"repo/data/huge.bin"}));
    EXPECT_EQ(relative(walk.mainRepositories(), home), (Paths{"repo"}));

    // A scan folder inside a working copy climbs to it: nothing below is a candidate.
    const Walk inside = walked(scanContext(home, {tree.path("home/repo/data")}));
    EXPECT_TRUE(inside.duplicateCandidates().empty());
    EXPECT_EQ(largeFiles(inside, home), (Paths{"repo/data/huge.bin"}));
    EXPECT_EQ(relative(inside.mainRepositories(), home), (Paths{"repo"}));
}

TEST(Walk, TwoScanFoldersInOneWorkingCopyEachRecordIt) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.folder("home/repo/.git");
    const std::string a = tree.folder("home/repo/a");
    const std::string b = tree.folder("home/repo/b");
    // Neither a nor b contains the other, so both stay roots. Each run records the same working
    // copy, and the duplicate is kept.
    EXPECT_EQ(relative(walked(scanContext(home, {a, b})).mainRepositories(), home),
              (Paths{"repo", "repo"}));
}

// A build folder counts only next to its marker: node_modules with package.json, build with
// build.gradle.kts, target with Cargo.toml or pom.xml, and so on. A venv counts only with
// pyvenv.cfg inside it. Artifacts are never entered, so only plain/build/out.bin, which has no
// marker, is a candidate.
TEST(Walk, BuildFoldersNeedTheirMarkersAndAreNeverEntered) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.file("home/web/package.json");
    tree.file("home/web/node_modules/big.bin", 1'000'000, Allocation::sparse);
    tree.file("home/loose/node_modules/big.bin", 1'000'000, Allocation::sparse);
    tree.file("home/plain/build/out.bin", 1'000'000, Allocation::sparse);
    tree.file("home/app/build.gradle.kts");
    tree.file("home/app/build/out.bin", 1'000'000, Allocation::sparse);
    tree.file("home/rust/Cargo.toml");
    tree.folder("home/rust/target/debug");
    tree.file("home/java/pom.xml");
    tree.folder("home/java/target");
    tree.file("home/py/venv/pyvenv.cfg");
    tree.folder("home/py2/venv/bin");
    tree.file("home/py2/pyvenv.cfg"); // beside, not inside: no proof
    tree.file("home/ios/Podfile");
    tree.folder("home/ios/Pods");
    tree.file("home/swift/Package.swift");
    tree.folder("home/swift/.build");
    tree.file("home/dart/pubspec.yaml");
    tree.folder("home/dart/.dart_tool");
    tree.folder("home/dart/build");
    tree.file("home/gradle/settings.gradle");
    tree.folder("home/gradle/.gradle");

    const Walk walk = walked(scanContext(home));
    EXPECT_EQ(artifacts(walk, home),
              (Paths{"app/build", "dart/.dart_tool", "dart/build", "gradle/.gradle", "ios/Pods",
                     "java/target", "py/venv", "rust/target", "swift/.build", "web/node_modules"}));
    EXPECT_EQ(candidates(walk, home), (Paths{"plain/build/out.bin"}));
    const auto web = std::find_if(walk.artifacts().begin(), walk.artifacts().end(),
                                  [](const Artifact& a) { return a.name == "node_modules"; });
    ASSERT_NE(web, walk.artifacts().end());
    // An artifact's project is the folder that holds both the build folder and its marker.
    EXPECT_EQ(web->project, tree.path("home/web"));
}

// A build folder next to an .xcodeproj counts only with proof inside it: an .app bundle, an
// XCBuildData folder, or a file that isMachO accepts. A shell script or an unrelated folder is not
// enough, and XCBuildData without an .xcodeproj does not count either.
TEST(Walk, XcodeBuildFolderNeedsProofOfXcodeOutput) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    // Creates name/App.xcodeproj and returns the prefix "home/<name>/build/" for the content that
    // goes inside the build folder.
    const auto project = [&](const std::string& name) {
        tree.folder("home/" + name + "/App.xcodeproj");
        return "home/" + name + "/build/";
    };
    tree.folder(project("bundle") + "Debug-iphoneos/App.app");
    tree.folder(project("data") + "XCBuildData");
    tree.fileWithContent(project("macho") + "Release/tool",
                         std::string("\xcf\xfa\xed\xfe", 4) + "rest");
    tree.fileWithContent(project("script") + "Release/tool", "#!/bin/sh\n");
    tree.folder(project("empty") + "notes");
    tree.folder("home/noproject/build/XCBuildData");

    EXPECT_EQ(artifacts(walked(scanContext(home)), home),
              (Paths{"bundle/build", "data/build", "macho/build"}));
}

// Each name is checked as an entry of build. Folders named *.build or *.noindex pass, as do Build
// holding Products, DerivedData, SourcePackages, an xcframework with Info.plist, Mixed and Libs.
// Build2, an xcframework with only a lower-case info.plist, a folder with only a readme, a plain
// file named XCBuildData, a symbolic link to a passing folder, and a missing name all fail.
TEST(Walk, ProvesXcodeOutputByName) {
    FixtureTree tree;
    const std::string build = tree.folder("build");
    tree.folder("build/App.build");
    tree.folder("build/Index.noindex");
    tree.folder("build/Build/Products");
    tree.folder("build/Build2/Intermediates.noindex");
    tree.folder("build/DerivedData/ModuleCache.noindex");
    tree.folder("build/SourcePackages/checkouts");
    tree.file("build/Kit.xcframework/Info.plist");
    tree.file("build/Other.xcframework/info.plist");
    tree.folder("build/Mixed/Build");
    tree.file("build/Mixed/info.plist");
    tree.folder("build/Libs/libthing.a");
    tree.folder("build/Nothing/readme");
    tree.file("build/XCBuildData"); // a file, not a folder
    tree.symlink("App.build", "build/Linked.build");

    for (const char* name : {"App.build", "Index.noindex", "Build", "DerivedData", "SourcePackages",
                             "Kit.xcframework", "Mixed", "Libs"}) {
        EXPECT_TRUE(Walk::provesXcodeOutput(name, build)) << name;
    }
    for (const char* name :
         {"Build2", "Other.xcframework", "Nothing", "XCBuildData", "Linked.build", "missing"}) {
        EXPECT_FALSE(Walk::provesXcodeOutput(name, build)) << name;
    }
}

// Each of the eight four-byte prefixes is accepted. A three-byte file, a text file, a link to an
// accepted file, a FIFO with no writer (which a plain open for reading would wait on) and a
// missing path are all refused.
TEST(Walk, IsMachOReadsFourBytesOfARegularFileOnly) {
    FixtureTree tree;
    const std::vector<std::string> magics = {
        "\xce\xfa\xed\xfe", "\xcf\xfa\xed\xfe", "\xfe\xed\xfa\xce", "\xfe\xed\xfa\xcf",
        "\xbe\xba\xfe\xca", "\xbf\xba\xfe\xca", "\xca\xfe\xba\xbe", "\xca\xfe\xba\xbf"};
    for (std::size_t index = 0; index < magics.size(); ++index) {
        const std::string path = tree.fileWithContent("m" + std::to_string(index), magics[index]);
        EXPECT_TRUE(Walk::isMachO(path)) << index;
    }
    EXPECT_FALSE(Walk::isMachO(tree.fileWithContent("short", "\xcf\xfa\xed")));
    EXPECT_FALSE(Walk::isMachO(tree.fileWithContent("text", "#!/bin/sh\n")));
    EXPECT_FALSE(Walk::isMachO(tree.symlink("m0", "link")));
    EXPECT_FALSE(Walk::isMachO(tree.fifo("fifo")));
    EXPECT_FALSE(Walk::isMachO(tree.path("missing")));
}

TEST(Walk, PrunesHomeToolFoldersPackagesAndTheGoModuleCache) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    for (const char* folder : {"Library", "Applications", ".Trash", ".anything", ".cargo"}) {
        tree.file("home/" + std::string(folder) + "/big.bin", 1'000'000, Allocation::sparse);
    }
    tree.file("home/go/pkg/mod/big.bin", 1'000'000, Allocation::sparse);
    tree.file("home/go/src/big.bin", 1'000'000, Allocation::sparse);
    tree.file("home/Pictures/Photos Library.photoslibrary/big.bin", 1'000'000, Allocation::sparse);
    tree.file("home/Thing.APP/big.bin", 1'000'000, Allocation::sparse);
    tree.file("home/Odd.app./big.bin", 1'000'000, Allocation::sparse);
    tree.file("home/Sub/Library/big.bin", 1'000'000, Allocation::sparse);
    tree.file("home/Sub/v1.2/big.bin", 1'000'000, Allocation::sparse);
    // Files below hidden folders are passed over anyway: build folders show what was entered.
    for (const char* folder : {".Spotlight-V100", ".fseventsd", ".Trash", ".app"}) {
        tree.file("home/Sub/" + std::string(folder) + "/web/package.json");
        tree.folder("home/Sub/" + std::string(folder) + "/web/node_modules");
    }

    const Walk walk = walked(scanContext(home));
    EXPECT_EQ(candidates(walk, home),
              (Paths{"Sub/Library/big.bin", "Sub/v1.2/big.bin", "go/src/big.bin"}));
    EXPECT_EQ(artifacts(walk, home), (Paths{"Sub/.app/web/node_modules"}));
}

// A safe folder is not entered, so neither big.bin becomes a large file. A repository among the
// safe folders is still recorded.
TEST(Walk, SafeFoldersAreNotEnteredButRepositoriesAmongThemAreRecorded) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.folder("home/safe-repo/.git");
    tree.file("home/safe-repo/big.bin", 200'000'000, Allocation::sparse);
    tree.file("home/safe/big.bin", 200'000'000, Allocation::sparse);
    model::ScanContext context = scanContext(home);
    context.safeFolders = {tree.path("home/safe-repo"), tree.path("home/safe")};

    const Walk walk = walked(context);
    EXPECT_TRUE(walk.largeFiles().empty());
    EXPECT_EQ(relative(walk.mainRepositories(), home), (Paths{"safe-repo"}));

    // The root itself is never matched against the safe folders.
    context.roots = {tree.path("home/safe")};
    // When the safe folder is itself the root, it is walked and its large file is found.
    EXPECT_EQ(largeFiles(walked(context), home), (Paths{"safe/big.bin"}));
}

// The synced folder is entered, so its artifacts and repositories are recorded. Its files are
// never offered as candidates or large files.
TEST(Walk, SyncedFoldersAreWalkedButOfferNoFiles) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.file("home/Dropbox (Work)/big.bin", 200'000'000, Allocation::sparse);
    tree.file("home/Dropbox (Work)/site/package.json");
    tree.folder("home/Dropbox (Work)/site/node_modules");
    tree.folder("home/Dropbox (Work)/repo/.git");

    const Walk walk = walked(scanContext(home));
    EXPECT_TRUE(walk.duplicateCandidates().empty());
    EXPECT_TRUE(walk.largeFiles().empty());
    EXPECT_EQ(artifacts(walk, home), (Paths{"Dropbox (Work)/site/node_modules"}));
    EXPECT_EQ(relative(walk.mainRepositories(), home), (Paths{"Dropbox (Work)/repo"}));
}

TEST(Walk, ProgressCountsEveryEntryShownAndShowsFoldersDownToTwoLevels) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.file("home/a/b/c/d/file");
    for (int index = 0; index < 5000; ++index) {
        tree.file("home/many/f" + std::to_string(index));
    }
    // Entries: home, a, b, c, d, file, many and its 5,000 files.
    const model::ScanContext context =
        scanContext(home, {tree.path("home/a"), tree.path("home/many")});
    walked(context);
    // Each root counts itself and everything below it, but not home. The 5 is a, b, c, d and file;
    // the 5001 is many and its 5,000 files.
    EXPECT_EQ(context.progress->read().entries, 5 + 5001);

    const model::ScanContext chain = scanContext(home, {tree.path("home/a")});
    walked(chain);
    // The folder is shown relative to home with "~". It goes at most two levels below the root a,
    // so it shows a/b/c and never d.
    EXPECT_EQ(chain.progress->read().currentFolder, "~/a/b/c");
}

// The stop is requested before the walk begins, but the walk only checks it once per batch. It
// counts exactly 4096 of the 5,002 entries (home, many and 5,000 files) before ending.
TEST(Walk, StopsAtTheNextBatchOfEntriesOnceStopped) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    for (int index = 0; index < 5000; ++index) {
        tree.file("home/many/f" + std::to_string(index));
    }
    std::stop_source stop;
    stop.request_stop();
    const model::ScanContext context = scanContext(home);
    Walk walk(context, facts(), stop.get_token());
    walk.run(home);
    EXPECT_EQ(context.progress->read().entries, 4096);
}

TEST(Walk, CountsFoldersThatCantBeRead) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.file("home/locked/inside");
    tree.file("home/open/locked2/inside");
    tree.makeUnreadable("home/locked");
    tree.makeUnreadable("home/open/locked2");
    const model::ScanContext context = scanContext(home);
    // Run unprivileged, because a privileged user can read folders whatever their permissions.
    // Each locked folder counts once, whether it sits directly in home or deeper.
    TARVIK_RUN_UNPRIVILEGED(count, std::to_string(walked(context).unreadable()));
    EXPECT_EQ(count, "2");
}

// Folders of 200-character names below base until the path nears the system's limit, made and
// removed relative to descriptors: a path that long can't be named whole.
class LongPath {
public:
    // Opens base, then makes and opens one 200-character folder after another, keeping each
    // parent's descriptor. With PATH_MAX 4096 and a 30-character base, 20 folders are made (30 +
    // 20 × 201 = 4050), because a 21st would reach 4251. The descriptors run from base first to
    // the deepest last.
    explicit LongPath(const std::string& base) : m_base(base) {
        const std::string name(200, 'n');
        int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::size_t length = base.size();
        // The deepest folder's path stays within the limit, so the walk can list it.
        while (fd >= 0 && length + 1 + name.size() < PATH_MAX - 1) {
            EXPECT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
            const int inner = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            m_fds.push_back(fd);
            fd = inner;
            length += 1 + name.size();
            m_path += "/" + name;
        }
        m_fds.push_back(fd);
    }
    // The files are removed from the deepest folder first. Then, from the deepest level up, each
    // folder's descriptor is closed and the folder is removed by name through its parent's
    // descriptor, so every folder is empty when it is removed.
    ~LongPath() {
        for (const std::string& file : m_files) {
            ::unlinkat(m_fds.back(), file.c_str(), 0);
        }
        const std::string name(200, 'n');
        for (std::size_t index = m_fds.size(); index-- > 1;) {
            ::close(m_fds[index]);
            ::unlinkat(m_fds[index - 1], name.c_str(), AT_REMOVEDIR);
        }
        ::close(m_fds.front());
    }
    // Copying is deleted so that each descriptor is closed, and each folder removed, only once.
    LongPath(const LongPath&) = delete;
    LongPath& operator=(const LongPath&) = delete;

    // A sparse file of size bytes in the deepest folder, its name long enough to take its path
    // past the limit; the whole path.
    std::string sparseFileBeyondTheLimit(std::int64_t size) {
        // The name's length is PATH_MAX minus the deepest path's length, which makes the whole
        // path one character longer than PATH_MAX. With a 4050-character deepest path, the name
        // has 46 characters and the whole path has 4097.
        const std::string name(PATH_MAX - (m_base.size() + m_path.size()), 'f');
        // Created through the deepest folder's descriptor, because the whole path is too long to
        // pass to open.
        const int fd = ::openat(m_fds.back(), name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        m_files.push_back(name);
        // The whole path is only compared against what the walk reports. It is too long to open.
        return m_base + m_path + "/" + name;
    }

private:
    // The base folder the chain was made under.
    std::string m_base;
    // The chain of "/" plus 200-character names below m_base.
    std::string m_path;
    // The open descriptors, from base first to the deepest folder last. The destructor relies on
    // this order.
    std::vector<int> m_fds;
    // The names of the files created in the deepest folder.
    std::vector<std::string> m_files;
};

// The walk looks at entries relative to their folder, so a path longer than the system can name
// whole is no obstacle.
TEST(Walk, AFileAtAPathTooLongToNameIsFound) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    LongPath deep(home);
    // 250,000,000 bytes is past the large-file threshold, so the file must appear among the large
    // files.
    const std::string file = deep.sparseFileBeyondTheLimit(250'000'000);
    ASSERT_GE(file.size(), static_cast<std::size_t>(PATH_MAX));
    const model::ScanContext context = scanContext(home);
    // One thread, and then four with helpAfter 0, which is the setting the threaded tests use when
    // they expect subtrees to be handed out.
    for (const Walk::Threads threads :
         {Walk::Threads{.count = 1}, Walk::Threads{.count = 4, .helpAfter = 0}}) {
        Walk walk(context, facts(), {}, threads);
        walk.run(home);
        ASSERT_EQ(walk.largeFiles().size(), 1U) << walk.unreadable() << " unreadable";
        EXPECT_EQ(walk.largeFiles().front().path, file);
        EXPECT_EQ(walk.unreadable(), 0);
    }
}

// A folder of the scan folders is exchanged again and again (renameat2) with a link to a folder
// outside them while the walk runs, on one thread and on several: what the link leads to is
// never listed, whether the link stands in for the folder being entered or for one above a
// subtree handed to another thread.
TEST(Walk, AFolderSwappedForALinkNeverShowsWhatTheLinkLeadsTo) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    for (int index = 0; index < 200; ++index) {
        tree.file("home/work/a/b/f" + std::to_string(index));
    }
    // c and c/d hold files that may be listed. outside mirrors that layout with DECOY files, which
    // are over both thresholds and would show in both lists if the walk followed the link.
    tree.file("home/work/a/b/c/own.bin", 250'000'000, Allocation::sparse);
    tree.file("home/work/a/b/c/d/own.bin", 250'000'000, Allocation::sparse);
    tree.file("outside/DECOY.bin", 300'000'000, Allocation::sparse);
    tree.file("outside/d/DECOY.bin", 300'000'000, Allocation::sparse);
    tree.folder("parking");
    tree.symlink(tree.path("outside"), "parking/c");
    const std::string swapped = tree.path("home/work/a/b/c");
    const std::string parked = tree.path("parking/c");
    // The first exchange checks that renameat2 with RENAME_EXCHANGE works on this file system.
    // After it, c is the link and the real folder sits in parking. Each later exchange flips the
    // two names back.
    if (::renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, parked.c_str(), RENAME_EXCHANGE) != 0) {
        GTEST_SKIP() << "this file system can't exchange names: " << std::strerror(errno);
    }
    const model::ScanContext context = scanContext(home);
    std::vector<std::string> listed;
    {
        std::atomic<bool> isDone{false};
        const std::jthread swapper([&] {
            while (!isDone.load()) {
                ::renameat2(AT_FDCWD, swapped.c_str(), AT_FDCWD, parked.c_str(), RENAME_EXCHANGE);
            }
        });
        // 100 runs, alternating between one thread and four threads that hand out subtrees.
        for (int run = 0; run < 100; ++run) {
            const Walk::Threads threads = run % 2 == 0 ? Walk::Threads{.count = 1}
                                                       : Walk::Threads{.count = 4, .helpAfter = 0};
            Walk walk(context, facts(), {}, threads);
            walk.run(home);
            for (const auto& file : walk.duplicateCandidates()) {
                if (file.path.find("DECOY") != std::string::npos) {
                    listed.push_back(file.path);
                }
            }
            for (const LargeFile& file : walk.largeFiles()) {
                if (file.path.find("DECOY") != std::string::npos) {
                    listed.push_back(file.path);
                }
            }
        }
        // The swapper ignores its stop token, so this flag must be set before the jthread is
        // joined at the end of the block. Otherwise the join would never return.
        isDone.store(true);
    }
    EXPECT_TRUE(listed.empty()) << listed.size() << " times, first " << listed.front();
}

// The list is cleaned up as follows: trailing slashes, "./", "//" and ".." are resolved, and "~"
// becomes home. Then home/Code/web, which lies inside home/Code, is dropped, as are the link, the
// plain file, the missing folder and the empty entry. What is left is sorted.
TEST(DistinctRoots, StandardisesSortsAndDropsNestedLinkedAndMissingFolders) {
    FixtureTree tree;
    const std::string home = tree.folder("home");
    tree.folder("home/Code/web");
    tree.folder("home/Other");
    tree.symlink(tree.path("home/Other"), "home/Link");
    tree.file("home/file");
    EXPECT_EQ(ProjectScanner::distinctRoots({home + "/Other/", home + "/Code/web", "~/Code",
                                             home + "/./Code//web/..", home + "/Link",
                                             home + "/file", home + "/Missing", ""},
                                            home),
              (Paths{home + "/Code", home + "/Other"}));
    // "~" expands to home, which already covers home/Code.
    EXPECT_EQ(ProjectScanner::distinctRoots({"~", home + "/Code"}, home), (Paths{home}));
    // "/" covers every other folder, so it is the only root left.
    EXPECT_EQ(ProjectScanner::distinctRoots({"/", home}, home), (Paths{"/"}));
}

} // namespace
} // namespace tarvik::scanners
