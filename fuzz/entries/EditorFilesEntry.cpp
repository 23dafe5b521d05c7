#include "FuzzTargets.h"

#include "scanners/developer/EditorWorkspaces.h"

#include <set>
#include <string>

namespace tarvik::fuzz {

// The same bytes as a workspace's "workspace.json" and as an "extensions.json" list.
void editorFiles(std::string_view input) {
    namespace Editor = scanners::EditorWorkspaces;
    if (const auto project = Editor::workspaceProject(input)) {
        expect(!project->empty() && project->front() == '/', "a project path is absolute");
        expect(project->find('\0') == std::string::npos, "a project path holds no NUL");
    }
    std::set<std::string> referenced;
    static_cast<void>(Editor::namedExtensionFolders(input, referenced));
}

} // namespace tarvik::fuzz
