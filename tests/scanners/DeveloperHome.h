#pragma once
// A fixture home in the macOS layout, with its own applications and program folders, and a scan
// context pointed at it.

#include "model/ScanContext.h"
#include "platform/RunningApps.h"
#include "platform/SystemPaths.h"
#include "platform/UserDirectories.h"
#include "support/FixtureTree.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::testing {

// Files of this size are safely above the 1,000,000-byte floor on any block size.
inline constexpr std::int64_t kLarge = 1'100'000;

class DeveloperHome {
public:
    DeveloperHome() : m_home(m_tree.folder("home")) {
        m_tree.folder("Applications");
        m_tree.folder("bin");
        m_tree.folder("media");
    }

    FixtureTree& tree() { return m_tree; }
    const std::string& home() const { return m_home; }
    // home + "/" + relative
    std::string path(const std::string& relative) const { return m_home + "/" + relative; }
    std::string file(const std::string& relative, std::int64_t size = kLarge) {
        return m_tree.file("home/" + relative, size);
    }
    std::string folder(const std::string& relative) { return m_tree.folder("home/" + relative); }
    std::string write(const std::string& relative, const std::string& content) {
        return m_tree.fileWithContent("home/" + relative, content);
    }

    // An application bundle in the fixture's applications folder.
    void installApp(const std::string& bundleName, const std::string& identifier) {
        m_tree.fileWithContent(
            "Applications/" + bundleName + "/Contents/Info.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
                identifier + "</string></dict></plist>\n");
    }

    // The fixture's applications, programs and disk roots, and the Downloads and Desktop its own
    // .config/user-dirs.dirs names; nothing else of this machine.
    platform::SystemPaths systemPaths() const {
        platform::SystemPaths paths = platform::SystemPaths::standard(m_home);
        platform::UserDirectories::apply(
            paths, m_home, [](const std::string&) { return std::optional<std::string>(); });
        paths.set(platform::SystemPaths::kApplications, {m_tree.path("Applications")});
        paths.set(platform::SystemPaths::kSystemApplications, {});
        paths.set(platform::SystemPaths::kProgramFolders, {m_tree.path("bin")});
        paths.set(platform::SystemPaths::kOtherDiskRoots, {m_tree.path("media")});
        return paths;
    }

    model::ScanContext context(std::vector<platform::RunningApp> running = {}) const {
        model::ScanContext context;
        context.home = m_home;
        context.roots = {m_home};
        context.progress = std::make_shared<model::ScanProgress>();
        context.now = std::chrono::system_clock::now();
        context.fullDiskAccess = true;
        context.systemPaths = systemPaths();
        context.runningApps = std::make_shared<platform::FixedRunningApps>(std::move(running));
        return context;
    }

private:
    FixtureTree m_tree;
    std::string m_home;
};

inline platform::RunningApp runningApp(std::string identifier, std::string name) {
    platform::RunningApp app;
    app.pid = 4242;
    app.bundleIdentifier = std::move(identifier);
    app.name = std::move(name);
    return app;
}

} // namespace tarvik::testing
