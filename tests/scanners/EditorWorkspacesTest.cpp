/*
 * Tests EditorWorkspaces against folders built in a FixtureTree. orphanWorkspaces reads each
 * entry's workspace.json in a storage folder and reports entries whose local file URL points at a
 * folder that no longer exists. oldExtensionVersions reports extension folders that a newer
 * version supersedes and that no extension list names. Both are expected to report nothing when a
 * case is unclear: JSON they can't parse, folders they can't read or search, disks that aren't
 * mounted, and URLs that are remote or have a host.
 */
#include "scanners/developer/EditorWorkspaces.h"

#include "support/FixtureTree.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tarvik::scanners {
namespace {

using testing::FixtureTree;

std::string workspaceJson(const std::string& member, const std::string& url) {
    return "{\"" + member + "\": \"" + url + "\"}";
}

// Results come in directory order, so both sides are sorted before they are compared.
std::vector<std::string> sorted(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

TEST(EditorWorkspaces, ReportsStateOfLocalProjectsThatAreGone) {
    FixtureTree tree;
    const std::string storage = tree.folder("workspaceStorage");
    const std::string live = tree.folder("projects/live");
    const std::string gone = tree.path("projects/gone");
    // Writes storage/<name>/workspace.json and returns the entry folder, which is the path a
    // report names.
    const auto state = [&](const std::string& name, const std::string& json) {
        tree.fileWithContent("workspaceStorage/" + name + "/workspace.json", json);
        return storage + "/" + name;
    };
    const std::string goneFolder = state("a", workspaceJson("folder", "file://" + gone));
    const std::string goneWorkspace =
        state("b", workspaceJson("workspace", "file://" + gone + "/app.code-workspace"));
    const std::string goneEscaped =
        state("c", workspaceJson("folder", "file://" + tree.path("projects/my%20project")));
    // Entries d to m must all be kept: a live folder, a remote URL, a non-string folder member
    // even next to a valid workspace member, invalid JSON, an array, a URL with a host, an
    // embedded %00, a raw space, a missing file and a FIFO in place of the file.
    state("d", workspaceJson("folder", "file://" + live));
    state("e", workspaceJson("folder", "vscode-remote://ssh-remote+box/home/a/gone"));
    state("f", "{\"folder\": 42, \"workspace\": \"file://" + gone + "\"}");
    state("g", "not json");
    state("h", "[\"file://" + gone + "\"]");
    state("i", workspaceJson("folder", "file://otherhost" + gone));
    state("j", workspaceJson("folder", "file://" + gone + "%00x"));
    state("k", workspaceJson("folder", "file://" + gone + " with space"));
    tree.folder("workspaceStorage/l"); // no workspace.json
    tree.fifo("workspaceStorage/m/workspace.json");

    EXPECT_EQ(sorted(EditorWorkspaces::orphanWorkspaces(storage)),
              sorted({goneFolder, goneWorkspace, goneEscaped}));
    // A missing storage folder yields an empty list.
    EXPECT_TRUE(EditorWorkspaces::orphanWorkspaces(tree.path("missing")).empty());
}

// The second argument names a mount root. Three paths count as unknown rather than gone: the
// /Volumes path, a path under an absent disk folder below that root, and one below an existing but
// empty folder there.
TEST(EditorWorkspaces, ProjectsOnDisksThatAreNotMountedAreNotGone) {
    FixtureTree tree;
    const std::string storage = tree.folder("workspaceStorage");
    tree.folder("media/ana"); // the mount point's parent stays on the system disk
    tree.fileWithContent("workspaceStorage/a/workspace.json",
                         workspaceJson("folder", "file:///Volumes/NoSuchDisk-7f3a/project"));
    tree.fileWithContent("workspaceStorage/b/workspace.json",
                         workspaceJson("folder", "file://" + tree.path("media/ana/Backup/app")));
    tree.folder("media/ana/Empty");
    tree.fileWithContent("workspaceStorage/c/workspace.json",
                         workspaceJson("folder", "file://" + tree.path("media/ana/Empty/app")));
    EXPECT_TRUE(EditorWorkspaces::orphanWorkspaces(storage, {tree.path("media")}).empty());
}

// A folder with mode 0 can't be searched, so whether anything exists below it is unknown and
// nothing is reported. The check runs unprivileged because root ignores the mode.
TEST(EditorWorkspaces, ProjectsWhoseFolderCantBeSearchedAreNotGone) {
    FixtureTree tree;
    const std::string storage = tree.folder("workspaceStorage");
    tree.folder("locked/inner");
    tree.setMode("locked", 0);
    tree.fileWithContent("workspaceStorage/a/workspace.json",
                         workspaceJson("folder", "file://" + tree.path("locked/inner/app")));
    TARVIK_RUN_UNPRIVILEGED(count,
                            std::to_string(EditorWorkspaces::orphanWorkspaces(storage).size()));
    EXPECT_EQ(count, "0");
}

// Each fixture owns its tree. m_tree is declared before extensions and profiles, so it is
// constructed before their initializers use it.
class ExtensionsFixture {
public:
    ExtensionsFixture()
        : extensions(m_tree.folder("extensions")), profiles(m_tree.path("User/profiles")) {}

    void copies(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            m_tree.folder(std::string("extensions/") + name);
        }
    }
    void list(const std::string& relative, const std::string& json) {
        m_tree.fileWithContent(relative, json);
    }
    std::vector<std::string> old() const {
        return EditorWorkspaces::oldExtensionVersions(extensions, profiles);
    }
    std::string at(const std::string& name) const { return extensions + "/" + name; }
    FixtureTree& tree() { return m_tree; }

private:
    FixtureTree m_tree;

public:
    const std::string extensions;
    const std::string profiles;
};

TEST(EditorWorkspaces, OlderExtensionCopiesNoListNamesAreOld) {
    ExtensionsFixture fixture;
    fixture.copies({"foo.bar-1.9.0", "foo.bar-1.10.0", "acme.x-1.2", "acme.x-1.2.0",
                    "acme.tools-2024.1.0-darwin-arm64", "acme.tools-2024.2.0-darwin-x64",
                    "acme.format-vscode-10.1.0", "acme.format-vscode-9.0.0", "my-extension",
                    "solo.one-1.0.0", ".obsolete-1.0.0", "beta.b-1.2.3beta", "beta.b-1.2.4"});
    fixture.list("extensions/extensions.json",
                 R"([{"relativeLocation": "foo.bar-1.10.0"}, {"identifier": {"id": "x"}}])");
    EXPECT_EQ(sorted(fixture.old()),
              sorted({fixture.at("foo.bar-1.9.0"), fixture.at("acme.x-1.2"),
                      fixture.at("acme.format-vscode-9.0.0"), fixture.at("beta.b-1.2.3beta")}));
}

// foo.bar-2.0.0 is named only through a profile's fsPath with a trailing slash, yet it is kept, so
// only 1.0.0 is old. A profile folder without a list doesn't block the result.
TEST(EditorWorkspaces, CopiesThatAnyProfileStillNamesAreKept) {
    ExtensionsFixture fixture;
    fixture.copies({"foo.bar-1.0.0", "foo.bar-2.0.0", "foo.bar-3.0.0"});
    fixture.list("extensions/extensions.json", R"([{"relativeLocation": "foo.bar-3.0.0"}])");
    fixture.list("User/profiles/work/extensions.json",
                 R"([{"location": {"fsPath": ")" + fixture.at("foo.bar-2.0.0") + R"(/"}}])");
    fixture.tree().folder("User/profiles/empty"); // a profile without its own list
    EXPECT_EQ(fixture.old(), std::vector<std::string>{fixture.at("foo.bar-1.0.0")});

    // A location path in another directory still keeps the local foo.bar-1.0.0, and 2.0.0 is the
    // newest, so nothing is old.
    ExtensionsFixture byPath;
    byPath.copies({"foo.bar-1.0.0", "foo.bar-2.0.0"});
    byPath.list("extensions/extensions.json",
                R"([{"location": {"path": "/elsewhere/foo.bar-1.0.0", "scheme": "file"}}])");
    EXPECT_TRUE(byPath.old().empty());
}

// Each broken list is written after a valid empty main list, and any one of them makes the whole
// result empty.
TEST(EditorWorkspaces, NothingIsOldWhenAnyListCantBeReadOrUnderstood) {
    const std::vector<std::pair<std::string, std::string>> brokenLists = {
        {"extensions/extensions.json", "{\"not\": \"an array\"}"},
        {"extensions/extensions.json", "[1, 2]"},
        {"extensions/extensions.json", "[{"},
        {"User/profiles/work/extensions.json", "[\"x\"]"},
    };
    for (const auto& [relative, json] : brokenLists) {
        ExtensionsFixture fixture;
        fixture.copies({"foo.bar-1.0.0", "foo.bar-2.0.0"});
        fixture.list("extensions/extensions.json", "[]");
        fixture.list(relative, json);
        EXPECT_TRUE(fixture.old().empty()) << relative << ": " << json;
    }

    // With no main list at all, nothing is reported.
    ExtensionsFixture missingList;
    missingList.copies({"foo.bar-1.0.0", "foo.bar-2.0.0"});
    EXPECT_TRUE(missingList.old().empty());

    // A FIFO in place of the list is treated as unreadable and yields nothing.
    ExtensionsFixture fifoList;
    fifoList.copies({"foo.bar-1.0.0", "foo.bar-2.0.0"});
    fifoList.tree().fifo("extensions/extensions.json");
    EXPECT_TRUE(fifoList.old().empty());
}

// A profile folder with mode 0 hides its list, which also yields nothing. The check runs
// unprivileged so the mode takes effect.
TEST(EditorWorkspaces, NothingIsOldWhenAProfileListCantBeReached) {
    ExtensionsFixture fixture;
    fixture.copies({"foo.bar-1.0.0", "foo.bar-2.0.0"});
    fixture.list("extensions/extensions.json", "[]");
    fixture.list("User/profiles/work/extensions.json", "[]");
    fixture.tree().setMode("User/profiles/work", 0);
    TARVIK_RUN_UNPRIVILEGED(count, std::to_string(fixture.old().size()));
    EXPECT_EQ(count, "0");
}

} // namespace
} // namespace tarvik::scanners
