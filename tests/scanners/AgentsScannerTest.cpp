/*
 * Tests AgentsScanner, which scans a fixture home and returns one aiAgents category of cleanup
 * rows. The rows cover Claude project sessions and its virtual machine image, whole data folders
 * of agents that are gone, Codex sessions and backups, VS Code state of deleted projects and old
 * extension versions, Cline task history and Qwen temporary files. Each test checks the titles,
 * badges, ids, safety levels, details, removal targets and lock reasons. A row is locked when it
 * changed in the last day, when its app is running, or when its tree was too large to measure.
 * scanAgents runs the scan with an entry limit, and encoded() builds the project folder names that
 * projectName() turns back into paths.
 */
#include "scanners/developer/AgentsScanner.h"

#include "DeveloperHome.h"
#include "ScanTestKit.h"

#include "model/TemporaryFolders.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvik::scanners {
namespace {

using testing::DeveloperHome;
using testing::findTitled;
using testing::kLarge;
using testing::runningApp;
using namespace std::chrono_literals;

// This lock reason is shared by every row whose newest change is under a day old.
const std::string kRecent = "Changed in the last day; a session may be running.";

std::vector<model::CleanupItem>
scanAgents(const model::ScanContext& context,
           std::int64_t entryLimit = model::TemporaryFolders::kEntryLimit) {
    // The scan must give exactly one category; at() then throws if that category isn't aiAgents.
    const auto results = AgentsScanner(entryLimit).scan(context, {});
    EXPECT_EQ(results.size(), 1u);
    return results.at(model::CategoryID::aiAgents).items;
}

// The folder name under which agents keep a project at path.
std::string encoded(std::string path) {
    std::replace(path.begin(), path.end(), '/', '-');
    // Both '/' and '.' become '-', so "/Users/ana.b/site" becomes "-Users-ana-b-site".
    std::replace(path.begin(), path.end(), '.', '-');
    return path;
}

TEST(AgentsScanner, ProjectNamesDecodeTheEncodedPath) {
    struct Case {
        std::string folder, home, name;
    };
    // A dash might have been '/' or '.', so the decoder matches the encoded home as a prefix. For
    // example, "-Users-jean-luc-site" under /Users/jean-luc gives ~/site, and "--" reads as "/."
    // to give ~/.config/tool. "-Users-anabel-x" isn't under /Users/ana because the match must end
    // at a separator, so it decodes to a full path. The Claude scratch and sandbox folders get
    // fixed labels.
    const std::vector<Case> cases = {
        {"-Users-ana-www-app", "/Users/ana", "~/www/app"},
        {"-Users-ana", "/Users/ana", "~"},
        {"-Users-ana--config-tool", "/Users/ana", "~/.config/tool"},
        {"-Users-jean-luc-site", "/Users/jean-luc", "~/site"},
        {"-Users-ana-b-site", "/Users/ana.b", "~/site"},
        {"-private-tmp-x", "/Users/ana", "/private/tmp/x"},
        {"-Users-anabel-x", "/Users/ana", "/Users/anabel/x"},
        {"-Users-ana-Library-Application-Support-Claude-scratch-abc", "/Users/ana",
         "Claude app scratch"},
        {"-tmp-claude-sandbox-status", "/Users/ana", "Claude sandbox status"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AgentsScanner::projectName(c.folder, c.home), c.name) << c.folder;
    }
}

TEST(AgentsScanner, ClaudeSessionsAreLockedForADayAfterTheirLastChange) {
    DeveloperHome fixture;
    // A claude command makes Claude installed, which yields per-project session rows rather than
    // one whole-folder row.
    fixture.tree().file("bin/claude", 10);
    const std::string project = ".claude/projects/" + encoded(fixture.home() + "/www/app");
    const std::string session = fixture.file(project + "/session.jsonl");
    // Folders starting with a dot are skipped, so only one row results.
    fixture.file(".claude/projects/.hidden/x.jsonl");

    auto context = fixture.context();
    auto items = scanAgents(context);
    ASSERT_EQ(items.size(), 1u);
    const model::CleanupItem& item = items.front();
    EXPECT_EQ(item.title, "Claude Code sessions · ~/www/app");
    EXPECT_EQ(item.badge, "Claude");
    EXPECT_EQ(item.id, fixture.path(project));
    EXPECT_EQ(item.safetyLevel, model::Safety::askAI);
    EXPECT_EQ(item.detail, "Session history /resume uses · last changed just now");
    EXPECT_EQ(item.lockedReason, kRecent);
    const auto& targets = std::get<model::TrashRemoval>(item.removal).targets;
    ASSERT_EQ(targets.size(), 1u);
    // The target stays locked for a day after its last change and carries the measured tree.
    EXPECT_TRUE(targets[0].quietForADay);
    EXPECT_TRUE(targets[0].tree.has_value());

    const auto newest = model::TemporaryFolders::newestChange(fixture.path(project), {});
    ASSERT_TRUE(newest.has_value());
    // At 23 hours the row is still locked, and at 24 hours it is not, so the lock lasts strictly
    // less than a day. At 48 hours the detail reads "2 days ago", and the date is the newest
    // change.
    context.now = *newest + 23h;
    EXPECT_EQ(scanAgents(context).front().lockedReason, kRecent);
    context.now = *newest + 24h;
    EXPECT_FALSE(scanAgents(context).front().lockedReason.has_value());
    context.now = *newest + 48h;
    items = scanAgents(context);
    EXPECT_FALSE(items.front().lockedReason.has_value());
    EXPECT_EQ(items.front().detail, "Session history /resume uses · last changed 2 days ago");
    EXPECT_EQ(items.front().date, newest);
}

TEST(AgentsScanner, TheVirtualMachineImageIsLockedWhileClaudeRuns) {
    DeveloperHome fixture;
    fixture.installApp("Claude.app", "com.anthropic.claudefordesktop");
    fixture.file("Library/Application Support/Claude/vm_bundles/image.img");

    auto context = fixture.context({runningApp("com.anthropic.claudefordesktop", "Claude Helper")});
    // Thirty days on, age can't cause a lock, so the lock comes only from the running app with
    // that bundle id.
    context.now += 30 * 24h;
    auto items = scanAgents(context);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Claude virtual machine image");
    EXPECT_EQ(items[0].safetyLevel, model::Safety::safe);
    EXPECT_EQ(items[0].lockedReason, "Running. Quit Claude to remove it.");
    const auto& target = std::get<model::TrashRemoval>(items[0].removal).targets.at(0);
    EXPECT_EQ(target.usedWhileRunning, std::vector<std::string>{"com.anthropic.claudefordesktop"});
    EXPECT_FALSE(target.quietForADay);

    // Without a running-apps source, nothing counts as running and the row is offered unlocked.
    context.runningApps = nullptr;
    EXPECT_FALSE(scanAgents(context).at(0).lockedReason.has_value());
}

TEST(AgentsScanner, DataOfAnAgentThatIsGoneIsOfferedWhole) {
    DeveloperHome fixture;
    fixture.file(".codex/sessions/2026/08/a.jsonl");
    fixture.file("Library/Application Support/Codex/state.db", 2 * kLarge);
    auto context = fixture.context();
    // No codex command is in place, so the agent counts as gone and each of its data folders is
    // one row.
    context.now += 3 * 24h;

    const auto items = scanAgents(context);
    const auto* dot = findTitled(items, "ChatGPT & Codex data · ~/.codex");
    const auto* support =
        findTitled(items, "ChatGPT & Codex data · ~/Library/Application Support/Codex");
    ASSERT_NE(dot, nullptr);
    ASSERT_NE(support, nullptr);
    // The support folder holds 2 * kLarge, so it comes before ~/.codex; the pointer differences
    // give the indexes.
    EXPECT_LT(support - items.data(), dot - items.data()) << "largest first";
    EXPECT_EQ(dot->badge, "ChatGPT & Codex");
    EXPECT_EQ(dot->safetyLevel, model::Safety::askAI);
    // rfind at position 0 tests a prefix, since the text after "last changed " depends on the
    // time.
    EXPECT_EQ(dot->detail.rfind("ChatGPT & Codex isn't installed; its chats, settings and caches "
                                "are here · last changed ",
                                0),
              0u)
        << dot->detail;
    // Once the agent is gone, its sessions aren't split into month rows.
    EXPECT_EQ(findTitled(items, "Codex sessions · 2026-08"), nullptr);
}

TEST(AgentsScanner, CodexSessionsAndBackupsWhenInstalled) {
    DeveloperHome fixture;
    fixture.tree().file("bin/codex", 10);
    fixture.file(".codex/sessions/2026/08/a.jsonl");
    fixture.file(".codex/sessions/2026/.hidden/a.jsonl");
    fixture.file(".codex/archived_sessions/a.jsonl");
    const std::string backup = fixture.file(".codex/history.bak");
    // This file ends in ".json", not ".bak", so it isn't a backup, and the count stays at 1.
    fixture.file(".codex/config.bak.json", 3 * kLarge);

    auto items = scanAgents(fixture.context());
    std::vector<std::string> titles;
    for (const auto& item : items) {
        titles.push_back(item.title);
        // Codex's own rows carry the badge "Codex", not the table name.
        EXPECT_EQ(item.badge, "Codex");
    }
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Codex archived sessions", "Codex backup files (1)",
                                                "Codex sessions · 2026-08"}));
    const auto* backups = findTitled(items, "Codex backup files (1)");
    ASSERT_NE(backups, nullptr);
    EXPECT_EQ(backups->id, backup);
    EXPECT_FALSE(backups->lockedReason.has_value());
    // Archived sessions aren't locked even though they were just written, while the month folder
    // is.
    EXPECT_EQ(findTitled(items, "Codex archived sessions")->lockedReason, std::nullopt);
    EXPECT_EQ(findTitled(items, "Codex sessions · 2026-08")->lockedReason, kRecent);

    fixture.file(".codex/auth.json.bak", 10);
    fixture.file(".codex/.state.bak", 10);
    items = scanAgents(fixture.context());
    const auto* three = findTitled(items, "Codex backup files (3)");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->id, "agents:Codex backup files (3)");
    EXPECT_EQ(model::removalPaths(three->removal).size(), 3u);
}

