#pragma once
// The removal engine: the last checks before a found item is touched, and its removal to the
// Trash or through docker or the simulator tool. Nothing moves unless it is still exactly what
// the scan saw.

#include "model/AllowedPlaces.h"
#include "model/CleanupItem.h"
#include "model/FileTarget.h"
#include "platform/RunningApps.h"
#include "platform/SystemPaths.h"
#include "platform/ToolPaths.h"
#include "platform/Trash.h"
#include "scanners/developer/DockerScanState.h"
#include "services/MountsInside.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace tarvik::services {

class Remover {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    struct MovedToTrash {
        friend bool operator==(const MovedToTrash&, const MovedToTrash&) = default;
    };
    struct RemovedByTool {
        friend bool operator==(const RemovedByTool&, const RemovedByTool&) = default;
    };
    // Nothing more was removed; reason is shown to the user.
    struct Failed {
        std::string reason;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Outcome = std::variant<MovedToTrash, RemovedByTool, Failed>;

    // What the engine works with; the composition root (or a test) builds it.
    struct Collaborators {
        std::string home; // the user's home folder, absolute and resolved
        platform::ToolPaths tools;
        platform::SystemPaths systemPaths;
        // null: nothing counts as running
        std::shared_ptr<const platform::RunningApps> runningApps;
        std::shared_ptr<const platform::Trash> trash;
        // What the Docker scan recorded; the removal of a docker object goes to its host only.
        std::shared_ptr<const scanners::DockerScanState> dockerScanState;
        std::function<TimePoint()> clock; // empty: the system clock
    };

    // Test hooks, called on the removing thread. beforeMove: after the last path checks of a
    // target, before its folder is opened; folderOpened: after that, before the rename.
    struct Hooks {
        std::function<void(const model::FileTarget&)> beforeMove;
        std::function<void(const model::FileTarget&)> folderOpened;
    };

    explicit Remover(Collaborators collaborators);

    // Replaced before every cleanup and move with the scan folders that lie on other disks.
    void setScanFoldersOnOtherDisks(std::vector<std::string> folders);

    // Nothing when target may still be removed, else the reason for the user. Reads the disk
    // anew at every call (a folder is fingerprinted whole, a project walked up to 1,000,000
    // entries); a stop makes a folder count as changed. Any thread; no lock held while walking.
    [[nodiscard]] std::optional<std::string> problem(const model::FileTarget& target,
                                                     std::stop_token stop = {}) const;

    // Whether at least one of targets passes problem(); false for an empty list.
    bool anyUnchanged(const std::vector<model::FileTarget>& targets,
                      std::stop_token stop = {}) const;

    // Whether a running application, Android emulator, editor or browser owns path. Lists the
    // running programs afresh (and may run ps for an emulator, up to 10 seconds).
    [[nodiscard]] std::optional<std::string> runningProblem(const std::string& path,
                                                            std::stop_token stop = {}) const;

    // Whether an application named in target.usedWhileRunning runs now.
    [[nodiscard]] std::optional<std::string>
    usedByRunningApp(const model::FileTarget& target) const;

    // Puts every target in the Trash: all are checked first (against the mount table, read once:
    // a mount point, or an item with a mount or another file system inside, is refused; where the
    // table can't be read, a folder's metadata is walked for mounts, by its fingerprint's walk
    // when it has one), then each is checked again and moved in one step on descriptors; stops
    // at the first that fails. Targets this object already moved and that are gone are skipped.
    // Blocks while tools run (Finder up to 600 s).
    [[nodiscard]] Outcome moveToTrash(const std::vector<model::FileTarget>& targets,
                                      std::stop_token stop = {});

    // Removes one item by its removal: to the Trash, through docker or the simulator tool; the
    // Trash row is refused. Runs the tools one after another and blocks until they end.
    [[nodiscard]] Outcome remove(const model::CleanupItem& item, std::stop_token stop = {});

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }

private:
    TimePoint now() const;
    // problem(), showing met (when not null) what a folder's fingerprint walk meets of mounts.
    std::optional<std::string> problem(const model::FileTarget& target, std::stop_token stop,
                                       MountsInside::Met* met) const;
    std::optional<std::string> moveOne(const model::FileTarget& target,
                                       const std::vector<std::string>& applications,
                                       std::stop_token stop);
    std::optional<std::string> renameIntoTrash(const model::FileTarget& target,
                                               std::stop_token stop);
    std::optional<std::string> trashWithFinder(const model::FileTarget& target, int folder,
                                               const std::string& name, std::stop_token stop);
    bool wasMoved(const model::FileTarget& target) const;
    void recordMoved(const model::FileTarget& target);
    Outcome removeWithDocker(const model::DockerOperation& operation, std::stop_token stop) const;
    Outcome removeSimulatorDevice(const model::SimulatorDevice& device, std::stop_token stop) const;
    Outcome removeSimulatorRuntime(const model::SimulatorRuntime& runtime,
                                   std::stop_token stop) const;

    Collaborators m_with;
    Hooks m_hooks;
    model::AllowedPlaces::ScanFoldersOnOtherDisks m_scanFoldersOnOtherDisks; // own lock
    mutable std::mutex m_movedLock;
    std::unordered_set<model::FileTarget> m_movedTargets; // only grows
};

} // namespace tarvik::services
