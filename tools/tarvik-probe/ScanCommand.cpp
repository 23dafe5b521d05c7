#include "ScanCommand.h"

#include "ItemJson.h"

#include "model/RunningApplications.h"
#include "model/ScanContext.h"
#include "model/SystemAccess.h"
#include "platform/Home.h"
#include "scanners/ScannerCatalog.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

namespace tarvik::probe {

namespace {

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

// Requests stop after seconds, unless the timer itself is stopped first.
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

} // namespace

int runScan(const ProbeOptions& options, std::ostream& out, std::ostream& err) {
    const std::string home = platform::validatedHome(*options.home);
    if (home.empty()) {
        err << "tarvik-probe: can't use \"" << *options.home << "\" as the home folder\n";
        return 2;
    }
    const model::ScanContext context = makeContext(options, home);
    // One run of the probe is the catalog's whole life: its Docker record is read by no one.
    const scanners::ScannerCatalog catalog(nullptr);
    const std::vector<const model::Scanner*> scanners = chooseScanners(catalog, options.categories);
    std::vector<model::ScanResults> results(scanners.size());
    std::stop_source stop;
    {
        std::jthread timer;
        if (options.stopAfter) {
            timer = stopTimer(*options.stopAfter, stop);
        }
        {
            std::vector<std::jthread> workers;
            workers.reserve(scanners.size());
            for (std::size_t index = 0; index < scanners.size(); ++index) {
                // Each scanner gets its own copy of the context; all share the one progress.
                workers.emplace_back([&, index, own = context] {
                    results[index] = scanners[index]->scan(own, stop.get_token());
                });
            }
        }
        // Every scanner has returned: a timer still waiting has nothing left to stop.
        timer.request_stop();
    }
    for (const model::CategoryID category : model::allCategories()) {
        for (const model::ScanResults& result : results) {
            if (const auto found = result.find(category); found != result.end()) {
                out << line(categoryJson(category, found->second, context.home)) << '\n';
            }
        }
    }
    if (options.stopAfter) {
        out << line(stopReport(stop.stop_requested(), scanners, results)) << '\n';
    }
    return 0;
}

} // namespace tarvik::probe
