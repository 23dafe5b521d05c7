// Planning the rows of the AI coding-agent scanner: which folders of which agents are offered.

#include "model/FileInfo.h"
#include "model/PathDisplay.h"
#include "model/Text.h"
#include "platform/PathText.h"
#include "scanners/KnownFolder.h"
#include "scanners/developer/AgentTable.h"
#include "scanners/developer/AgentsScanner.h"
#include "scanners/developer/EditorWorkspaces.h"
#include "scanners/developer/InstalledApps.h"

#include <map>

#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

using model::Safety;
using model::Text::localized;
using Row = AgentsScanner::Row;

// Shared by the Qwen Code row and the Gemini CLI row, so both notes come from one translation key.
constexpr model::Text::Key kHistoryNote =
    model::Text::textKey("Chat history and checkpoints; resuming and restoring use them",
                         "AI Agents row note for Gemini CLI's and Qwen Code's temporary folder");

using model::FileInfo::exists;

// A name shorter than the suffix returns false before compare runs; ".bak" alone matches.
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The visible entries of a known folder of home; none when the folder is reached through a link.
std::vector<std::string> visibleChildren(const std::string& home, const std::string& folder) {
    // A link anywhere between home and folder gives no children at all, so no row can be built
    // from another place's listing.
    if (!isKnownFolder(home, folder)) {
        return {};
    }
    std::vector<std::string> names = model::FileInfo::children(folder);
    // Hidden names (a leading '.') and empty names are dropped, so hidden entries of these folders
    // never become rows.
    std::erase_if(names,
                  [](const std::string& name) { return name.empty() || name.front() == '.'; });
    return names;
}

// Collects the rows of one scan; every path is home-relative until added.
class Planner {
public:
    // Installation is worked out once per agent, here, and every add method reads m_installed.
    // Because std::map::operator[] inserts false for a missing key, a name that AgentTable doesn't
    // list reads as not installed, and its rows are skipped.
    Planner(const model::ScanContext& context, const InstalledApps& apps)
        : m_context(context), m_home(context.home) {
        for (const AgentTable::Agent& agent : AgentTable::agents()) {
            m_installed[agent.name] =
                AgentTable::isInstalled(agent, m_home, context.systemPaths, apps);
        }
    }

    // The call order is the order of the rows returned: uninstalled agents' data folders first,
    // then the rows of installed agents, then the per-editor rows. m_rows is moved out at the end,
    // and rows() builds a new Planner for each call.
    std::vector<Row> plan() {
        addUninstalledAgents();
        addClaude();
        addCodex();
        addCursor();
        addAntigravity();
        if (m_installed["Qwen Code"]) {
            addIfExists({"Qwen Code",
                         localized("Qwen Code temporary files", "AI Agents row title"),
                         {path(".qwen/tmp")},
                         Safety::askAI,
                         localized(kHistoryNote),
                         true,
                         {},
                         {}});
        }
        for (const AgentsScanner::AgentEditor& editor : AgentsScanner::agentEditors()) {
            addEditor(editor);
        }
        return std::move(m_rows);
    }

private:
    // Joins home and a relative path with "/": home "/home/u" and ".qwen/tmp" give
    // "/home/u/.qwen/tmp".
    std::string path(std::string_view relative) const {
        return m_home + "/" + std::string(relative);
    }

    // A row whose folder lies behind a link would measure and move another place.
    void addIfExists(Row row) {
        // Only paths.front() is tested. Only its parent folder goes through isKnownFolder, and the
        // last component is checked by exists alone.
        if (exists(row.paths.front()) &&
            isKnownFolder(m_home, platform::parentFolder(row.paths.front()))) {
            m_rows.push_back(std::move(row));
        }
    }

