#include "ScanCommand.h"

#include "ItemJson.h"

#include "model/RunningApplications.h"
#include "model/ScanContext.h"
#include "platform/Home.h"
#include "scanners/ScannerCatalog.h"

#include <algorithm>
#include <chrono>
#include <memory>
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
    // No such permission exists here; the scanners read the flag as the macOS probe left it.
    context.fullDiskAccess = options.fullDiskAccess.value_or(true);
    context.tools = platform::ToolPaths::standard();
    context.systemPaths = platform::SystemPaths::standard(home);
    applyOverrides(options, context.tools, context.systemPaths);
    context.runningApps = model::systemRunningApps();
    return context;
}

// The catalog's scanners in catalog order, or those that fill one of wanted.
std::vector<const model::Scanner*> chooseScanners(const std::vector<model::CategoryID>& wanted) {
    std::vector<const model::Scanner*> chosen;
    for (const auto& scanner : scanners::ScannerCatalog::all()) {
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

} // namespace

int runScan(const ProbeOptions& options, std::ostream& out, std::ostream& err) {
    const std::string home = platform::validatedHome(*options.home);
    if (home.empty()) {
        err << "tarvik-probe: can't use \"" << *options.home << "\" as the home folder\n";
        return 2;
    }
    const model::ScanContext context = makeContext(options, home);
    const std::vector<const model::Scanner*> scanners = chooseScanners(options.categories);
    std::vector<model::ScanResults> results(scanners.size());
    std::stop_source stop;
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
    for (const model::CategoryID category : model::allCategories()) {
        for (const model::ScanResults& result : results) {
            if (const auto found = result.find(category); found != result.end()) {
                out << line(categoryJson(category, found->second, context.home)) << '\n';
            }
        }
    }
    return 0;
}

} // namespace tarvik::probe
