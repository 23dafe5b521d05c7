#pragma once
// A fixture home for the removal engine: a home folder with its own Trash, fixed running
// applications and a clock the test moves.

#include "platform/RunningApps.h"
#include "platform/SystemPaths.h"
#include "platform/ToolPaths.h"
#include "platform/Trash.h"
#include "scanners/developer/DockerScanState.h"
#include "services/Remover.h"
#include "support/FixtureTree.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarvik::services {

class RemoverHome {
public:
    RemoverHome() {
        char* resolved = ::realpath(tree.folder("home").c_str(), nullptr);
        home = resolved;
        std::free(resolved);
        systemPaths.set(platform::SystemPaths::kApplications, {tree.folder("Applications")});
        systemPaths.set(platform::SystemPaths::kTemporaryRoots, {});
        systemPaths.set(platform::SystemPaths::kOtherDiskRoots, {});
        // The fixture lies in the test's temporary folder, where removal is allowed; a
        // temporary folder beside the home keeps the home's own bounds testable.
        if (const char* old = std::getenv("TMPDIR")) {
            m_oldTemporary = old;
        }
        ::setenv("TMPDIR", tree.folder("tmp").c_str(), 1);
    }
    ~RemoverHome() { ::setenv("TMPDIR", m_oldTemporary.c_str(), 1); }
    RemoverHome(const RemoverHome&) = delete;
    RemoverHome& operator=(const RemoverHome&) = delete;

    Remover::Collaborators collaborators() {
        Remover::Collaborators with;
        with.home = home;
        with.tools = tools;
        with.systemPaths = systemPaths;
        with.runningApps = std::make_shared<platform::FixedRunningApps>(running);
        with.trash = std::make_shared<platform::Trash>(home, home + "/.local/share",
                                                       std::vector<std::string>{});
        with.dockerScanState = dockerState;
        with.clock = [this] { return now; };
        return with;
    }

    Remover remover() { return Remover(collaborators()); }

    // A path inside the home folder.
    std::string path(const std::string& relative) const { return home + "/" + relative; }

    // What the home's Trash holds, by name.
    std::vector<std::string> trashed(const std::string& folder = "files") const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(home + "/.local/share/Trash/" + folder, error)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    testing::FixtureTree tree;
    std::string home;
    platform::ToolPaths tools;
    platform::SystemPaths systemPaths;
    std::vector<platform::RunningApp> running;
    std::shared_ptr<scanners::DockerScanState> dockerState =
        std::make_shared<scanners::DockerScanState>();
    // Two days on: what the test made counts as quiet for a day unless it sets now back.
    std::chrono::system_clock::time_point now =
        std::chrono::system_clock::now() + std::chrono::hours(48);

private:
    std::string m_oldTemporary = "/tmp";
};

// The reason of a failed outcome; "" for any other.
inline std::string reasonOf(const Remover::Outcome& outcome) {
    const auto* failed = std::get_if<Remover::Failed>(&outcome);
    return failed != nullptr ? failed->reason : "";
}

} // namespace tarvik::services
