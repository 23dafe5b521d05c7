/*
 * Runs the probe's move command. It validates the home folder, scans the chosen categories as scan
 * does, picks the item by its id, then hands it to a services::Mover built on a Remover and a
 * RemoverEngine. Progress callbacks and the final outcome are written to out as JSON lines under
 * one mutex. An optional stop timer can cut the move short through a stop token.
 */
#include "MoveCommand.h"

#include "ItemJson.h"
#include "RemoveCommand.h"
#include "ScanCommand.h"

#include "model/AllowedPlaces.h"
#include "platform/Home.h"
#include "platform/Trash.h"
#include "services/Mover.h"
#include "services/Remover.h"
#include "services/RemoverEngine.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace tarvik::probe {

namespace {

// Categories are tried in allCategories order, each across every result set, and the first
// matching item is copied out; so an id found in two categories resolves to the earlier category.
std::optional<model::CleanupItem> findItem(const std::vector<model::ScanResults>& results,
                                           const std::string& id) {
    for (const model::CategoryID category : model::allCategories()) {
        for (const model::ScanResults& result : results) {
            const auto found = result.find(category);
            if (found == result.end()) {
                continue;
            }
            for (const model::CleanupItem& item : found->second.items) {
                if (item.id == id) {
                    return item;
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace

int runMove(const ProbeOptions& options, std::ostream& out, std::ostream& err) {
    // Dereferencing home relies on parseOptions having refused move without --home; an unusable
    // folder comes back empty.
    const std::string home = platform::validatedHome(*options.home);
    if (home.empty()) {
        err << "tarvik-probe: can't use \"" << *options.home << "\" as the home folder\n";
        return 2;
    }
    const model::ScanContext context = makeContext(options, home);
    // The scanners record into this Docker state and makeRemover is later given the same object,
    // so the remover sees what this scan found.
    const scanners::ScannerCatalog catalog(std::make_shared<scanners::DockerScanState>());
    const auto item =
        findItem(runScanners(chooseScanners(catalog, options.categories), context, {}),
                 options.operands.front());
    if (!item) {
        err << "tarvik-probe: the scan found no item \"" << options.operands.front() << "\"\n";
        return 2;
    }
    const std::unique_ptr<services::Remover> remover =
        makeRemover(context, options, catalog.dockerScanState());
    const services::RemoverEngine engine(*remover);
    services::Mover::Settings settings;
    settings.compareContents = options.compareContents;
    const services::Mover mover(engine, context.tools, settings);

    // Progress lines and the final line share this lock, so a callback running on whatever thread
    // the Mover uses can't interleave its output with another line.
    std::mutex mutex;
    const auto progress = [&](std::int64_t copied, std::int64_t total) {
        Json json = Json::object();
        json["copied"] = copied;
        json["total"] = total;
        std::lock_guard lock(mutex);
        out << line(json) << '\n' << std::flush;
    };
    std::stop_source stop;
    // Left without a thread when --stop-after is absent; the token is then never stopped.
    std::jthread timer;
    if (options.stopAfter) {
        timer = stopTimer(*options.stopAfter, stop);
    }
    const auto outcome = mover.move(*item, *options.to, progress, stop.get_token());
    // Asks the timer's thread to stop now that the move has returned; on a jthread with no thread
    // this does nothing.
    timer.request_stop();

    Json json = Json::object();
    if (const auto* moved = std::get_if<services::Mover::Moved>(&outcome)) {
        json["outcome"] = "moved";
        json["destination"] = moved->destination;
        json["leftoversFreed"] = moved->leftoversFreed;
        json["leftoversKept"] = moved->leftoversKept;
        // "leftoversLeft" and the work-folder keys appear only when non-empty, matching the
        // optional parts shown in kUsage.
        if (!moved->leftoversLeft.empty()) {
            nlohmann::json left = nlohmann::json::array();
            for (const auto& folder : moved->leftoversLeft) {
                left.push_back({{"path", folder.path}, {"bytes", folder.bytes}});
            }
            json["leftoversLeft"] = std::move(left);
        }
        // This move's work folder, when it couldn't be removed at its end, and its space.
        if (!moved->workLeft.empty()) {
            json["workLeft"] = moved->workLeft;
            json["workLeftBytes"] = moved->workLeftBytes;
        }
    } else {
        json["outcome"] = "failed";
        json["reason"] = std::get<services::Mover::Failed>(outcome).reason;
    }
    // Taken again for the outcome line in case a progress callback is still writing.
    std::lock_guard lock(mutex);
    out << line(json) << '\n';
    return std::holds_alternative<services::Mover::Moved>(outcome) ? 0 : 1;
}

} // namespace tarvik::probe
