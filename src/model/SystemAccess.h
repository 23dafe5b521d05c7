#pragma once
// Questions about the machine and the few actions that go to the file manager: Full Disk
// Access, emptying the Trash, showing an item.

#include "model/ProcessRunner.h"
#include "platform/ToolPaths.h"
#include "platform/Trash.h"

#include <optional>
#include <stop_token>
#include <string>

namespace tarvik::model::SystemAccess {

// Whether the privacy database under home ("Library/Application Support/com.apple.TCC/TCC.db")
// opens read-only. Where that file doesn't exist (every Linux home) there is no such
// permission, so the answer is true. False only when the system refuses to look at it or open it
// (EACCES, EPERM); any other failure tells nothing of the permission and gives true. A process
// out of descriptors waits for one first. Probes anew at every call.
bool hasFullDiskAccess(const std::string& home);

// Empties the Trash: through Finder's script when an osascript of tools is executable (waits
// for Finder, up to about an hour), else through trash itself. Nothing on success, else the
// message for the user, in the interface language.
std::optional<std::string> emptyTrash(const platform::ToolPaths& tools,
                                      const platform::Trash& trash, std::stop_token stop);

// The message for a Finder script that failed or timed out.
std::string trashFailure(const ProcessRunner::Output& output);

// Shows the item at path selected in the file manager (a link counts as itself); when the item
// is gone or that fails, opens its parent folder, never the item itself. Nothing is reported.
// Runs tools and waits for them (seconds at most): call it off the interface thread. A stop ends
// the tool that runs and tries nothing further.
void reveal(const std::string& path, const platform::ToolPaths& tools, std::stop_token stop);

// Whether the system has a Full Disk Access permission with a settings pane that grants it.
// False here: Tarvik reads what the user who runs it may read, and nothing grants more.
bool hasFullDiskAccessSettings();

// Opens the system settings for Full Disk Access; this platform has no such pane.
void openFullDiskAccessSettings();

} // namespace tarvik::model::SystemAccess