    // Each data folder of each agent that is not installed is offered as askAI, with a note saying
    // the agent isn't installed. The title joins the agent name with the abbreviated folder path.
    void addUninstalledAgents() {
        for (const AgentTable::Agent& agent : AgentTable::agents()) {
            if (m_installed[agent.name]) {
                continue;
            }
            for (const std::string& folder : agent.dataFolders) {
                const std::string full = path(folder);
                const std::string title = localized(
                    "%@ data \u00B7 %@",
                    "AI Agents row title; first %@ is an agent name, second %@ a folder path",
                    {agent.name, model::PathDisplay::abbreviated(full, m_home)});
                addIfExists(
                    {agent.name,
                     title,
                     {full},
                     Safety::askAI,
                     localized("%@ isn't installed; its chats, settings and caches are here",
                               "AI Agents row note; %@ is an agent name (Claude, Cursor…)",
                               {agent.name}),
                     true,
                     {},
                     {}});
            }
        }
    }

    // Adds nothing unless Claude is installed. The virtual machine image is the only safe row
    // here, and it carries a bundle identifier. Session rows follow, one per visible child of
    // .claude/projects.
    void addClaude() {
        if (!m_installed["Claude"]) {
            return;
        }
        addIfExists({"Claude",
                     localized("Claude virtual machine image", "AI Agents row title"),
                     {path("Library/Application Support/Claude/vm_bundles")},
                     Safety::safe,
                     localized("Used by Claude's agent mode; downloaded again the next time it's "
                               "needed",
                               "AI Agents row note for Claude's virtual machine image"),
                     false,
                     "com.anthropic.claudefordesktop",
                     {}});
        const std::string projects = path(".claude/projects");
        for (const std::string& name : visibleChildren(m_home, projects)) {
            // Pushed directly, not through addIfExists: visibleChildren has already required
            // .claude/projects to be a known folder, and each name came from its listing.
            m_rows.push_back(
                {"Claude",
                 localized("Claude Code sessions \u00B7 %@",
                           "AI Agents row title; %@ is a project path like ~/www/app",
                           {AgentsScanner::projectName(name, m_home)}),
                 {projects + "/" + name},
                 Safety::askAI,
                 localized("Session history /resume uses",
                           "AI Agents row note; /resume is Claude Code's command, keep it as is"),
                 true,
                 {},
                 {}});
        }
    }

    // One row per month folder under .codex/sessions/<year>: sessions/2026/08 gives "Codex
    // sessions · 2026-08". visibleChildren checks each year folder again, so a year folder reached
    // through a link gives no months.
    void addCodex() {
        if (!m_installed["ChatGPT & Codex"]) {
            return;
        }
        const std::string sessions = path(".codex/sessions");
        for (const std::string& year : visibleChildren(m_home, sessions)) {
            for (const std::string& month : visibleChildren(m_home, sessions + "/" + year)) {
                m_rows.push_back(
                    {"Codex",
                     localized("Codex sessions \u00B7 %@-%@",
                               "AI Agents row title; first %@ is a year, second %@ a month "
                               "number, e.g. 2026-08",
                               {year, month}),
                     {sessions + "/" + year + "/" + month},
                     Safety::askAI,
                     localized("Session history `codex resume` uses",
                               "AI Agents row note; `codex resume` is a command, keep it as is"),
                     true,
                     {},
                     {}});
            }
        }
        addIfExists(
            {"Codex",
             localized("Codex archived sessions", "AI Agents row title"),
             {path(".codex/archived_sessions")},
             Safety::askAI,
             localized("Sessions you archived", "AI Agents row note for Codex archived sessions"),
             false,
             {},
             {}});
        addIfExists({"Codex",
                     localized("Codex migration backups", "AI Agents row title"),
                     {path(".codex/migration-backups")},
                     Safety::askAI,
                     localized("Copies Codex made while migrating its data",
                               "AI Agents row note for Codex migration backups"),
                     false,
                     {},
                     {}});
        addCodexBackups();
    }

