/*
 * Tests AgentTable, the ordered table of AI agents. It covers lookup by name, the folder lists it
 * searches, and isInstalled, which counts an agent as present through a registered application, a
 * command in a program folder, or an editor extension folder.
 * AgentsScanner::uninstalledAppSupportFolders is checked here as well, since it names the
 * Application Support folders of agents that aren't installed. machineHasProgram lets tests skip
 * when the host's own absolute program folders hold an agent's command. installed() looks an agent
 * up by name and runs isInstalled against the fixture home.
 */
#include "scanners/developer/AgentTable.h"

#include "DeveloperHome.h"

#include "scanners/developer/AgentsScanner.h"
#include "scanners/developer/InstalledApps.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <sys/stat.h>

namespace tarvik::scanners {
namespace {

using testing::DeveloperHome;

// The table's absolute program folders are this machine's own; a test that expects an agent to
// be missing can't run where one of them holds its program.
bool machineHasProgram(const AgentTable::Agent& agent) {
    for (const std::string& command : agent.commands) {
        for (const char* folder : {"/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin"}) {
            struct stat status {};
            // lstat reports a link itself even when its target is missing, so a dangling link
            // counts as a program.
            if (::lstat((std::string(folder) + "/" + command).c_str(), &status) == 0) {
                return true;
            }
        }
    }
    return false;
}

bool installed(const DeveloperHome& fixture, std::string_view name) {
    const AgentTable::Agent* agent = AgentTable::agent(name);
    // For an unknown name the failure is recorded with the name, and the function returns false
    // rather than dereferencing null.
    EXPECT_NE(agent, nullptr) << name;
    const auto paths = fixture.systemPaths();
    const InstalledApps apps(paths);
    return agent != nullptr && AgentTable::isInstalled(*agent, fixture.home(), paths, apps);
}

TEST(AgentTable, ElevenAgentsInOrder) {
    std::vector<std::string> names;
    for (const auto& agent : AgentTable::agents()) {
        names.push_back(agent.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Claude", "ChatGPT & Codex", "Cursor",
                                               "Antigravity & Gemini", "Qwen Code", "Windsurf",
                                               "Kiro", "Trae", "Continue", "Aider", "OpenCode"}));
    // These checks pin how many folders are searched for commands and for extensions.
    EXPECT_EQ(AgentTable::commandFolders().size(), 15u);
    EXPECT_EQ(AgentTable::extensionFolders().size(), 7u);
}

TEST(AgentTable, NothingInstalledLeavesSevenApplicationSupportFolders) {
    DeveloperHome fixture;
    for (const auto& agent : AgentTable::agents()) {
        // If any agent's command exists on the host, its support folder would drop out of the
        // expected set, so the whole test is skipped.
        if (machineHasProgram(agent)) {
            GTEST_SKIP() << "this machine has a program of " << agent.name;
        }
    }
    // With nothing installed, exactly these seven folder names come back; the other agents add
    // none.
    EXPECT_EQ(AgentsScanner::uninstalledAppSupportFolders(fixture.home(), fixture.systemPaths()),
              (std::set<std::string>{"Claude", "Codex", "Cursor", "Antigravity", "Windsurf", "Kiro",
                                     "Trae"}));
}

TEST(AgentTable, InstalledThroughApplicationsProgramsAndExtensions) {
    DeveloperHome fixture;
    // A registered application, whether running or not.
    fixture.installApp("Kiro.app", "dev.kiro.desktop");
    // A program in one Node version's bin folder.
    fixture.file(".nvm/versions/node/v22.1.0/bin/codex", 10);
    // A link that leads nowhere still says the program was installed.
    fixture.folder(".local/bin");
    fixture.tree().symlink("/nowhere/claude", "home/.local/bin/claude");
    // This platform's own program folders.
    fixture.tree().file("bin/qwen", 10);
    // An editor extension, compared in lower case.
    fixture.folder(".vscode/extensions/Continue.continue-1.2.3");
    fixture.folder("Library/Application Support/JetBrains/IntelliJIdea2024.1/plugins/aider-x");

    EXPECT_TRUE(installed(fixture, "Kiro"));
    EXPECT_TRUE(installed(fixture, "ChatGPT & Codex"));
    EXPECT_TRUE(installed(fixture, "Claude"));
    EXPECT_TRUE(installed(fixture, "Qwen Code"));
    EXPECT_TRUE(installed(fixture, "Continue"));
    // Aider has no extension prefixes: an extension folder never counts for it.
    if (!machineHasProgram(*AgentTable::agent("Aider"))) {
        EXPECT_FALSE(installed(fixture, "Aider"));
    }
    if (!machineHasProgram(*AgentTable::agent("Trae"))) {
        EXPECT_FALSE(installed(fixture, "Trae"));
    }
    // Kiro is installed, so its Application Support folder is no longer offered.
    EXPECT_EQ(AgentsScanner::uninstalledAppSupportFolders(fixture.home(), fixture.systemPaths())
                  .count("Kiro"),
              0u);
}

TEST(AgentTable, ContinueFoundAsAJetBrainsPlugin) {
    DeveloperHome fixture;
    // Continue is also found under any JetBrains product's plugins folder by the plugin folder
    // name.
    fixture.folder("Library/Application Support/JetBrains/PyCharm2024.2/plugins/continue-intellij");
    EXPECT_TRUE(installed(fixture, "Continue"));
}

TEST(AgentTable, AProgramFolderThatCantBeSearchedCountsAsInstalled) {
    DeveloperHome fixture;
    if (machineHasProgram(*AgentTable::agent("Aider"))) {
        GTEST_SKIP() << "this machine has aider";
    }
    fixture.folder(".local/bin");
    // Mode 0 makes .local/bin unsearchable. Root ignores mode bits, so the check runs without
    // privileges. A folder that can't be searched makes the answer yes.
    fixture.tree().setMode("home/.local/bin", 0);
    TARVIK_RUN_UNPRIVILEGED(answer, std::string(installed(fixture, "Aider") ? "yes" : "no"));
    EXPECT_EQ(answer, "yes");
}

} // namespace
} // namespace tarvik::scanners
