#pragma once
// Installs a release the update checker found in place of the running copy: download, checksum,
// unpack read-only, check the signature, team, identifier and build, copy beside the running
// copy, check again, swap by renaming and move the old copy to the Trash.

#include "platform/ToolPaths.h"
#include "platform/Trash.h"
#include "services/DiskImages.h"
#include "services/UpdateChecker.h"

#include <memory>
#include <optional>
#include <string>

namespace tarvik::services {

class Updater {
public:
    struct Settings {
        UpdateChecker::Settings site;
        // The running application bundle ("…/Tarvik.app"); nothing when this copy does not run
        // from a bundle.
        std::optional<std::string> runningCopy;
        std::string temporaryFolder;
        // The 32 raw bytes of the Ed25519 key releases are signed with; empty: none verifies.
        std::string publicKey;
        platform::ToolPaths tools;
        std::shared_ptr<const DiskImages> images;
        std::shared_ptr<const platform::Trash> trash;

        // This process's: the bundle it runs from, the key it was built with, the user's
        // temporary folder and Trash.
        static Settings standard(const std::string& home);
    };

    explicit Updater(Settings settings);

    // Nothing when the new copy has replaced the running copy, else the message to show.
    // Blocks for the download (up to 15 minutes): call it off the interface thread, one at a
    // time.
    [[nodiscard]] std::optional<std::string> install(const UpdateChecker::Release& release) const;

    // The release's image address when it is an https ".dmg" under "/downloads/" on the
    // maker's site.
    std::optional<Url> dmgURL(const UpdateChecker::Release& release) const;

    // The running copy can be replaced where it lies: not translocated, not on a mounted
    // image, its folder and itself writable, and signed.
    bool canInstallHere() const;

    // The team of the running copy's signature; nothing when it is not a signed bundle.
    std::optional<std::string> ownTeam() const;

    static std::string rejectionText();
    static std::string failed(const std::string& message);

private:
    std::optional<std::string> installChecked(const UpdateChecker::Release& release,
                                              const Url& image, const std::string& team,
                                              const std::string& bundleID,
                                              const std::string& workFolder) const;
    std::optional<std::string> swap(const std::string& staging) const;

    Settings m_settings;
    UpdateChecker m_checker;
};

} // namespace tarvik::services
