#pragma once
// Where the command-line tools the scan and the removals run are looked for. One table, built
// by the composition root (or a test) and passed in; never read from the environment.

#include <map>
#include <string>
#include <vector>

namespace tarvik::platform {

class ToolPaths {
public:
    // The standard places: docker, git, xcrun, xcode-select, ps, osascript, hdiutil, ditto,
    // cp (GNU coreutils, the copier of a move to another disk), gdbus, xdg-open.
    static ToolPaths standard();

    // The candidate paths for a tool, in the order they are tried (empty when unknown). A
    // candidate beginning with "~/" lies in the user's home folder: the caller puts the home
    // folder in place of the "~".
    const std::vector<std::string>& candidates(const std::string& tool) const;
    // Replaces every candidate of tool with this one path.
    void set(const std::string& tool, std::string path);
    void setCandidates(const std::string& tool, std::vector<std::string> paths);

private:
    std::map<std::string, std::vector<std::string>> m_tools;
};

} // namespace tarvik::platform
