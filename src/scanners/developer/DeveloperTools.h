#pragma once
// Which program of the tool table the developer scanners run.

#include "platform/ToolPaths.h"

#include <string>

namespace tarvik::scanners {

// The first candidate of tool that is an executable file; else its first candidate, so that
// running it fails with the system's own reason; empty when the table knows no such tool.
std::string toolPath(const platform::ToolPaths& tools, const std::string& tool);

} // namespace tarvik::scanners
