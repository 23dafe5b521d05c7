/*
 * Runs the probe's remove and check commands and builds the Remover that move also uses. remove
 * scans as scan does, lets cleanupOf decide which requested items a cleanup would take and which
 * it refuses, then removes the rest in the order asked, printing one JSON line per operand. check
 * skips scanning: it records one path as a FileTarget, builds a Remover from the standard tool and
 * system paths with the command-line overrides, and times a single problem() call. makeRemover
 * must receive the Docker state of the scan whose items it removes.
 */
#include "RemoveCommand.h"

#include "ItemJson.h"
#include "ScanCommand.h"

#include "model/AllowedPlaces.h"
#include "model/FileTarget.h"
#include "model/RunningApplications.h"
#include "platform/Home.h"
#include "scanners/ScannerCatalog.h"
#include "services/LastCopy.h"
#include "services/Remover.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace tarvik::probe {

std::unique_ptr<services::Remover>
makeRemover(const model::ScanContext& context, const ProbeOptions& options,
            std::shared_ptr<const scanners::DockerScanState> dockerScanState) {
    services::Remover::Collaborators with;
    with.home = context.home;
    with.tools = context.tools;
    with.systemPaths = context.systemPaths;
    with.runningApps = context.runningApps;
    // The Docker scan of this run recorded its host and time here.
    with.dockerScanState = std::move(dockerScanState);
    // --now pins the remover's clock: --now 0 makes every reading the epoch. Without it the
    // Collaborators' own clock is left in place.
    if (options.now) {
        const std::chrono::system_clock::time_point now{std::chrono::seconds(*options.now)};
        with.clock = [now] { return now; };
    }
    auto remover = std::make_unique<services::Remover>(std::move(with));
    // Folders on other disks are worked out from the scan roots and system paths of this run's
    // context.
    remover->setScanFoldersOnOtherDisks(
        model::AllowedPlaces::foldersOnOtherDisks(context.roots, context.systemPaths));
    return remover;
}

namespace {

// Starts from a failed outcome with null text and overwrites it; text is set only for Failed, so a
// success keeps "text":null.
Json outcomeJson(const std::string& id, const services::Remover::Outcome& outcome) {
    Json json = Json::object();
    json["id"] = id;
    json["outcome"] = "failed";
    json["text"] = nullptr;
    if (std::holds_alternative<services::Remover::MovedToTrash>(outcome)) {
        json["outcome"] = "movedToTrash";
    } else if (std::holds_alternative<services::Remover::RemovedByTool>(outcome)) {
        json["outcome"] = "removedByTool";
    } else {
        json["text"] = std::get<services::Remover::Failed>(outcome).reason;
    }
    return json;
}

// What a cleanup of the items with the ids asked for removes, in that order, and why it leaves
// out the rest: the application lists no such item, never lets a locked item be ticked, nor the
// last copy of a duplicate group.
struct Cleanup {
    // The requested items a cleanup would remove, in the order returned by leaveOneOfEveryGroup.
    std::vector<model::CleanupItem> going;
    // Refusals keyed by id; try_emplace keeps the first reason when an id is refused twice.
    std::map<std::string, services::Remover::Outcome> refused;
    // Every item of the duplicates category across all result sets.
    std::vector<model::CleanupItem> duplicates;
};

Cleanup cleanupOf(const std::vector<std::string>& ids,
                  const std::vector<model::ScanResults>& results) {
    // The first item of each id, in category order, as the application would list it.
    std::map<std::string, model::CleanupItem> items;
    for (const model::CategoryID category : model::allCategories()) {
        for (const model::ScanResults& result : results) {
            if (const auto found = result.find(category); found != result.end()) {
                for (const model::CleanupItem& item : found->second.items) {
                    // try_emplace keeps the first item seen, and categories form the outer loop,
                    // so an id in two categories resolves to the earlier category.
                    items.try_emplace(item.id, item);
                }
            }
        }
    }
    Cleanup cleanup;
    for (const model::ScanResults& result : results) {
        if (const auto found = result.find(model::CategoryID::duplicates); found != result.end()) {
            cleanup.duplicates.insert(cleanup.duplicates.end(), found->second.items.begin(),
                                      found->second.items.end());
        }
    }
    std::vector<model::CleanupItem> asked;
    // Each refused id gets one entry; each accepted id is added to asked once, however often it is
    // requested.
    for (const std::string& id : ids) {
        const auto found = items.find(id);
        if (found == items.end()) {
            cleanup.refused.try_emplace(
                id, services::Remover::Failed{"The scan found no item with this id."});
        } else if (found->second.lockedReason) {
            cleanup.refused.try_emplace(id, services::Remover::Failed{*found->second.lockedReason});
        } else if (std::none_of(asked.begin(), asked.end(),
                                [&](const model::CleanupItem& item) { return item.id == id; })) {
            asked.push_back(found->second);
        }
    }
    // Whatever asked item leaveOneOfEveryGroup leaves out of going is refused below with the text
    // of oneCopyStays.
    cleanup.going = services::LastCopy::leaveOneOfEveryGroup(asked, cleanup.duplicates);
    for (const model::CleanupItem& item : asked) {
        if (std::none_of(cleanup.going.begin(), cleanup.going.end(),
                         [&](const model::CleanupItem& kept) { return kept.id == item.id; })) {
            cleanup.refused.try_emplace(
                item.id, services::Remover::Failed{services::LastCopy::oneCopyStays()});
        }
    }
    return cleanup;
}

} // namespace

