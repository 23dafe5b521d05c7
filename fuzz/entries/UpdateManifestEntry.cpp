/*
 * Decodes each input as an update manifest and also passes it to the build-number and URL parsers.
 * For a decoded release, it checks that the download page and disk-image addresses built by the
 * checker and updater stay on the configured https host, with images under /downloads/. It also
 * checks that reparsing each address's text gives back the same host and port.
 */
#include "FuzzTargets.h"

#include "services/UpdateChecker.h"
#include "services/Updater.h"

#include <string>
#include <variant>

namespace tarvik::fuzz {

// The manifest's JSON, and the addresses the checker and updater take from it.
void updateManifest(std::string_view input) {
    using services::UpdateChecker;
    const auto decoded = UpdateChecker::decode(input);
    static_cast<void>(UpdateChecker::parseBuildNumber(input));
    static_cast<void>(services::Url::parse(input));
    const auto* release = std::get_if<UpdateChecker::Release>(&decoded);
    if (release == nullptr) {
        return;
    }
    UpdateChecker::Settings site;
    // A fixed host under the reserved .invalid name, so every address that is built must name
    // exactly this host.
    site.host = "updates.tarvik.invalid";
    site.currentBuild = 1;
    site.currentVersion = "1.0";
    const UpdateChecker checker(site);
    const services::Url page = checker.downloadURL(*release);
    expect(page.scheme == "https" && page.host == "updates.tarvik.invalid",
           "the download page is on the maker's site over https");
    // Reparsing the printed text catches an address whose fields and text disagree about host or
    // port.
    const auto reread = services::Url::parse(page.text);
    expect(reread && reread->host == page.host && reread->port == page.port,
           "the address fetched names the host that was checked");
    services::Updater::Settings settings;
    settings.site = site;
    const services::Updater updater(settings);
    if (const auto image = updater.dmgURL(*release)) {
        expect(image->scheme == "https" && image->host == "updates.tarvik.invalid" &&
                   image->path.starts_with("/downloads/"),
               "the image comes from the maker's downloads");
        const auto again = services::Url::parse(image->text);
        expect(again && again->host == image->host && again->port == image->port,
               "the address fetched names the host that was checked");
    }
}

} // namespace tarvik::fuzz
