#pragma once
// Caches of code editors and IDEs, each row locked while the editor that owns it runs.

#include "model/Scanner.h"
#include "platform/RunningApps.h"

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::scanners {

class EditorsScanner final : public model::Scanner {
public:
    std::vector<model::CategoryID> categories() const override {
        return {model::CategoryID::editors};
    }
    // The editor cache rows, less the Application Support folders of uninstalled agents (the
    // agents scanner offers those whole), each locked while its editor runs.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

    // The name of a running application that owns path (its cache), or nothing. The running
    // applications are listed afresh, and only when path belongs to some editor; null apps
    // means nothing runs.
    static std::optional<std::string> runningOwner(const std::string& path,
                                                   const platform::RunningApps* apps);
};

} // namespace tarvik::scanners
