/*
 * Checks safetyFor, which gives a CleanupItem a Safety verdict from its category, its removal and
 * any stored safetyLevel, judged against the home folder /Users/a. A parameterised table covers
 * trash removals of a single path. A second test covers removals that carry no path, reusing one
 * item and changing its fields step by step, so later steps depend on what earlier ones left set.
 */
#include "model/CleanupItem.h"

#include <gtest/gtest.h>

namespace tarvik::model {
namespace {

const std::string kHome = "/Users/a";

// An empty path gives a TrashRemoval with no targets, which the test of removal kinds starts from;
// otherwise the removal holds one target at path.
CleanupItem itemAt(CategoryID category, std::string path, std::optional<Safety> stored = {}) {
    CleanupItem item;
    item.id = "test";
    item.category = category;
    if (!path.empty()) {
        FileTarget target;
        target.path = std::move(path);
        item.removal = TrashRemoval{{target}};
    } else {
        item.removal = TrashRemoval{};
    }
    item.safetyLevel = stored;
    return item;
}

// One row of the table; an empty stored means the item carries no verdict of its own.
struct SafetyCase {
    CategoryID category;
    std::string path;
    std::optional<Safety> stored;
    Safety expected;
};

// Lets a failing row print as its category value and path.
void PrintTo(const SafetyCase& c, std::ostream* out) {
    *out << rawValue(c.category) << " " << c.path;
}

class SafetyRule : public ::testing::TestWithParam<SafetyCase> {};

TEST_P(SafetyRule, DecidesByCategoryPathAndStoredVerdict) {
    const SafetyCase& c = GetParam();
    EXPECT_EQ(safetyFor(itemAt(c.category, c.path, c.stored), kHome), c.expected)
        << rawValue(c.category) << " " << c.path;
}

// In these rows a stored verdict is kept for project builds, Xcode archives, agent folders and
// temporary folders, but overridden for DerivedData, large files, apps and duplicates; a folder
// itself can differ from what lies inside it, as Xcode-beta.app against its Contents and the Maven
// repository against a subfolder.
INSTANTIATE_TEST_SUITE_P(
    Paths, SafetyRule,
    ::testing::Values(
        SafetyCase{CategoryID::projects, "/Users/a/p/node_modules", {}, Safety::safe},
        SafetyCase{CategoryID::projects, "/Users/a/p/build", Safety::askAI, Safety::askAI},
        SafetyCase{CategoryID::worktrees, "/Users/a/wt", {}, Safety::risky},
        SafetyCase{CategoryID::xcode, "/Applications/Xcode-beta.app", {}, Safety::askAI},
        SafetyCase{CategoryID::xcode, "/Applications/Xcode-beta.app/Contents", {}, Safety::safe},
        SafetyCase{CategoryID::xcode,
                   "/Users/a/Library/Developer/Xcode/Archives/x.xcarchive",
                   {},
                   Safety::risky},
        SafetyCase{CategoryID::xcode, "/Users/a/Library/Developer/Xcode/Archives/x.xcarchive",
                   Safety::safe, Safety::safe},
        SafetyCase{CategoryID::xcode, "/Users/a/Library/Developer/Xcode/DerivedData", Safety::risky,
                   Safety::safe},
        SafetyCase{CategoryID::android, "/Users/a/.android/avd/Pixel.avd", {}, Safety::risky},
        SafetyCase{
            CategoryID::android, "/Users/a/Library/Android/sdk/system-images", {}, Safety::askAI},
        SafetyCase{CategoryID::android, "/Users/a/.gradle/caches", {}, Safety::safe},
        SafetyCase{CategoryID::packageCaches, "/Users/a/.m2/repository", {}, Safety::risky},
        SafetyCase{CategoryID::packageCaches, "/Users/a/.m2/repository/org", {}, Safety::safe},
        SafetyCase{CategoryID::packageCaches, "/Users/a/Library/pnpm/store", {}, Safety::askAI},
        SafetyCase{
            CategoryID::packageCaches, "/Users/a/Library/Caches/ms-playwright", {}, Safety::askAI},
        SafetyCase{
            CategoryID::editors, "/Users/a/Library/Caches/JetBrains/IdeaIC", {}, Safety::askAI},
        SafetyCase{CategoryID::logs, "/Users/a/Library/Logs/Foo", {}, Safety::safe},
        SafetyCase{CategoryID::aiAgents, "/Users/a/.claude/projects", {}, Safety::askAI},
        SafetyCase{CategoryID::aiAgents, "/Users/a/.claude/projects", Safety::safe, Safety::safe},
        SafetyCase{CategoryID::appCaches,
                   "/Users/a/Library/Containers/com.apple.mail/Data/Library/Mail Downloads",
                   {},
                   Safety::safe},
        SafetyCase{
            CategoryID::appCaches, "/Users/a/Library/Caches/com.apple.Safari", {}, Safety::askAI},
        SafetyCase{
            CategoryID::appCaches, "/Users/a/Library/Caches/org.example.App", {}, Safety::safe},
        SafetyCase{CategoryID::appCaches,
                   "/Users/a/Library/Containers/com.example.x/Data/Library/Caches",
                   {},
                   Safety::safe},
        SafetyCase{CategoryID::appCaches,
                   "/Users/a/Library/Group Containers/group.com.apple.notes/Caches",
                   {},
                   Safety::askAI},
        SafetyCase{CategoryID::temporary, "/private/tmp/build-1", {}, Safety::safe},
        SafetyCase{CategoryID::temporary, "/Users/a/tmp/build-1", {}, Safety::askAI},
        SafetyCase{CategoryID::temporary, "/Users/a", {}, Safety::safe},
        SafetyCase{CategoryID::temporary, "/private/tmp/x", Safety::askAI, Safety::askAI},
        SafetyCase{CategoryID::largeFiles, "/Users/a/big.iso", Safety::safe, Safety::risky},
        SafetyCase{CategoryID::apps, "/Applications/Foo.app", Safety::safe, Safety::risky},
        SafetyCase{CategoryID::duplicates, "/Users/a/a.bin", Safety::safe, Safety::askAI},
        SafetyCase{CategoryID::devices,
                   "/Users/a/Library/Application Support/MobileSync/Backup/abc",
                   {},
                   Safety::risky},
        SafetyCase{CategoryID::devices,
                   "/Users/a/Library/iTunes/iPhone Software Updates",
                   {},
                   Safety::safe},
        SafetyCase{CategoryID::installers, "/Users/a/Downloads/x.dmg", {}, Safety::askAI},
        SafetyCase{CategoryID::aiModels, "/Users/a/.ollama/models", {}, Safety::askAI}));

TEST(SafetyRule, RemovalKindsDecideWithoutPaths) {
    CleanupItem item = itemAt(CategoryID::trash, "");
    item.removal = EmptyTrash{};
    // Emptying the whole Trash is risky whatever the item holds.
    EXPECT_EQ(safetyFor(item, kHome), Safety::risky);

    item.category = CategoryID::docker;
    // Docker verdicts follow the kind of object: build cache safe, container and image askAI,
    // volume risky.
    item.removal = DockerRemoval{DockerBuildCache{}};
    EXPECT_EQ(safetyFor(item, kHome), Safety::safe);
    item.removal = DockerRemoval{DockerContainer{"abc"}};
    EXPECT_EQ(safetyFor(item, kHome), Safety::askAI);
    item.removal = DockerRemoval{DockerVolume{"data", "2024-01-01T00:00:00Z"}};
    EXPECT_EQ(safetyFor(item, kHome), Safety::risky);
    item.removal = DockerRemoval{DockerImage{"sha256:1", {}, {}}};
    EXPECT_EQ(safetyFor(item, kHome), Safety::askAI);

    item.category = CategoryID::simulators;
    item.safetyLevel = Safety::safe;
    // A runtime stays askAI even though the item stores safe.
    item.removal = SimulatorRuntime{"com.apple.CoreSimulator.SimRuntime.iOS-17-0"};
    EXPECT_EQ(safetyFor(item, kHome), Safety::askAI);
    item.removal = SimulatorDevice{"UDID", std::nullopt};
    EXPECT_EQ(safetyFor(item, kHome), Safety::safe);
    // Without the stored verdict the same device falls back to askAI, so its safe came from the
    // stored value.
    item.safetyLevel.reset();
    EXPECT_EQ(safetyFor(item, kHome), Safety::askAI);

    item.category = CategoryID::leftovers;
    item.removal = TrashRemoval{};
    // safetyLevel is already reset; a large leftover with no user data is safe.
    item.size = 1'000'000'000;
    EXPECT_EQ(safetyFor(item, kHome), Safety::safe);
    // Listing user data in the leftover lowers it to askAI.
    item.userData = {"Browser profile"};
    EXPECT_EQ(safetyFor(item, kHome), Safety::askAI);
}

} // namespace
} // namespace tarvik::model
