#include "MoveCommand.h"

#include "ItemJson.h"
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

std::unique_ptr<services::Remover> makeRemover(const model::ScanContext& context,
                                               const ProbeOptions& options) {
    services::Remover::Collaborators with;
    with.home = context.home;
    with.tools = context.tools;
    with.systemPaths = context.systemPaths;
    with.runningApps = context.runningApps;
    with.trash = std::make_shared<const platform::Trash>(platform::Trash::standard(
        context.home, context.systemPaths.get(platform::SystemPaths::kOtherDiskRoots)));
    if (options.now) {
        const std::chrono::system_clock::time_point now{std::chrono::seconds(*options.now)};
        with.clock = [now] { return now; };
    }
    auto remover = std::make_unique<services::Remover>(std::move(with));
    remover->setScanFoldersOnOtherDisks(
        model::AllowedPlaces::foldersOnOtherDisks(context.roots, context.systemPaths));
    return remover;
}

} // namespace

int runMove(const ProbeOptions& options, std::ostream& out, std::ostream& err) {
    const std::string home = platform::validatedHome(*options.home);
    if (home.empty()) {
        err << "tarvik-probe: can't use \"" << *options.home << "\" as the home folder\n";
        return 2;
    }
    const model::ScanContext context = makeContext(options, home);
    const auto item = findItem(runScanners(chooseScanners(options.categories), context, {}),
                               options.operands.front());
    if (!item) {
        err << "tarvik-probe: the scan found no item \"" << options.operands.front() << "\"\n";
        return 2;
    }
    const std::unique_ptr<services::Remover> remover = makeRemover(context, options);
    const services::RemoverEngine engine(*remover);
    services::Mover::Settings settings;
    settings.compareContents = options.compareContents;
    const services::Mover mover(engine, context.tools, settings);

    std::mutex mutex;
    const auto progress = [&](std::int64_t copied, std::int64_t total) {
        Json json = Json::object();
        json["copied"] = copied;
        json["total"] = total;
        std::lock_guard lock(mutex);
        out << line(json) << '\n' << std::flush;
    };
    std::stop_source stop;
    std::jthread timer;
    if (options.stopAfter) {
        timer = stopTimer(*options.stopAfter, stop);
    }
    const auto outcome = mover.move(*item, *options.to, progress, stop.get_token());
    timer.request_stop();

    Json json = Json::object();
    if (const auto* moved = std::get_if<services::Mover::Moved>(&outcome)) {
        json["outcome"] = "moved";
        json["destination"] = moved->destination;
    } else {
        json["outcome"] = "failed";
        json["reason"] = std::get<services::Mover::Failed>(outcome).reason;
    }
    std::lock_guard lock(mutex);
    out << line(json) << '\n';
    return std::holds_alternative<services::Mover::Moved>(outcome) ? 0 : 1;
}

} // namespace tarvik::probe
