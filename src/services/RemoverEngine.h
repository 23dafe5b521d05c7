#pragma once
// The removal engine as a move to another disk uses it: the application's one Remover, shared.

#include "services/RemovalEngine.h"
#include "services/Remover.h"

namespace tarvik::services {

class RemoverEngine : public RemovalEngine {
public:
    // remover must outlive this object.
    explicit RemoverEngine(Remover& remover) : m_remover(remover) {}

    std::optional<std::string> problem(const model::FileTarget& target,
                                       std::stop_token stop) const override;
    std::optional<std::string> runningProblem(const std::string& path,
                                              std::stop_token stop) const override;
    std::optional<std::string> usedByRunningApp(const model::FileTarget& target) const override;
    std::optional<std::string> moveToTrash(const std::vector<model::FileTarget>& targets,
                                           std::stop_token stop) const override;

private:
    Remover& m_remover;
};

} // namespace tarvik::services
