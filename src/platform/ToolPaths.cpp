/*
 * Holds, for each tool name, the ordered list of paths to try: standard() fills the fixed list,
 * candidates() reads a tool's list, and set() or setCandidates() replace a tool's whole list.
 */
#include "platform/ToolPaths.h"

namespace tarvik::platform {

ToolPaths ToolPaths::standard() {
    ToolPaths paths;
    // Within each list the order is the order of trying, and the "~/" entry stays as written here.
    paths.m_tools = {
        {"docker",
         {"/usr/local/bin/docker", "/opt/homebrew/bin/docker", "~/.docker/bin/docker",
          "/Applications/Docker.app/Contents/Resources/bin/docker",
          "/Applications/OrbStack.app/Contents/MacOS/xbin/docker", "/usr/bin/docker"}},
        {"git",
         {"/Library/Developer/CommandLineTools/usr/bin/git",
          "/Applications/Xcode.app/Contents/Developer/usr/bin/git", "/opt/homebrew/bin/git",
          "/usr/local/bin/git", "/usr/bin/git"}},
        {"xcrun", {"/usr/bin/xcrun"}},
        {"xcode-select", {"/usr/bin/xcode-select"}},
        {"ps", {"/bin/ps"}},
        {"osascript", {"/usr/bin/osascript"}},
        {"hdiutil", {"/usr/bin/hdiutil"}},
        {"ditto", {"/usr/bin/ditto"}},
        {"cp", {"/usr/bin/cp", "/bin/cp"}},
        {"gdbus", {"/usr/bin/gdbus"}},
        {"xdg-open", {"/usr/bin/xdg-open"}},
    };
    return paths;
}

const std::vector<std::string>& ToolPaths::candidates(const std::string& tool) const {
    // Static, so the reference returned for an unknown tool stays valid after the call returns.
    static const std::vector<std::string> none;
    const auto found = m_tools.find(tool);
    return found == m_tools.end() ? none : found->second;
}

void ToolPaths::set(const std::string& tool, std::string path) {
    m_tools[tool] = {std::move(path)};
}

void ToolPaths::setCandidates(const std::string& tool, std::vector<std::string> paths) {
    // An empty vector leaves the tool with no candidates, which candidates() reports just as it
    // does for an unknown tool.
    m_tools[tool] = std::move(paths);
}

} // namespace tarvik::platform