TEST(AgentsScanner, EditorStateOfDeletedProjectsAndOldExtensions) {
    DeveloperHome fixture;
    const std::string storage = "Library/Application Support/Code/User/workspaceStorage/";
    for (const std::string name : {"one", "two"}) {
        fixture.write(storage + name + "/workspace.json",
                      "{\"folder\": \"file://" + fixture.path("gone-" + name) + "\"}");
        fixture.file(storage + name + "/state.vscdb");
    }
    fixture.file(".vscode/extensions/foo.bar-1.0.0/big.bin");
    // Two versions of foo.bar exist, and only the older 1.0.0 is offered. extensions.json is not a
    // version.
    fixture.folder(".vscode/extensions/foo.bar-2.0.0");
    fixture.write(".vscode/extensions/extensions.json", "[]");
    // A Cline globalStorage folder gives a task history row, locked because it was just written.
    fixture.file("Library/Application Support/Code/User/globalStorage/bellimtorne.claude-dev/"
                 "tasks/1/a.json");

    const auto items = scanAgents(fixture.context());
    const auto* state = findTitled(items, "VS Code state of deleted projects (2)");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->id, "agents:VS Code state of deleted projects (2)");
    EXPECT_EQ(state->badge, "VS Code");
    EXPECT_EQ(state->safetyLevel, model::Safety::safe);
    EXPECT_FALSE(state->lockedReason.has_value());
    const auto* old = findTitled(items, "VS Code old extension versions (1)");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->id, fixture.path(".vscode/extensions/foo.bar-1.0.0"));
    const auto* tasks = findTitled(items, "Cline task history in VS Code");
    ASSERT_NE(tasks, nullptr);
    EXPECT_EQ(tasks->badge, "Cline");
    EXPECT_EQ(tasks->lockedReason, kRecent);
}

