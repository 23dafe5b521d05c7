/*
 * Lists this user's processes from /proc, naming each by its exe link with any " (deleted)" ending
 * stripped. When that path lies directly in a bundle's Contents/MacOS folder, the bundle path is
 * cut from it and handed to the optional reader, which may fill in identifier and name. A process
 * still without a name gets its bundle's name without ".app", or else its executable's file name.
 */
#include "platform/RunningApps.h"

#include "platform/FolderReader.h"
#include "platform/PathText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::platform {

namespace {

// "/x/Foo.app/Contents/MacOS/foo" → "/x/Foo.app"; empty otherwise.
std::string bundleOf(const std::string& executable) {
    // The last marker counts, and it must be followed by a single file name. Adding 4 keeps
    // ".app", so ".../Foo.app/Contents/MacOS/foo" gives ".../Foo.app", while ".../MacOS/sub/foo"
    // gives empty.
    static const std::string marker = ".app/Contents/MacOS/";
    const auto position = executable.rfind(marker);
    if (position == std::string::npos) {
        return {};
    }
    const auto rest = executable.substr(position + marker.size());
    if (rest.empty() || rest.find('/') != std::string::npos) {
        return {};
    }
    return executable.substr(0, position + 4);
}

} // namespace

ProcRunningApps::ProcRunningApps(InfoReader readInfo) : m_readInfo(std::move(readInfo)) {}

std::vector<RunningApp> ProcRunningApps::list() const {
    std::vector<RunningApp> apps;
    FolderReader proc = FolderReader::open("/proc", FolderReader::FinalLink::follow);
    const uid_t me = ::getuid();
    while (const char* name = proc.nextName()) {
        char* end = nullptr;
        const long pid = std::strtol(name, &end, 10);
        // Only names that are wholly a positive number are kept; "self" and "12a" are skipped.
        if (pid <= 0 || end == nullptr || *end != '\0') {
            continue;
        }
        const std::string base = std::string("/proc/") + name;
        struct stat status {};
        // The owner of /proc/PID decides: other users' processes, and ones whose entry can no
        // longer be read, are left out.
        if (::stat(base.c_str(), &status) != 0 || status.st_uid != me) {
            continue;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink((base + "/exe").c_str(), target, sizeof target - 1);
        if (length <= 0) {
            continue;
        }
        RunningApp app;
        app.pid = static_cast<int>(pid);
        app.executable.assign(target, static_cast<std::size_t>(length));
        // A replaced executable shows as "path (deleted)".
        static const std::string deleted = " (deleted)";
        if (app.executable.size() > deleted.size() &&
            app.executable.compare(app.executable.size() - deleted.size(), deleted.size(),
                                   deleted) == 0) {
            app.executable.resize(app.executable.size() - deleted.size());
        }
        app.bundlePath = bundleOf(app.executable);
        if (!app.bundlePath.empty() && m_readInfo) {
            m_readInfo(app.bundlePath, app);
        }
        if (app.name.empty()) {
            // The bundle name drops its last four characters, ".app", so "/x/Foo.app" gives "Foo".
            app.name = app.bundlePath.empty()
                           ? lastComponent(app.executable)
                           : lastComponent(app.bundlePath.substr(0, app.bundlePath.size() - 4));
        }
        apps.push_back(std::move(app));
    }
    return apps;
}

std::set<std::string> runningIdentifiers(const RunningApps* apps) {
    std::set<std::string> identifiers;
    if (apps != nullptr) {
        for (const RunningApp& app : apps->list()) {
            // Processes without an identifier add nothing, and the set keeps each identifier once
            // even when several processes share it.
            if (!app.bundleIdentifier.empty()) {
                identifiers.insert(app.bundleIdentifier);
            }
        }
    }
    return identifiers;
}

} // namespace tarvik::platform