// Exit status 0 even when removals fail; failures are reported on their own lines.
int runRemove(const ProbeOptions& options, std::ostream& out, std::ostream& err) {
    const std::string home = platform::validatedHome(*options.home);
    if (home.empty()) {
        err << "tarvik-probe: can't use \"" << *options.home << "\" as the home folder\n";
        return 2;
    }
    const model::ScanContext context = makeContext(options, home);
    const scanners::ScannerCatalog catalog(std::make_shared<scanners::DockerScanState>());
    const auto results = runScanners(chooseScanners(catalog, options.categories), context, {});
    const Cleanup cleanup = cleanupOf(options.operands, results);
    const std::unique_ptr<services::Remover> remover =
        makeRemover(context, options, catalog.dockerScanState());
    // One line per id as each removal ends, in the order asked, the removals in the same order.
    // An id asked again after its item went is removed again, so that its answer is the engine's
    // own ("It no longer exists."), never the first one's success repeated; a refusal stays one.
    std::map<std::string, std::pair<const model::CleanupItem*, services::Remover::Outcome>> removed;
    // Index into cleanup.going, advanced once for each first-seen id that is not refused.
    std::size_t next = 0;
    for (const std::string& id : options.operands) {
        // Each branch below replaces this default.
        services::Remover::Outcome outcome = services::Remover::Failed{};
        if (const auto found = cleanup.refused.find(id); found != cleanup.refused.end()) {
            outcome = found->second;
        } else if (const auto again = removed.find(id); again != removed.end()) {
            // A repeated id repeats its first failure, but after a success its item is removed
            // again so the answer comes from the remover.
            const auto& [item, first] = again->second;
            outcome = std::holds_alternative<services::Remover::Failed>(first)
                          ? first
                          : remover->remove(*item);
        } else {
            const model::CleanupItem& item = cleanup.going[next];
            // Duplicates still waiting in going, from this item onward, count as leaving too; if
            // copies are reported and none is unchanged, the item is refused rather than removed.
            const auto survivors = services::LastCopy::survivingCopies(
                item, cleanup.duplicates,
                std::span<const model::CleanupItem>(cleanup.going).subspan(next));
            ++next;
            if (survivors && !remover->anyUnchanged(*survivors)) {
                outcome = services::Remover::Failed{services::LastCopy::noCopyLeft()};
            } else {
                outcome = remover->remove(item);
            }
            // The pointer targets cleanup.going, which is const and never resized, so it stays
            // valid for later repeats of this id.
            removed.try_emplace(id, &item, outcome);
        }
        // Flushed so each line appears as its removal ends.
        out << line(outcomeJson(id, outcome)) << '\n' << std::flush;
    }
    return 0;
}

int runCheck(const ProbeOptions& options, std::ostream& out, std::ostream& err) {
    // Without --home the process's own home folder is used; the error below then names it "$HOME".
    const std::string home =
        options.home ? platform::validatedHome(*options.home) : platform::homeDirectory();
    if (home.empty()) {
        err << "tarvik-probe: can't use \"" << options.home.value_or("$HOME")
            << "\" as the home folder\n";
        return 2;
    }
    const std::string& path = options.operands.front();
    const auto target = model::FileTarget::watching(path);
    if (!target) {
        err << "tarvik-probe: can't record \"" << path << "\" as a scan would\n";
        // Exit 1 here, unlike 2 for an unusable home folder.
        return 1;
    }
    services::Remover::Collaborators with;
    with.home = home;
    with.tools = platform::ToolPaths::standard();
    with.systemPaths = platform::SystemPaths::standard(home);
    applyOverrides(options, with.tools, with.systemPaths);
    with.runningApps = model::systemRunningApps();
    const services::Remover remover(std::move(with));

    // Only the problem() call is timed; building the Remover is left out of checkSeconds.
    const auto start = std::chrono::steady_clock::now();
    const auto problem = remover.problem(*target);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    Json json = Json::object();
    json["problem"] = nullptr;
    if (problem) {
        json["problem"] = *problem;
    }
    json["checkSeconds"] = seconds.count();
    out << line(json) << '\n';
    return 0;
}

} // namespace tarvik::probe
