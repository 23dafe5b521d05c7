#pragma once
// How a found item goes: to the Trash, through docker or the simulator tool, or by emptying
// the Trash.

#include "model/DockerOperation.h"
#include "model/FileTarget.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvik::model {

struct TrashRemoval {
    std::vector<FileTarget> targets;
    friend bool operator==(const TrashRemoval&, const TrashRemoval&) = default;
};

struct DockerRemoval {
    DockerOperation operation;
    friend bool operator==(const DockerRemoval&, const DockerRemoval&) = default;
};

struct SimulatorDevice {
    std::string udid;
    std::optional<std::string> lastUsed; // the last-used stamp the tool reported at scan time
    friend bool operator==(const SimulatorDevice&, const SimulatorDevice&) = default;
};

struct SimulatorRuntime {
    std::string id;
    friend bool operator==(const SimulatorRuntime&, const SimulatorRuntime&) = default;
};

struct EmptyTrash {
    friend bool operator==(const EmptyTrash&, const EmptyTrash&) = default;
};

using Removal =
    std::variant<TrashRemoval, DockerRemoval, SimulatorDevice, SimulatorRuntime, EmptyTrash>;

// The paths a trash removal moves, in order; empty for every other kind.
std::vector<std::string> removalPaths(const Removal& removal);

} // namespace tarvik::model