    // Gathers every name ending in ".bak" directly inside .codex into one row. Unlike
    // visibleChildren, this listing keeps hidden names. It returns early when .codex lies behind a
    // link or holds no backups.
    void addCodexBackups() {
        std::vector<std::string> backups;
        const std::string codex = path(".codex");
        if (!isKnownFolder(m_home, codex)) {
            return;
        }
        for (const std::string& name : model::FileInfo::children(codex)) {
            // Backups are the "*.bak" files; "x.bak.json" is no backup.
            if (endsWith(name, ".bak")) {
                backups.push_back(codex + "/" + name);
            }
        }
        if (backups.empty()) {
            return;
        }
        // Cast to int64 to match %lld. Three files give "Codex backup files (3)", and the same
        // untranslated text goes in the last field.
        const auto count = static_cast<std::int64_t>(backups.size());
        const std::string title = model::Text::localizedCount(
            "Codex backup files (%lld)", "Codex backup files (%lld)",
            "AI Agents row title; %lld is the number of files", count, {count});
        m_rows.push_back({"Codex",
                          title,
                          std::move(backups),
                          Safety::askAI,
                          localized("Old copies of Codex's databases and settings (*.bak)",
                                    "AI Agents row note; *.bak is a file pattern, keep it as is"),
                          false,
                          {},
                          "Codex backup files (" + std::to_string(count) + ")"});
    }

    // Both rows pass through addIfExists. For the state backup file, that means globalStorage must
    // be reached from home without a link.
    void addCursor() {
        if (!m_installed["Cursor"]) {
            return;
        }
        addIfExists(
            {"Cursor",
             localized("Cursor state backup", "AI Agents row title"),
             {path("Library/Application Support/Cursor/User/globalStorage/state.vscdb.backup")},
             Safety::askAI,
             localized("One-time backup of Cursor's state database (chat history lives in the "
                       "live copy)",
                       "AI Agents row note for Cursor's state backup"),
             false,
             "com.todesktop.230313mzl4w4u92",
             {}});
        addIfExists({"Cursor",
                     localized("Cursor agent chats", "AI Agents row title"),
                     {path(".cursor/chats")},
                     Safety::askAI,
                     localized("Saved chats of Cursor's agent",
                               "AI Agents row note for Cursor agent chats"),
                     true,
                     {},
                     {}});
    }

    // Keyed on "Antigravity & Gemini". All three rows carry "Antigravity" as their agent, the
    // Gemini CLI folder included.
    void addAntigravity() {
        if (!m_installed["Antigravity & Gemini"]) {
            return;
        }
        addIfExists({"Antigravity",
                     localized("Antigravity backup", "AI Agents row title"),
                     {path(".gemini/antigravity-backup")},
                     Safety::askAI,
                     localized("A backup copy of Antigravity's data",
                               "AI Agents row note for Antigravity backup"),
                     false,
                     {},
                     {}});
        addIfExists({"Antigravity",
                     localized("Antigravity browser profile", "AI Agents row title"),
                     {path(".gemini/antigravity-browser-profile")},
                     Safety::askAI,
                     localized("The browser profile the agent uses; may hold sign-ins",
                               "AI Agents row note for Antigravity's browser profile"),
                     false,
                     {},
                     {}});
        addIfExists({"Antigravity",
                     localized("Gemini CLI temporary files", "AI Agents row title"),
                     {path(".gemini/tmp")},
                     Safety::askAI,
                     localized(kHistoryNote),
                     true,
                     {},
                     {}});
    }

