/*
 * Checks AllowedPlaces::isInAllowedPlace, which the cases show decides from the path text and the
 * registered folders rather than by resolving the candidate path. A path passes only when it lies
 * strictly below the home folder, is a `.app` folder at most two levels under an applications
 * folder, lies below an existing temporary root, or lies below a scan folder inside an other-disk
 * root. Any non-normalized text is refused outright: "..", ".", "//", a trailing slash or a
 * relative path. Each parameterized case is first expanded against a fixture tree whose folders
 * SetUp registers in SystemPaths. It is then compared with its expected answer.
 */
#include "model/AllowedPlaces.h"

#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::model {
namespace {

using platform::SystemPaths;
using testing::FixtureTree;

// "$A" stands for the fixture's applications folder, "$T" for its temporary folder and "$L" for
// a link to that temporary folder.
struct AllowedPlaceCase {
    std::string path;
    bool allowed;
    // The default gives every case one scan folder under an other-disk root, so only the
    // OtherDisks cases that pass their own list test other settings. For example, `{}` shows that
    // with no scan folder nothing on another disk is allowed.
    std::vector<std::string> scanFoldersOnOtherDisks = {"/media/Work/Projects"};
};

// Lets gtest show a failing case by its path text instead of the struct's raw bytes.
void PrintTo(const AllowedPlaceCase& place, std::ostream* out) {
    *out << place.path;
}

class AllowedPlace : public ::testing::TestWithParam<AllowedPlaceCase> {
protected:
    void SetUp() override {
        m_tree.folder("apps/Real.app/Contents");
        m_tree.folder("apps/Group/Nested.app");
        m_tree.folder("apps/Group/Deeper/Too.app");
        // Link.app points at the real bundle. The "$A/Link.app" case shows that a bundle reached
        // through a link is refused even though its target is allowed.
        m_tree.symlink(m_tree.path("apps/Real.app"), "apps/Link.app");
        m_tree.symlink(m_tree.path("apps/Group"), "apps/LinkedGroup");
        m_tree.folder("tmp");
        m_tree.symlink(m_tree.path("tmp"), "tmplink");
        m_paths.set(SystemPaths::kApplications, {m_tree.path("apps")});
        // The temporary root is registered through a link, plus one folder that does not exist.
        // "$T/file" passing shows the registered root is followed to its target. "$L/file" failing
        // shows the candidate path itself is never resolved, and "/nonexistent/tmp/file" failing
        // shows a missing root allows nothing.
        m_paths.set(SystemPaths::kTemporaryRoots, {m_tree.path("tmplink"), "/nonexistent/tmp"});
        m_paths.set(SystemPaths::kOtherDiskRoots, {"/media", "/run/media", "/mnt"});
        // The per-user temporary folder would hold the fixture itself.
        if (const char* value = std::getenv("TMPDIR")) {
            m_savedTmpdir = value;
        }
        ::unsetenv("TMPDIR");
    }
    // Restores TMPDIR only when SetUp saw it set; a variable that was unset before stays unset.
    void TearDown() override {
        if (m_savedTmpdir) {
            ::setenv("TMPDIR", m_savedTmpdir->c_str(), 1);
        }
    }

    // Only a leading mark is replaced, swapping its two characters for the fixture folder, so
    // "$A/Real.app" becomes the tree's apps path plus "/Real.app". After one replacement the text
    // starts with "/", so no second mark can match.
    std::string expanded(std::string path) const {
        for (const auto& [mark, folder] :
             {std::pair{"$A", "apps"}, {"$T", "tmp"}, {"$L", "tmplink"}}) {
            if (path.starts_with(mark)) {
                path = m_tree.path(folder) + path.substr(2);
            }
        }
        return path;
    }

    FixtureTree m_tree;
    SystemPaths m_paths;
    std::optional<std::string> m_savedTmpdir;
};

TEST_P(AllowedPlace, IsDecidedOnThePathText) {
    const auto& place = GetParam();
    EXPECT_EQ(AllowedPlaces::isInAllowedPlace(expanded(place.path), place.scanFoldersOnOtherDisks,
                                              m_paths, "/home/t"),
              place.allowed);
}

// Home is "/home/t". "/home/tx/y" shows the prefix must end at a separator, and "/home/T/x" shows
// the comparison is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    HomeFolder, AllowedPlace,
    ::testing::Values(AllowedPlaceCase{"/home/t", false}, AllowedPlaceCase{"/home/t/x", true},
                      AllowedPlaceCase{"/home/t/a/b/c", true},
                      AllowedPlaceCase{"/home/t/Téléchargements/setup.deb", true},
                      AllowedPlaceCase{"/home/t/../other/x", false},
                      AllowedPlaceCase{"/home/t/x/..", false},
                      AllowedPlaceCase{"/home/t/./x", false}, AllowedPlaceCase{"/home/t//x", false},
                      AllowedPlaceCase{"/home/t/x/", false}, AllowedPlaceCase{"/home/tx/y", false},
                      AllowedPlaceCase{"home/t/x", false}, AllowedPlaceCase{"/home/T/x", false}));

