#pragma once
// The uninstaller: every application the user installed, with its data in ~/Library, as one row
// that moves both to the Trash.

#include "model/Scanner.h"
#include "platform/CodeSignatures.h"
#include "platform/FileFacts.h"
#include "scanners/everyday/InstalledApplications.h"

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::scanners {

class AppsScanner final : public model::Scanner {
public:
    using App = InstalledApplications::App;

    // With the platform's code signatures and file facts; this program has no bundle identifier.
    AppsScanner();
    // signatures name each bundle's application groups, facts its last-used date; an offered
    // application with ownIdentifier (this program itself) is left out.
    AppsScanner(std::shared_ptr<const platform::CodeSignatures> signatures,
                std::shared_ptr<const platform::FileFacts> facts, std::string ownIdentifier = {});

    // apps.
    std::vector<model::CategoryID> categories() const override;

    // One row per offered application, largest first, three measured at once. A stop ends the
    // measurements early; the applications whose bundle was not measured whole get no row.
    // Without Full Disk Access, containers are not looked at and a note says so.
    model::ScanResults scan(const model::ScanContext& context, std::stop_token stop) const override;

private:
    std::shared_ptr<const platform::CodeSignatures> m_signatures;
    std::shared_ptr<const platform::FileFacts> m_facts;
    std::string m_ownIdentifier;
};

} // namespace tarvik::scanners
