/*
 * Decides whether each agent in a fixed table is installed by checking, in turn, its desktop
 * applications, its command-line programs in a list of program folders, and its extensions in
 * editor and JetBrains plug-in folders. The tables are function-local statics built on first use
 * and returned by reference, so references to their rows stay valid for the program's life. Every
 * check looks at the disk afresh on each call. A folder that can't be listed whole, or a path that
 * can't be examined, ends the search with "installed", so doubt keeps an agent.
 */
#include "scanners/developer/AgentTable.h"

#include "scanners/developer/FolderListing.h"
#include "scanners/developer/InstalledApps.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <sys/stat.h>

namespace tarvik::scanners::AgentTable {

namespace {

// Only a leading "~" is replaced by the home folder, with no separator added, so "~/.cargo/bin"
// with home "/Users/ana" gives "/Users/ana/.cargo/bin"; absolute folders pass through unchanged.
std::string expanded(std::string_view folder, const std::string& home) {
    if (!folder.empty() && folder.front() == '~') {
        return home + std::string(folder.substr(1));
    }
    return std::string(folder);
}

enum class Presence { present, absent, unknown };

// lstat does not follow symbolic links, so a link counts as present even when its target is gone.
// Only "no such entry" and "a path part is not a folder" count as absent. Any other failure, such
// as a denied permission, is unknown, and callers treat unknown like present.
Presence presence(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
        return Presence::present;
    }
    return errno == ENOENT || errno == ENOTDIR ? Presence::absent : Presence::unknown;
}

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The program folders of this call; false when a version folder exists but can't be listed.
bool programFolders(const std::string& home, const platform::SystemPaths& systemPaths,
                    std::vector<std::string>& folders) {
    // Folders are appended in a fixed order: the table's program folders, then one program folder
    // per installed runtime version, then the platform's program folders.
    for (const std::string_view folder : commandFolders()) {
        folders.push_back(expanded(folder, home));
    }
    for (const VersionedCommandFolder& versioned : versionedCommandFolders()) {
        const std::string root = expanded(versioned.root, home);
        // Each version subfolder becomes root/version/inside; for example, "~/.nvm/versions/node"
        // holding "v20.1.0" gives ".../node/v20.1.0/bin".
        const FolderListing listing = listFolder(root);
        // A partial listing stops the build, and the caller then reports the agent as installed
        // rather than miss a version folder.
        if (!listing.isWhole) {
            return false;
        }
        for (const std::string& name : listing.names) {
            folders.push_back(root + "/" + name + "/" + std::string(versioned.inside));
        }
    }
    // Where this platform installs programs.
    const auto& platformFolders = systemPaths.get(platform::SystemPaths::kProgramFolders);
    folders.insert(folders.end(), platformFolders.begin(), platformFolders.end());
    return true;
}

bool hasProgram(const Agent& agent, const std::string& home,
                const platform::SystemPaths& systemPaths) {
    // An agent with no commands has no program to find, so this check answers no.
    if (agent.commands.empty()) {
        return false;
    }
    std::vector<std::string> folders;
    // When the folder list could not be built whole, the answer is yes without looking in any
    // folder.
    if (!programFolders(home, systemPaths, folders)) {
        return true;
    }
    // Every command is tried in every folder, and the first path that is not surely absent ends
    // the search.
    for (const std::string& command : agent.commands) {
        for (const std::string& folder : folders) {
            // Existence is enough: a link that leads nowhere still says it was installed.
            if (presence(folder + "/" + command) != Presence::absent) {
                return true;
            }
        }
    }
    return false;
}

bool hasEditorExtension(const Agent& agent, const std::string& home) {
    if (agent.editorExtensions.empty()) {
        return false;
    }
    // The list is built per call because the JetBrains product folders vary; each product adds its
    // own "plugins" subfolder.
    std::vector<std::string> folders;
    for (const std::string_view folder : extensionFolders()) {
        folders.push_back(expanded(folder, home));
    }
    const std::string jetBrains = home + "/Library/Application Support/JetBrains";
    const FolderListing products = listFolder(jetBrains);
    // A JetBrains folder that can't be listed whole counts as holding the extension.
    if (!products.isWhole) {
        return true;
    }
    for (const std::string& product : products.names) {
        folders.push_back(jetBrains + "/" + product + "/plugins");
    }
    for (const std::string& folder : folders) {
        const FolderListing listing = listFolder(folder);
        // Any extension folder that can't be listed whole also counts as a hit, before its names
        // are checked.
        if (!listing.isWhole) {
            return true;
        }
        for (const std::string& name : listing.names) {
            // Names are lowered because the table's prefixes are lower case, so
            // "Continue.continue-1.0.0" matches the prefix "continue.continue-". A name shorter
            // than a prefix never matches it.
            const std::string lower = lowered(name);
            for (const std::string& prefix : agent.editorExtensions) {
                if (lower.compare(0, prefix.size(), prefix) == 0) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

const std::vector<Agent>& agents() {
    // Built once, on the first call, and never changed. Each row fills Agent's fields in order:
    // name, bundle identifiers, commands, data folders and extension prefixes.
    static const std::vector<Agent> table = {
        {"Claude",
         {"com.anthropic.claudefordesktop"},
         {"claude"},
         {".claude", "Library/Application Support/Claude"},
         {}},
        {"ChatGPT & Codex",
         {"com.openai.chat", "com.openai.codex"},
         {"codex"},
         {".codex", "Library/Application Support/Codex"},
         {}},
        {"Cursor",
         {"com.todesktop.230313mzl4w4u92"},
         {"cursor", "cursor-agent"},
         {".cursor", "Library/Application Support/Cursor"},
         {}},
        {"Antigravity & Gemini",
         {"com.google.antigravity"},
         {"gemini", "antigravity"},
         {".gemini", "Library/Application Support/Antigravity"},
         {}},
        {"Qwen Code", {}, {"qwen"}, {".qwen"}, {}},
        {"Windsurf",
         {"com.exafunction.windsurf"},
         {"windsurf"},
         {".codeium", ".windsurf", "Library/Application Support/Windsurf"},
         {}},
        {"Kiro", {"dev.kiro.desktop"}, {"kiro"}, {".kiro", "Library/Application Support/Kiro"}, {}},
        {"Trae", {"com.trae.app"}, {"trae"}, {".trae", "Library/Application Support/Trae"}, {}},
        {"Continue", {}, {}, {".continue"}, {"continue.continue-", "continue-"}},
        {"Aider", {}, {"aider"}, {".aider"}, {}},
        {"OpenCode", {}, {"opencode"}, {".local/share/opencode"}, {}},
    };
    return table;
}

const Agent* agent(std::string_view name) {
    const auto& table = agents();
    // This is a linear search on the exact name; the first equal row wins, and the pointer refers
    // into the static table.
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const Agent& candidate) { return candidate.name == name; });
    return found == table.end() ? nullptr : &*found;
}

const std::vector<std::string_view>& commandFolders() {
    static const std::vector<std::string_view> folders = {
        "/opt/homebrew/bin", "/usr/local/bin",      "~/.local/bin",    "~/.npm-global/bin",
        "~/.bun/bin",        "~/.volta/bin",        "~/.claude/local", "~/.cargo/bin",
        "~/Library/pnpm",    "~/.local/share/pnpm", "~/.asdf/shims",   "~/.local/share/mise/shims",
        "~/.yarn/bin",       "~/.deno/bin",         "/opt/local/bin",
    };
    return folders;
}

const std::vector<VersionedCommandFolder>& versionedCommandFolders() {
    static const std::vector<VersionedCommandFolder> folders = {
        {"~/.nvm/versions/node", "bin"},
        {"~/.local/share/fnm/node-versions", "installation/bin"},
        {"~/Library/Application Support/fnm/node-versions", "installation/bin"},
    };
    return folders;
}

const std::vector<std::string_view>& extensionFolders() {
    static const std::vector<std::string_view> folders = {
        "~/.vscode/extensions",   "~/.vscode-insiders/extensions", "~/.cursor/extensions",
        "~/.windsurf/extensions", "~/.antigravity/extensions",     "~/.kiro/extensions",
        "~/.trae/extensions",
    };
    return folders;
}

bool isInstalled(const Agent& agent, const std::string& home,
                 const platform::SystemPaths& systemPaths, const InstalledApps& apps) {
    // Agents with no bundle identifiers go straight to the program and extension checks.
    if (!agent.bundleIDs.empty()) {
        const bool found =
            std::any_of(agent.bundleIDs.begin(), agent.bundleIDs.end(),
                        [&](const std::string& id) { return apps.find(id).has_value(); });
        // An incomplete application list can't prove an app is absent, so the agent counts as
        // installed.
        if (found || !apps.isComplete()) {
            return true;
        }
    }
    // The extension check runs only when no program was found.
    return hasProgram(agent, home, systemPaths) || hasEditorExtension(agent, home);
}

} // namespace tarvik::scanners::AgentTable
