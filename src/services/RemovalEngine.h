#pragma once
// What a move to another disk asks of the removal engine: its checks of each part before
// anything is written, and putting the originals in the Trash once the copies are in place.

#include "model/FileTarget.h"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::services {

class RemovalEngine {
public:
    virtual ~RemovalEngine() = default;

    // Why the target may not be touched now (it moved, changed, is a link, lies outside the
    // allowed places...), or nothing. A stop makes a folder's walk count as changed.
    [[nodiscard]] virtual std::optional<std::string> problem(const model::FileTarget& target,
                                                             std::stop_token stop) const = 0;
    // Why a running application, emulator, editor or browser owns path, or nothing.
    [[nodiscard]] virtual std::optional<std::string> runningProblem(const std::string& path,
                                                                    std::stop_token stop) const = 0;
    // Why one of the applications the scan named for the target is running, or nothing.
    [[nodiscard]] virtual std::optional<std::string>
    usedByRunningApp(const model::FileTarget& target) const = 0;
    // Puts every target in the Trash after checking each again; nothing when all went, else
    // the reason (targets moved before a failure stay in the Trash).
    [[nodiscard]] virtual std::optional<std::string>
    moveToTrash(const std::vector<model::FileTarget>& targets, std::stop_token stop) const = 0;
};

} // namespace tarvik::services
