/*
 * Holds named lists of absolute paths in one map. standard fills this machine's defaults from the
 * home folder, and set replaces or adds one list, as a test does to point entries at fixture
 * folders.
 */
#include "platform/SystemPaths.h"

namespace tarvik::platform {

SystemPaths SystemPaths::standard(const std::string& home) {
    SystemPaths paths;
    paths.m_paths = {
        {kApplications, {"/Applications", home + "/Applications"}},
        {kSystemApplications, {"/System/Applications", "/System/Library/CoreServices"}},
        {kTemporaryRoots, {"/tmp", "/var/tmp"}},
        {kOtherDiskRoots, {"/media", "/run/media", "/mnt"}},
        {kProgramFolders, {"/usr/bin", "/usr/local/bin", home + "/.local/bin", "/snap/bin"}},
        {kDownloads, {home + "/Downloads"}},
        {kDesktop, {home + "/Desktop"}},
    };
    return paths;
}

const std::vector<std::string>& SystemPaths::get(const std::string& name) const {
    // Unknown names get this shared empty list, so the returned reference stays valid after the
    // call.
    static const std::vector<std::string> none;
    const auto found = m_paths.find(name);
    return found == m_paths.end() ? none : found->second;
}

void SystemPaths::set(const std::string& name, std::vector<std::string> paths) {
    m_paths[name] = std::move(paths);
}

} // namespace tarvik::platform
