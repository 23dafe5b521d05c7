#pragma once
// The AI coding agents Tarvik knows, where each keeps its data, and whether each is installed.

#include "platform/SystemPaths.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners {

class InstalledApps;

namespace AgentTable {

struct Agent {
    std::string name;                          // shown to the user; never translated
    std::vector<std::string> bundleIDs;        // its desktop applications
    std::vector<std::string> commands;         // file names of its command-line programs
    std::vector<std::string> dataFolders;      // home-relative, no leading or trailing "/"
    std::vector<std::string> editorExtensions; // lower-case prefixes of extension folder names
    friend bool operator==(const Agent&, const Agent&) = default;
};

// A folder holding one subfolder per installed runtime version, each with a program folder.
struct VersionedCommandFolder {
    std::string_view root;   // "~" is the home folder
    std::string_view inside; // the program folder inside each version folder
};

// The eleven agents, in the order their rows are made.
const std::vector<Agent>& agents();
// The agent with this name, or nullptr.
const Agent* agent(std::string_view name);

// Where programs are looked for ("~" is the home folder), in order.
const std::vector<std::string_view>& commandFolders();
const std::vector<VersionedCommandFolder>& versionedCommandFolders();
// Editor extension folders ("~" is the home folder); JetBrains plug-in folders are added per call.
const std::vector<std::string_view>& extensionFolders();

// Yes when one of the agent's applications is installed, one of its programs exists in a
// program folder (the table's, then this platform's program folders from systemPaths), or an
// editor holds its extension. Anything that exists but can't be examined counts as installed:
// an agent is never wrongly offered as gone. Nothing is cached between calls.
bool isInstalled(const Agent& agent, const std::string& home,
                 const platform::SystemPaths& systemPaths, const InstalledApps& apps);

} // namespace AgentTable
} // namespace tarvik::scanners
