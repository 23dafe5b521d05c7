#pragma once
// Scanned models for the category screens' tests and shots: one fake scanner per fixture with
// canned outputs, and builders for the kinds of rows the screens show.

#include "../app/AppTestKit.h"

#include "app/AppModel.h"
#include "model/CleanupItem.h"
#include "model/ScanOutput.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::testing {

// A model whose scan filled the given categories (others stay empty but done).
struct ScannedModel {
    explicit ScannedModel(model::ScanResults outputs,
                          std::function<void(app::AppEnvironment&)> adjust = {});
    ScannedModel(const ScannedModel&) = delete;
    ScannedModel& operator=(const ScannedModel&) = delete;

    app::AppModel& operator*() { return *model; }
    app::AppModel* operator->() { return model.get(); }
    const model::CleanupItem& item(model::CategoryID category, const std::string& id) const;

    std::unique_ptr<FakeScanner> scanner;
    std::unique_ptr<app::AppModel> model;
};

// An item of category that goes to the Trash from path (under /home/tester unless absolute).
model::CleanupItem row(const std::string& id, model::CategoryID category, std::int64_t size,
                       const std::string& path = {});
model::CleanupItem worktree(const std::string& id, const std::string& repository,
                            std::int64_t size);
model::CleanupItem duplicateCopy(const std::string& id, const std::string& group,
                                 const std::string& path, std::int64_t size, bool oldest = false,
                                 std::optional<std::int64_t> epochSeconds = std::nullopt);
model::CleanupItem dockerImage(const std::string& id, std::int64_t size);
model::CleanupItem simulatorDevice(const std::string& id, std::int64_t size);
model::CleanupItem trashRow(std::int64_t size, const std::string& detail);

} // namespace tarvik::testing
