#include "ScanCommand.h"

#include "ItemJson.h"

#include "model/AppLanguage.h"
#include "model/NotScanned.h"
#include "model/RunningApplications.h"
#include "model/ScanContext.h"
#include "model/SystemAccess.h"
#include "model/Translations.h"
#include "platform/Home.h"
#include "platform/SystemInfo.h"
#include "platform/ThreadBudget.h"
#include "platform/UserDirectories.h"
#include "scanners/ScannerCatalog.h"
#include "services/AIPrompt.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

namespace tarvik::probe {

model::ScanContext makeContext(const ProbeOptions& options, const std::string& home) {
    model::ScanContext context;
    context.home = home;
    context.roots = options.roots.empty() ? std::vector<std::string>{home} : options.roots;
    context.progress = std::make_shared<model::ScanProgress>();
    context.now = options.now
                      ? std::chrono::system_clock::time_point(std::chrono::seconds(*options.now))
                      : std::chrono::system_clock::now();
    // Without the flag, the same file test the application makes, so a fixture home can switch
    // it (every Linux home without the privacy database counts as granted).
    context.fullDiskAccess = options.fullDiskAccess ? *options.fullDiskAccess
                                                    : model::SystemAccess::hasFullDiskAccess(home);
    context.tools = platform::ToolPaths::standard();
    context.systemPaths = platform::SystemPaths::standard(home);
    // As the application reads them, with the given home folder in place of $HOME: a fixture
    // home's own .config/user-dirs.dirs counts unless XDG_CONFIG_HOME names another folder.
    platform::UserDirectories::apply(context.systemPaths, home);
    applyOverrides(options, context.tools, context.systemPaths);
    context.runningApps = model::systemRunningApps();
    return context;
}

// The catalog's scanners in catalog order, or those that fill one of wanted.
std::vector<const model::Scanner*> chooseScanners(const scanners::ScannerCatalog& catalog,
                                                  const std::vector<model::CategoryID>& wanted) {
    std::vector<const model::Scanner*> chosen;
    for (const auto& scanner : catalog.all()) {
        const auto filled = scanner->categories();
        const bool matches =
            wanted.empty() || std::any_of(filled.begin(), filled.end(), [&](auto category) {
                return std::find(wanted.begin(), wanted.end(), category) != wanted.end();
            });
        if (matches) {
            chosen.push_back(scanner.get());
        }
    }
    return chosen;
}

std::vector<model::ScanResults> runScanners(const std::vector<const model::Scanner*>& scanners,
                                            const model::ScanContext& context,
                                            std::stop_token stop) {
    std::vector<model::ScanResults> results(scanners.size());
    std::vector<std::jthread> workers;
    workers.reserve(scanners.size());
    for (std::size_t index = 0; index < scanners.size(); ++index) {
        // Each scanner gets its own copy of the context; all share the one progress.
        std::jthread worker;
        if (tarvik::platform::ThreadBudget::tryStart(worker, [&, index, own = context] {
                results[index] = scanners[index]->scan(own, stop);
            })) {
            workers.push_back(std::move(worker));
        } else {
            results[index] = tarvik::model::notScannedResults(scanners[index]->categories());
        }
    }
    workers.clear();
    return results;
}

std::jthread stopTimer(double seconds, std::stop_source stop) {
    return std::jthread([seconds, stop](std::stop_token cancelled) mutable {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(seconds));
        wake.wait_for(lock, cancelled, wait, [] { return false; });
        if (!cancelled.stop_requested()) {
            stop.request_stop();
        }
    });
}

