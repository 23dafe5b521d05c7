#pragma once
// Asking Finder, through its scripting tool, to move an application to the Trash that the file
// manager may not move (Finder can ask for an administrator's password).

#include "model/ProcessRunner.h"
#include "platform/ToolPaths.h"

#include <optional>
#include <stop_token>
#include <string>

namespace tarvik::services::FinderTrash {

// Whether tools has the scripting tool to ask Finder with (there is none outside macOS).
bool isAvailable(const platform::ToolPaths& tools);

// Runs the osascript of tools with a fixed three-line script and path as its only argument (the
// path never becomes script text), up to 600 seconds. Nothing when the tool succeeded and path
// is gone; otherwise the reason for the user.
[[nodiscard]] std::optional<std::string>
trash(const std::string& path, const platform::ToolPaths& tools, std::stop_token stop);

// The reason for a run that failed, timed out or left the item in place.
std::string failureText(const model::ProcessRunner::Output& output);

} // namespace tarvik::services::FinderTrash
