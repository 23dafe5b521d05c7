/*
 * Chooses which candidate path of a tool to run: the first executable one, else the table's first
 * entry, else nothing.
 */
#include "scanners/developer/DeveloperTools.h"

#include "model/ProcessRunner.h"

namespace tarvik::scanners {

std::string toolPath(const platform::ToolPaths& tools, const std::string& tool) {
    const std::vector<std::string>& candidates = tools.candidates(tool);
    if (auto found = model::ProcessRunner::firstExecutable(candidates)) {
        return std::move(*found);
    }
    return candidates.empty() ? std::string() : candidates.front();
}

} // namespace tarvik::scanners
