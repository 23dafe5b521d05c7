#pragma once
// The data AI coding agents leave in the home folder: whole data folders of agents that are no
// longer installed, and chosen parts (histories, backups, temporary folders, editor state, old
// extension copies) of those that are.

#include "model/Safety.h"
#include "model/Scanner.h"
#include "model/TemporaryFolders.h"
#include "platform/SystemPaths.h"

#include <cstdint>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners {

class InstalledApps;

class AgentsScanner final : public model::Scanner {
public:
    // One row as planned, before it is measured.
    struct Row {
        std::string agent; // the badge, and the name in the "running" lock text
        std::string title;
        std::vector<std::string> paths; // what the row moves to the Trash
        model::Safety safety = model::Safety::askAI;
        std::string note; // the first part of the detail line
        bool lockIfRecent = false;
        std::optional<std::string> lockIfRunning; // a bundle identifier
        std::optional<std::string> idTitle;       // untranslated id part of a several-path row
        friend bool operator==(const Row&, const Row&) = default;
    };

    // An agent-capable editor of the VS Code family.
    struct AgentEditor {
        std::string_view name;             // shown; never translated
        std::string_view appSupportFolder; // under "Library/Application Support"
        std::string_view extensions;       // home-relative extensions folder
    };

    // An agent extension whose task histories are offered.
    struct AgentExtension {
        std::string_view identifier;
        std::string_view name;
    };

    // entryLimit: the most entries of a row's trees looked at for its last change; past it the
    // row counts as just changed, with no date shown.
    explicit AgentsScanner(std::int64_t entryLimit = model::TemporaryFolders::kEntryLimit)
        : m_entryLimit(entryLimit) {}

    static const std::vector<AgentEditor>& agentEditors();
    static const std::vector<AgentExtension>& agentExtensions();

    std::vector<model::CategoryID> categories() const override {
        return {model::CategoryID::aiAgents};
    }
    // Items largest first (equal sizes in row order), no notes, no summary. Rows of less than
    // 1,000,000 bytes, and rows of which some path vanished or holds something unreadable, are
    // left out.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

    // The rows of this home folder, in family order.
    static std::vector<Row> rows(const model::ScanContext& context, const InstalledApps& apps);

    // A short readable project path from the folder name in which an agent encodes a project
    // path ("/" and "." written as "-"): "~/www/app" for "-Users-ana-www-app" in /Users/ana.
    static std::string projectName(const std::string& folder, const std::string& home);

    // The names of the folders under "Library/Application Support" that belong to agents that are
    // not installed (such as "Cursor"); the folders need not exist.
    static std::set<std::string>
    uninstalledAppSupportFolders(const std::string& home, const platform::SystemPaths& systemPaths);

private:
    std::int64_t m_entryLimit;
};

} // namespace tarvik::scanners
