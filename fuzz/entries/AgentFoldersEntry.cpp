#include "FuzzTargets.h"

#include "scanners/developer/AgentsScanner.h"

#include <string>

namespace tarvik::fuzz {

// An agent's project folder name (its encoded project path) and, after the first NUL, the home
// folder it is shown against.
void agentFolders(std::string_view input) {
    const auto split = input.find('\0');
    const std::string folder(input.substr(0, split));
    const std::string home =
        split == std::string_view::npos ? "/home/user" : std::string(input.substr(split + 1));
    static_cast<void>(scanners::AgentsScanner::projectName(folder, home));
}

} // namespace tarvik::fuzz
