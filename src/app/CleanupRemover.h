#pragma once
// What cleanups ask of the removal engine: the scan folders on other disks, the last check of
// duplicate copies and the removal of one item. The application uses the real engine
// (EngineRemover); tests put slow, failing or refusing removers in its place.

#include "model/CleanupItem.h"
#include "model/FileTarget.h"
#include "services/Remover.h"

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::app {

class CleanupRemover {
public:
    virtual ~CleanupRemover() = default;

    // Main thread, before every cleanup and move.
    virtual void setScanFoldersOnOtherDisks(std::vector<std::string> folders) = 0;
    // Worker threads, one call at a time per cleanup; both block until the engine answers.
    virtual bool anyUnchanged(const std::vector<model::FileTarget>& targets,
                              std::stop_token stop) = 0;
    virtual services::Remover::Outcome remove(const model::CleanupItem& item,
                                              std::stop_token stop) = 0;
};

class EngineRemover final : public CleanupRemover {
public:
    explicit EngineRemover(std::shared_ptr<services::Remover> engine)
        : m_engine(std::move(engine)) {}

    const std::shared_ptr<services::Remover>& engine() const { return m_engine; }

    void setScanFoldersOnOtherDisks(std::vector<std::string> folders) override {
        m_engine->setScanFoldersOnOtherDisks(std::move(folders));
    }
    bool anyUnchanged(const std::vector<model::FileTarget>& targets,
                      std::stop_token stop) override {
        return m_engine->anyUnchanged(targets, std::move(stop));
    }
    services::Remover::Outcome remove(const model::CleanupItem& item,
                                      std::stop_token stop) override {
        return m_engine->remove(item, std::move(stop));
    }

private:
    std::shared_ptr<services::Remover> m_engine;
};

} // namespace tarvik::app
