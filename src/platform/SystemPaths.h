#pragma once
// The system places the scanners and the removal checks use, mapped to this platform: the
// applications folders, the system temporary folders, the mount roots of other disks, the
// user's downloads and desktop folders.
// Built by the composition root (or a test, pointing at fixture folders) and passed in.

#include <map>
#include <string>
#include <vector>

namespace tarvik::platform {

class SystemPaths {
public:
    // Names of the entries. Each holds a list of absolute paths.
    static constexpr const char* kApplications = "applications"; // "/Applications" and the like
    static constexpr const char* kSystemApplications = "system-applications";
    static constexpr const char* kTemporaryRoots = "temporary-roots";  // "/tmp", "/var/tmp"
    static constexpr const char* kOtherDiskRoots = "other-disk-roots"; // "/media", "/mnt", ...
    static constexpr const char* kProgramFolders = "program-folders";  // "/usr/bin", ...
    // The user's downloads and desktop folders: one path each, "~/Downloads" and "~/Desktop"
    // unless the desktop names others (UserDirectories).
    static constexpr const char* kDownloads = "downloads";
    static constexpr const char* kDesktop = "desktop";

    // This machine's places; home-relative entries use home.
    static SystemPaths standard(const std::string& home);

    const std::vector<std::string>& get(const std::string& name) const;
    void set(const std::string& name, std::vector<std::string> paths);

private:
    std::map<std::string, std::vector<std::string>> m_paths;
};

} // namespace tarvik::platform