// Real.app sits one level and Nested.app two levels under apps, and both pass. Too.app, three
// levels down, fails, as do a folder without `.app`, the apps folder itself and a bundle that does
// not exist.
INSTANTIATE_TEST_SUITE_P(Applications, AllowedPlace,
                         ::testing::Values(AllowedPlaceCase{"$A/Real.app", true},
                                           AllowedPlaceCase{"$A/Group/Nested.app", true},
                                           AllowedPlaceCase{"$A/Group/Deeper/Too.app", false},
                                           AllowedPlaceCase{"$A/Real.app/Contents", false},
                                           AllowedPlaceCase{"$A/Link.app", false},
                                           AllowedPlaceCase{"$A/LinkedGroup/Nested.app", false},
                                           AllowedPlaceCase{"$A/Missing.app", false},
                                           AllowedPlaceCase{"$A/Group", false},
                                           AllowedPlaceCase{"$A", false},
                                           AllowedPlaceCase{"$A/../apps/Real.app", false}));

INSTANTIATE_TEST_SUITE_P(TemporaryFolders, AllowedPlace,
                         ::testing::Values(AllowedPlaceCase{"$T/file", true},
                                           AllowedPlaceCase{"$T/a/b", true},
                                           AllowedPlaceCase{"$T", false},
                                           AllowedPlaceCase{"$L/file", false},
                                           AllowedPlaceCase{"$T/../x", false},
                                           AllowedPlaceCase{"/nonexistent/tmp/file", false}));

// "ProjectsOld" shows the scan-folder prefix must end at a separator. A scan folder with a
// trailing slash, one that is itself a mount root ("/media") and one outside every root
// ("/srv/data") are all ignored.
INSTANTIATE_TEST_SUITE_P(
    OtherDisks, AllowedPlace,
    ::testing::Values(AllowedPlaceCase{"/media/Work/Projects/app/build", true},
                      AllowedPlaceCase{"/media/Work/Projects", false},
                      AllowedPlaceCase{"/media/Work/Other/x", false},
                      AllowedPlaceCase{"/media/Work/ProjectsOld/x", false},
                      AllowedPlaceCase{"/media/Work/Projects/x", false, {}},
                      AllowedPlaceCase{"/media/Work/Projects/x", false, {"/media/Work/Projects/"}},
                      AllowedPlaceCase{"/media/Work/x", false, {"/media"}},
                      AllowedPlaceCase{"/srv/data/x", false, {"/srv/data"}},
                      AllowedPlaceCase{"/media/Work/Projects/../../Other/x", false},
                      AllowedPlaceCase{"/run/media/t/Disk/x",
                                       true,
                                       {"/media/Work/Projects", "/run/media/t/Disk"}},
                      AllowedPlaceCase{"/mnt/backup/x", true, {"/mnt/backup"}}));

// The first assertion proves the temporary file passes with a good home. Each later refusal
// therefore comes from the malformed home alone, which shows such a home turns off temporary
// folders too, not just the home folder.
TEST(AllowedPlaces, AHomeFolderThatCantBeUsedAllowsNothing) {
    FixtureTree tree;
    SystemPaths paths;
    paths.set(SystemPaths::kTemporaryRoots, {tree.folder("tmp")});
    ASSERT_TRUE(AllowedPlaces::isInAllowedPlace(tree.path("tmp/file"), {}, paths, "/home/t"));
    for (const std::string home : {"", "/", "/home/t/", "home/t", "/home/../t", "/home//t"}) {
        EXPECT_FALSE(AllowedPlaces::isInAllowedPlace("/home/t/x", {}, paths, home)) << home;
        EXPECT_FALSE(AllowedPlaces::isInAllowedPlace(tree.path("tmp/file"), {}, paths, home))
            << home;
    }
}

// Only entries strictly inside a root survive, in input order. "/media" itself is dropped, and so
// is "/mediafiles/x", whose text only starts with a root's letters.
TEST(AllowedPlaces, ScanFoldersOnOtherDisksAreThoseInsideAMountRoot) {
    SystemPaths paths;
    paths.set(SystemPaths::kOtherDiskRoots, {"/media", "/mnt"});
    EXPECT_EQ(
        AllowedPlaces::foldersOnOtherDisks(
            {"/media/Work/Projects", "/home/t/code", "/media", "/mediafiles/x", "/mnt/x"}, paths),
        (std::vector<std::string>{"/media/Work/Projects", "/mnt/x"}));

    // A fresh store holds an empty list, and set replaces the whole list.
    AllowedPlaces::ScanFoldersOnOtherDisks store;
    EXPECT_TRUE(store.get().empty());
    store.set({"/media/Work/Projects"});
    EXPECT_EQ(store.get(), std::vector<std::string>{"/media/Work/Projects"});
}

} // namespace
} // namespace tarvik::model