namespace {

// {"stopped":BOOL,"returned":[...],"missing":[...]} over the categories the scanners fill.
Json stopReport(bool stopped, const std::vector<const model::Scanner*>& scanners,
                const std::vector<model::ScanResults>& results) {
    std::set<model::CategoryID> expected;
    for (const model::Scanner* scanner : scanners) {
        const auto filled = scanner->categories();
        expected.insert(filled.begin(), filled.end());
    }
    Json returned = Json::array();
    Json missing = Json::array();
    for (const model::CategoryID category : model::allCategories()) {
        if (!expected.contains(category)) {
            continue;
        }
        const bool found = std::any_of(results.begin(), results.end(), [&](const auto& result) {
            return result.contains(category);
        });
        (found ? returned : missing).push_back(std::string(model::rawValue(category)));
    }
    Json report = Json::object();
    report["stopped"] = stopped;
    report["returned"] = std::move(returned);
    report["missing"] = std::move(missing);
    return report;
}

struct ScanRun {
    std::unique_ptr<scanners::ScannerCatalog> catalog;
    model::ScanContext context;
    std::vector<const model::Scanner*> scanners;
    std::vector<model::ScanResults> results;
    bool stopped = false;
};

// Every chosen scanner on a thread of its own, all sharing one stop; nothing when the home
// folder can't be used.
std::optional<ScanRun> scan(const ProbeOptions& options, std::ostream& err) {
    const std::string home = platform::validatedHome(*options.home);
    if (home.empty()) {
        err << "tarvik-probe: can't use \"" << *options.home << "\" as the home folder\n";
        return std::nullopt;
    }
    ScanRun run{std::make_unique<scanners::ScannerCatalog>(nullptr),
                makeContext(options, home),
                {},
                {},
                false};
    // One run of the probe is the catalog's whole life: its Docker record is read by no one.
    run.scanners = chooseScanners(*run.catalog, options.categories);
    run.results.resize(run.scanners.size());
    std::stop_source stop;
    {
        std::jthread timer;
        if (options.stopAfter) {
            timer = stopTimer(*options.stopAfter, stop);
        }
        run.results = runScanners(run.scanners, run.context, stop.get_token());
        // Every scanner has returned: a timer still waiting has nothing left to stop.
        timer.request_stop();
    }
    run.stopped = stop.stop_requested();
    return run;
}

} // namespace

int runScan(const ProbeOptions& options, std::ostream& out, std::ostream& err) {
    const auto run = scan(options, err);
    if (!run) {
        return 2;
    }
    for (const model::CategoryID category : model::allCategories()) {
        for (const model::ScanResults& result : run->results) {
            if (const auto found = result.find(category); found != result.end()) {
                out << line(categoryJson(category, found->second, run->context.home)) << '\n';
            }
        }
    }
    if (options.stopAfter) {
        out << line(stopReport(run->stopped, run->scanners, run->results)) << '\n';
    }
    return 0;
}

int runAsk(const ProbeOptions& options, std::ostream& out, std::ostream& err) {
    // The question as the application would write it for this user: in the interface language
    // its stored choice and the locale give, items included (the rest of the probe stays English
    // for machines).
    const auto launchChoice = model::AppLanguage::standardChoice();
    model::Translations::install(model::AppLanguage::interfaceLanguage(
        launchChoice, platform::SystemInfo::preferredLanguages()));
    const auto run = scan(options, err);
    if (!run) {
        return 2;
    }
    const std::string& wanted = options.operands.front();
    for (const model::CategoryID category : model::allCategories()) {
        for (const model::ScanResults& result : run->results) {
            const auto found = result.find(category);
            if (found == result.end()) {
                continue;
            }
            for (const model::CleanupItem& item : found->second.items) {
                if (item.id != wanted) {
                    continue;
                }
                const auto environment = services::AIPrompt::currentEnvironment(launchChoice);
                Json json = Json::object();
                json["id"] = item.id;
                json["category"] = std::string(model::rawValue(category));
                json["question"] = services::AIPrompt::make(item, environment);
                out << line(json) << '\n';
                return 0;
            }
        }
    }
    err << "tarvik-probe: no item \"" << wanted << "\" was found\n";
    return 1;
}

} // namespace tarvik::probe