    // Runs for every entry of agentEditors, whatever m_installed says. For VS Code the user folder
    // is ~/Library/Application Support/Code/User. From it come rows for workspace state of deleted
    // projects, old extension versions and agent-extension task histories.
    void addEditor(const AgentsScanner::AgentEditor& editor) {
        const std::string name(editor.name);
        const std::string user =
            path("Library/Application Support/" + std::string(editor.appSupportFolder) + "/User");
        // Given the system's other-disk roots as SystemPaths lists them, along with this editor's
        // workspaceStorage folder.
        const auto orphans = EditorWorkspaces::orphanWorkspaces(
            user + "/workspaceStorage",
            m_context.systemPaths.get(platform::SystemPaths::kOtherDiskRoots));
        // These counted rows are pushed directly; an empty result adds no row.
        if (!orphans.empty()) {
            const auto count = static_cast<std::int64_t>(orphans.size());
            m_rows.push_back(
                {name,
                 model::Text::localizedCount("%@ state of deleted projects (%lld)",
                                             "%@ state of deleted projects (%lld)",
                                             "AI Agents row title; %@ is an editor (Cursor, VS "
                                             "Code…), %lld the number of projects",
                                             count, {name, count}),
                 orphans,
                 Safety::safe,
                 localized("Saved editor state of folders that no longer exist",
                           "AI Agents row note for an editor's state of deleted projects"),
                 false,
                 {},
                 name + " state of deleted projects (" + std::to_string(count) + ")"});
        }
        // Reads the home-relative extensions folder of the editor, together with the profiles
        // folder under User.
        const auto old =
            EditorWorkspaces::oldExtensionVersions(path(editor.extensions), user + "/profiles");
        if (!old.empty()) {
            const auto count = static_cast<std::int64_t>(old.size());
            m_rows.push_back(
                {name,
                 model::Text::localizedCount("%@ old extension versions (%lld)",
                                             "%@ old extension versions (%lld)",
                                             "AI Agents row title; %@ is an editor (Cursor, VS "
                                             "Code…), %lld the number of versions",
                                             count, {name, count}),
                 old,
                 Safety::safe,
                 localized("Older copies kept after extensions updated",
                           "AI Agents row note for an editor's old extension versions"),
                 false,
                 {},
                 name + " old extension versions (" + std::to_string(count) + ")"});
        }
        // Every editor is paired with every agent extension: four editors and three extensions
        // give up to twelve task-history rows, each added only when its tasks folder exists.
        for (const AgentsScanner::AgentExtension& extension : AgentsScanner::agentExtensions()) {
            const std::string extensionName(extension.name);
            addIfExists({extensionName,
                         localized("%@ task history in %@",
                                   "AI Agents row title; first %@ is an extension (Cline…), "
                                   "second %@ an editor",
                                   {extensionName, name}),
                         {user + "/globalStorage/" + std::string(extension.identifier) + "/tasks"},
                         Safety::askAI,
                         localized("Saved tasks and conversations",
                                   "AI Agents row note for an agent extension's task history"),
                         true,
                         {},
                         {}});
        }
    }

    // A reference: the Planner must not outlive the ScanContext given to rows(). It doesn't, since
    // rows() builds it and uses it in one expression.
    const model::ScanContext& m_context;
    std::string m_home;
    std::map<std::string, bool> m_installed;
    std::vector<Row> m_rows;
};

} // namespace

// A static table built on first use. Each entry gives the shown name, the folder under
// Library/Application Support, and the home-relative extensions folder that addEditor reads.
const std::vector<AgentsScanner::AgentEditor>& AgentsScanner::agentEditors() {
    static const std::vector<AgentEditor> editors = {
        {"Cursor", "Cursor", ".cursor/extensions"},
        {"VS Code", "Code", ".vscode/extensions"},
        {"Windsurf", "Windsurf", ".windsurf/extensions"},
        {"Antigravity", "Antigravity", ".antigravity/extensions"},
    };
    return editors;
}

// Each entry gives an identifier, used by addEditor as the folder name under globalStorage,
// followed by the name shown in row titles.
const std::vector<AgentsScanner::AgentExtension>& AgentsScanner::agentExtensions() {
    static const std::vector<AgentExtension> extensions = {
        {"bellimtorne.claude-dev", "Cline"},
        {"rooveterinaryinc.roo-cline", "Roo Code"},
        {"kilocode.kilo-code", "Kilo Code"},
    };
    return extensions;
}

// Installation is detected in the Planner's constructor, then plan builds the rows, so each call
// looks at the disk afresh.
std::vector<AgentsScanner::Row> AgentsScanner::rows(const model::ScanContext& context,
                                                    const InstalledApps& apps) {
    return Planner(context, apps).plan();
}

} // namespace tarvik::scanners
