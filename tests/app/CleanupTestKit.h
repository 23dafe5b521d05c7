#pragma once
// Fakes for cleanups and the short jobs of the application model: a removal engine that can be
// held, fail or refuse, and a clipboard that keeps what it was given.

#include "app/CleanupRemover.h"
#include "app/Clipboard.h"
#include "model/CleanupItem.h"
#include "model/DockerOperation.h"

#include <QString>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tarvik::testing {

class FakeRemover final : public app::CleanupRemover {
public:
    // Every item moves to the Trash (docker and simulator items: removed by the tool) unless
    // an outcome is set for its id.
    void setOutcome(const std::string& id, services::Remover::Outcome outcome);
    // The answer of anyUnchanged for a non-empty list (an empty one is always false).
    void setUnchanged(bool unchanged);
    // A held remover waits in remove() until release() or a stop.
    void hold();
    void release();
    // Lets one waiting (or the next) item of a held remover through; the remover stays held.
    void releaseOne();

    void setScanFoldersOnOtherDisks(std::vector<std::string> folders) override;
    bool anyUnchanged(const std::vector<model::FileTarget>& targets, std::stop_token stop) override;
    services::Remover::Outcome remove(const model::CleanupItem& item,
                                      std::stop_token stop) override;

    // The ids handed to remove(), in order.
    std::vector<std::string> removed() const;
    // The target paths of each anyUnchanged call.
    std::vector<std::vector<std::string>> checked() const;
    int waiting() const;
    int shares() const;
    bool sawStop() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_released;
    std::map<std::string, services::Remover::Outcome> m_outcomes;
    bool m_unchanged = true;
    bool m_held = false;
    int m_passes = 0;
    int m_waiting = 0;
    int m_shares = 0;
    bool m_sawStop = false;
    std::vector<std::string> m_removed;
    std::vector<std::vector<std::string>> m_checked;
};

class FakeClipboard final : public app::Clipboard {
public:
    void setText(const QString& text) override { texts.push_back(text); }
    std::vector<QString> texts;
};

// A docker item of the given operation (no paths).
model::CleanupItem dockerItem(const std::string& id, model::DockerOperation operation,
                              std::int64_t size = 1);
// A simulator device (no paths).
model::CleanupItem simulatorItem(const std::string& id, std::int64_t size = 1);

} // namespace tarvik::testing
