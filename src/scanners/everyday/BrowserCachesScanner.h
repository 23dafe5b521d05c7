#pragma once
// Web browsers' cache folders in the user's Library, each locked while its browser runs.

#include "model/Scanner.h"
#include "platform/RunningApps.h"

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::scanners {

class BrowserCachesScanner final : public model::Scanner {
public:
    std::vector<model::CategoryID> categories() const override {
        return {model::CategoryID::browserCaches};
    }
    // One output, under browserCaches: the browser-table rows of 1,000,000 bytes or more,
    // largest first, each locked while its browser runs.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

    // Browser name (the title of its rows) to the bundle identifier it runs under.
    static const std::map<std::string, std::string>& bundleIDs();

    // The name of the running browser whose cache folder in home is path or holds it; nothing
    // otherwise. Exact comparisons: no link resolving, no tidying of the path. The running
    // applications are listed afresh on every call; null apps means nothing runs.
    static std::optional<std::string> runningOwner(const std::string& path, const std::string& home,
                                                   const platform::RunningApps* apps);
    // The same for the user's own home folder.
    static std::optional<std::string> runningOwner(const std::string& path,
                                                   const platform::RunningApps* apps);
};

} // namespace tarvik::scanners
