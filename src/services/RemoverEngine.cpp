/*
 * Passes each RemovalEngine call straight to the shared Remover, handing the stop token on
 * unchanged. Only moveToTrash reshapes its answer: Remover's three-way Outcome becomes an optional
 * reason, so a caller sees just whether the move failed and why.
 */
#include "services/RemoverEngine.h"

namespace tarvik::services {

std::optional<std::string> RemoverEngine::problem(const model::FileTarget& target,
                                                  std::stop_token stop) const {
    return m_remover.problem(target, std::move(stop));
}

std::optional<std::string> RemoverEngine::runningProblem(const std::string& path,
                                                         std::stop_token stop) const {
    return m_remover.runningProblem(path, std::move(stop));
}

std::optional<std::string> RemoverEngine::usedByRunningApp(const model::FileTarget& target) const {
    return m_remover.usedByRunningApp(target);
}

std::optional<std::string> RemoverEngine::moveToTrash(const std::vector<model::FileTarget>& targets,
                                                      std::stop_token stop) const {
    const Remover::Outcome outcome = m_remover.moveToTrash(targets, std::move(stop));
    // MovedToTrash and RemovedByTool both map to nothing here, so which kind of success occurred
    // is dropped.
    if (const auto* failed = std::get_if<Remover::Failed>(&outcome)) {
        return failed->reason;
    }
    return std::nullopt;
}

} // namespace tarvik::services