TEST(AgentsScanner, ARowHoldingAnUnreadableFolderIsNotOffered) {
    DeveloperHome fixture;
    fixture.tree().file("bin/codex", 10);
    fixture.file(".codex/archived_sessions/a.jsonl");
    fixture.folder(".codex/archived_sessions/locked");
    // An unreadable folder inside archived_sessions drops that whole row, while the migration
    // backups row stays. The scan runs without privileges so the mode takes effect.
    fixture.tree().setMode("home/.codex/archived_sessions/locked", 0);
    fixture.file(".codex/migration-backups/a.json");
    const auto context = fixture.context();
    TARVIK_RUN_UNPRIVILEGED(titles, [&] {
        std::string joined;
        for (const auto& item : scanAgents(context)) {
            joined += item.title + ";";
        }
        return joined;
    }());
    EXPECT_EQ(titles, "Codex migration backups;");
}

TEST(AgentsScanner, AnUnmeasuredTreeIsLockedButClaimsNoDate) {
    // More entries than the walk looks at: too many to look at, so the row counts as just
    // changed. A small cap stands in for the scan's own.
    constexpr std::int64_t kLimit = 64;
    DeveloperHome fixture;
    fixture.tree().file("bin/qwen", 10);
    fixture.file(".qwen/tmp/big.bin");
    fixture.folder(".qwen/tmp/many");
    // This writes kLimit + 1 files, plus big.bin, so the walk stops before measuring the tree. The
    // row then stays locked after ten days, has no date, and its detail leaves out "last changed".
    for (std::int64_t index = 0; index <= kLimit; ++index) {
        fixture.tree().file("home/.qwen/tmp/many/" + std::to_string(index));
    }
    auto context = fixture.context();
    context.now += 10 * 24h;
    const auto items = scanAgents(context, kLimit);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Qwen Code temporary files");
    EXPECT_EQ(items[0].lockedReason, kRecent);
    EXPECT_EQ(items[0].detail, "Chat history and checkpoints; resuming and restoring use them");
    EXPECT_FALSE(items[0].date.has_value());
}

} // namespace
} // namespace tarvik::scanners
