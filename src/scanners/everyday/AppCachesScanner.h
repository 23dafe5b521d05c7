#pragma once
// Application caches in the user's Library that no other table covers: the folders of
// "Library/Caches", caches in sandbox and group containers, Mail's copies of opened attachments
// and the web caches applications keep inside their own data folder.

#include "model/CleanupItem.h"
#include "model/Scanner.h"
#include "scanners/developer/LocationScanner.h"

#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::scanners {

class InstalledApps;

class AppCachesScanner final : public model::Scanner {
public:
    std::vector<model::CategoryID> categories() const override {
        return {model::CategoryID::appCaches};
    }
    // One output, under appCaches: the rows largest first (equal sizes: Library/Caches, Mail,
    // containers, group containers, web caches), no notes, no summary. Container caches are
    // looked at only with Full Disk Access. Only web-cache rows are ever locked (while their
    // application runs).
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

    // The sub-folders of an application's data folder that hold web caches, in order.
    static const std::vector<std::string>& webCacheFolders();

    // The caches of sandbox containers and group containers, titled by their application;
    // links are never followed.
    static std::vector<LocationScanner::Candidate>
    containerCaches(const model::ScanContext& context, const InstalledApps& apps);

    // One row per folder of "Library/Application Support" holding web caches of at least
    // 1,000,000 bytes, locked while an application of that name runs. The targets name the
    // application (lower-cased title and folder name) for the checks before removal.
    static std::vector<model::CleanupItem> webCachesInsideAppData(const model::ScanContext& context,
                                                                  const InstalledApps& apps,
                                                                  std::stop_token stop);
};

} // namespace tarvik::scanners
