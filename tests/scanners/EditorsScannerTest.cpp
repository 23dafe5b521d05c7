/*
 * Tests EditorsScanner. runningOwner maps a cache path to the running editor application that owns
 * it, and scan turns editor cache folders into items of one category, each locked while its own
 * editor runs. CountingApps and FixedRunningApps supply the list of running applications, and
 * DeveloperHome builds the home folder and the scan context.
 */
#include "scanners/developer/EditorsScanner.h"

#include "DeveloperHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace tarvik::scanners {
namespace {

using testing::DeveloperHome;
using testing::runningApp;

// Counts how often the running applications are asked for.
class CountingApps final : public platform::RunningApps {
public:
    // calls is mutable and atomic because list is const and may be counted from any caller.
    explicit CountingApps(std::vector<platform::RunningApp> apps) : m_apps(std::move(apps)) {}
    std::vector<platform::RunningApp> list() const override {
        ++calls;
        return m_apps;
    }
    mutable std::atomic<int> calls{0};

private:
    std::vector<platform::RunningApp> m_apps;
};

// One table row: a cache path, the applications running, and the expected owner name or none.
struct OwnerCase {
    std::string path;
    std::vector<platform::RunningApp> running;
    std::optional<std::string> owner;
};

TEST(EditorsScanner, RunningOwnerMatchesTheEditorOfThePath) {
    const std::string jetBrains = "/Users/a/Library/Caches/JetBrains/PyCharm2024.2";
    const std::string code = "/Users/a/Library/Application Support/Code/CachedData";
    const auto idea = runningApp("com.jetbrains.intellij", "IntelliJ IDEA");
    const auto toolbox = runningApp("com.jetbrains.toolbox", "JetBrains Toolbox");
    const auto vscode = runningApp("com.microsoft.VSCode", "Visual Studio Code");
    const auto helper = runningApp("com.microsoft.VSCode.helper", "Code Helper");
    const auto unnamed = runningApp("com.microsoft.VSCode", "");
    const auto noIdentifier = runningApp("", "code");
    // The table shows that a same-vendor app that isn't an editor, such as a toolbox or a helper,
    // owns nothing. An app with no identifier owns nothing, and an app of another editor never
    // matches. The display name is used, falling back to the bundle identifier when the name is
    // empty.
    const std::vector<OwnerCase> cases = {
        {jetBrains, {idea}, "IntelliJ IDEA"},
        {jetBrains, {toolbox}, std::nullopt},
        {jetBrains, {toolbox, idea}, "IntelliJ IDEA"},
        {code, {helper}, std::nullopt},
        {code, {noIdentifier}, std::nullopt},
        {code, {helper, vscode}, "Visual Studio Code"},
        {code, {unnamed}, "com.microsoft.VSCode"},
        {"/Users/a/Library/Caches/Zed", {runningApp("dev.zed.Zed", "Zed")}, "Zed"},
        {jetBrains, {vscode}, std::nullopt},
    };
    for (const OwnerCase& c : cases) {
        const platform::FixedRunningApps apps(c.running);
        EXPECT_EQ(EditorsScanner::runningOwner(c.path, &apps), c.owner) << c.path;
    }
    // With no application list there is no owner.
    EXPECT_EQ(EditorsScanner::runningOwner(code, nullptr), std::nullopt);
}

// A path outside every editor's folders must return before any application list is requested.
TEST(EditorsScanner, PathsOfNoEditorNeverLookAtRunningApplications) {
    const CountingApps apps({runningApp("com.microsoft.VSCode", "Code")});
    EXPECT_EQ(EditorsScanner::runningOwner("/Users/a/Library/Caches/Yarn", &apps), std::nullopt);
    EXPECT_EQ(apps.calls, 0);
}

TEST(EditorsScanner, OffersEditorCachesLockedWhileTheirEditorRuns) {
    DeveloperHome fixture;
    // Cursor is installed (its program exists); Windsurf is not, so its folder is the agents'.
    fixture.tree().file("bin/cursor", 10);
    fixture.file("Library/Application Support/Code/CachedData/a", 2 * testing::kLarge);
    fixture.file("Library/Application Support/Code/GPUCache/a");
    fixture.file("Library/Application Support/Cursor/Cache/a");
    fixture.file("Library/Application Support/Windsurf/Cache/a", 5 * testing::kLarge);
    fixture.file("Library/Caches/JetBrains/PyCharm2024.2/a");
    fixture.file("Library/Caches/JetBrains/IntelliJIdea2024.1/a");

    const EditorsScanner scanner;
    const auto results =
        scanner.scan(fixture.context({runningApp("com.jetbrains.pycharm", "PyCharm"),
                                      runningApp("com.microsoft.VSCode.insiders", "Insiders")}),
                     {});
    ASSERT_EQ(results.size(), 1u);
    const auto& items = results.at(model::CategoryID::editors).items;
    // Four items: the two folders of one editor merged into one item, the installed editor's
    // cache, and one item for each IDE version folder.
    ASSERT_EQ(items.size(), 4u);

    EXPECT_EQ(items[0].title, "VS Code caches");
    EXPECT_EQ(items[0].id, fixture.path("Library/Application Support/Code/CachedData"));
    EXPECT_EQ(
        model::removalPaths(items[0].removal),
        (std::vector<std::string>{fixture.path("Library/Application Support/Code/CachedData"),
                                  fixture.path("Library/Application Support/Code/GPUCache")}));
    // The detail is the shared parent folder, abbreviated with ~.
    EXPECT_EQ(items[0].detail, "~/Library/Application Support/Code");
    EXPECT_FALSE(items[0].lockedReason.has_value());

    // The order of the remaining items isn't checked, so each one is classified by its title.
    for (std::size_t index = 1; index < items.size(); ++index) {
        const auto& item = items[index];
        EXPECT_NE(item.title, "Windsurf caches");
        if (item.title.rfind("JetBrains cache · ", 0) == 0) {
            EXPECT_EQ(item.lockedReason, "Running. Quit PyCharm to clean its cache.") << item.title;
        } else {
            EXPECT_EQ(item.title, "Cursor caches");
            EXPECT_FALSE(item.lockedReason.has_value());
        }
    }
}

} // namespace
} // namespace tarvik::scanners
