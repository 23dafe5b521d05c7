#pragma once
// What VS Code family editors keep after the fact: saved state of projects that no longer exist,
// and older copies of extensions left beside the new ones. Both report less, never more, when
// something can't be read or understood.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::scanners::EditorWorkspaces {

// The subfolders of an editor's workspace-state folder whose "workspace.json" names a local
// project (a file URL) that is gone, in listing order. A project on a disk that isn't mounted
// ("/Volumes/NAME", or under one of otherDiskRoots such as "/media") is not gone, and neither is
// one whose existence can't be told.
std::vector<std::string> orphanWorkspaces(const std::string& storage,
                                          const std::vector<std::string>& otherDiskRoots = {});

// The extension folders under extensions that are older copies of an extension (same name and
// platform, lower version) that no extension list of the editor (its own "extensions.json" and
// each profile's under profiles) still names. Empty when any of those lists can't be read.
std::vector<std::string> oldExtensionVersions(const std::string& extensions,
                                              const std::string& profiles);

// The local project path a "workspace.json" names (its "folder", else its "workspace", as a
// file URL); nothing when it names none.
std::optional<std::string> workspaceProject(std::string_view workspaceJson);

// Adds the extension folder names an "extensions.json" list names to referenced; false when
// the list can't be understood.
bool namedExtensionFolders(std::string_view extensionsJson, std::set<std::string>& referenced);

} // namespace tarvik::scanners::EditorWorkspaces
