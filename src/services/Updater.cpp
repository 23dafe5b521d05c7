/*
 * Replaces the running application bundle with a downloaded release after a chain of checks.
 * install tests the image address, the checksum's length, and the running copy's signing team and
 * identifier. It then creates a private work folder, hands over to installChecked and removes the
 * folder whatever the outcome. installChecked downloads the image, compares its SHA-256, attaches
 * it and verifies signature, team, identifier and build, then copies the bundle with cp into a
 * hidden staging folder beside the running copy and checks that copy again. swap renames the
 * running copy aside and the staging copy into its place, then sends the old copy to the Trash;
 * each step returns nothing on success or the message to show.
 */
#include "services/Updater.h"

#include "model/ProcessRunner.h"
#include "model/Text.h"
#include "platform/FileWriting.h"
#include "platform/SystemPaths.h"
#include "services/BundleSignature.h"
#include "services/HttpClient.h"
#include "services/UpdateFiles.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::services {

namespace {

using namespace std::chrono_literals;

// Download cap for the image: 2 * 1024 * 1024 * 1024 = 2 147 483 648 bytes (2 GiB), computed in
// int64 so the product cannot overflow an int.
constexpr std::int64_t kImageLimit = std::int64_t{2} * 1024 * 1024 * 1024;

std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // Example: "/a/B.app" gives "/a", while "/B.app" and "B.app" both give "/".
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The usual wording of an HTTP status, in the lower-case form the platform shows.
std::string statusWording(long status) {
    static const std::array<std::pair<long, model::Text::Key>, 12> kKnown = {{
        {400, model::Text::textKey("bad request", "Wording of an HTTP status")},
        {401, model::Text::textKey("unauthorized", "Wording of an HTTP status")},
        {403, model::Text::textKey("forbidden", "Wording of an HTTP status")},
        {404, model::Text::textKey("not found", "Wording of an HTTP status")},
        {408, model::Text::textKey("request timed out", "Wording of an HTTP status")},
        {410, model::Text::textKey("no longer exists", "Wording of an HTTP status")},
        {429, model::Text::textKey("too many requests", "Wording of an HTTP status")},
        {500, model::Text::textKey("internal server error", "Wording of an HTTP status")},
        {502, model::Text::textKey("bad gateway", "Wording of an HTTP status")},
        {503, model::Text::textKey("service unavailable", "Wording of an HTTP status")},
        {504, model::Text::textKey("gateway timed out", "Wording of an HTTP status")},
        {304, model::Text::textKey("not modified", "Wording of an HTTP status")},
    }};
    // A linear search is enough for twelve entries; unlisted codes fall through to the range
    // wordings below, e.g. 418 becomes "client error" and 302 "redirected".
    for (const auto& [code, wording] : kKnown) {
        if (code == status) {
            return model::Text::localized(wording);
        }
    }
    if (status >= 500) {
        return model::Text::localized("server error", "Wording of an HTTP status");
    }
    if (status >= 400) {
        return model::Text::localized("client error", "Wording of an HTTP status");
    }
    if (status >= 300) {
        return model::Text::localized("redirected", "Wording of an HTTP status");
    }
    // Anything below 300, including 0 or a 1xx code, is worded as success.
    return model::Text::localized("success", "Wording of an HTTP status");
}

// Lowers ASCII letters only, whatever the locale, so a published checksum in upper case still
// matches the lower-case digits sha256 produces.
std::string lowerCased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The bundle whose executable this process runs ("…/X.app/Contents/MacOS/program").
std::optional<std::string> runningBundle() {
    std::array<char, 4096> buffer{};
    // One byte is held back; readlink adds no terminator, so the string is built from the returned
    // length.
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return std::nullopt;
    }
    const std::string executable(buffer.data(), static_cast<std::size_t>(length));
    const std::string macos = parentOf(executable);
    const std::string contents = parentOf(macos);
    // Example: "/opt/X.app/Contents/MacOS/program" gives macos "/opt/X.app/Contents/MacOS" and
    // bundle "/opt/X.app"; any other layout gives nothing.
    const std::string bundle = parentOf(contents);
    if (!macos.ends_with("/Contents/MacOS") || !bundle.ends_with(".app")) {
        return std::nullopt;
    }
    return bundle;
}

} // namespace

Updater::Settings Updater::Settings::standard(const std::string& home) {
    Settings settings;
    settings.site = UpdateChecker::Settings::fromBuild();
    settings.runningCopy = runningBundle();
    const char* temporary = std::getenv("TMPDIR");
    // Only an absolute TMPDIR is taken; an unset, empty or relative value falls back to /tmp.
    settings.temporaryFolder = temporary && temporary[0] == '/' ? temporary : "/tmp";
    // The key is the hex text given at build time; if it fails to decode, publicKey is left empty
    // and every later signature check fails.
    settings.publicKey = BundleSignature::publicKeyFromHex(TARVIK_UPDATE_PUBLIC_KEY).value_or("");
    settings.tools = platform::ToolPaths::standard();
    settings.images = std::make_shared<DiskImages>();
    settings.trash = std::make_shared<platform::Trash>(platform::Trash::standard(
        home, platform::SystemPaths::standard(home).get(platform::SystemPaths::kOtherDiskRoots)));
    return settings;
}

// m_checker is built from m_settings.site after the move, which works only because m_settings is
// declared before m_checker.
Updater::Updater(Settings settings) : m_settings(std::move(settings)), m_checker(m_settings.site) {}

std::string Updater::rejectionText() {
    return model::Text::localized(
        "The downloaded update didn't pass the check. This copy wasn't changed.",
        "An update was refused because it failed a check");
}

std::string Updater::failed(const std::string& message) {
    return model::Text::localized("Couldn't install the update (%@). This copy wasn't changed.",
                                  "An update failed; the argument is the reason", {message});
}

std::optional<Url> Updater::dmgURL(const UpdateChecker::Release& release) const {
    const Url& page = m_checker.pageURL();
    // All conditions must hold: a .dmg path under /downloads/, https, and the same non-empty host
    // and port as the checker's page. Ports are compared as written, so an explicit :443 on one
    // side and none on the other is refused.
    if (!release.dmg || release.dmg->pathExtension() != "dmg" || release.dmg->scheme != "https" ||
        release.dmg->host.empty() || release.dmg->host != page.host ||
        release.dmg->port != page.port || !release.dmg->path.starts_with("/downloads/")) {
        return std::nullopt;
    }
    return release.dmg;
}

std::optional<std::string> Updater::ownTeam() const {
    if (!m_settings.runningCopy) {
        return std::nullopt;
    }
    // The running copy is checked against the same public key as the update, so a copy not signed
    // with that key yields no team and installation is refused.
    const auto contents =
        BundleSignature::signedContents(*m_settings.runningCopy, m_settings.publicKey);
    if (!contents) {
        return std::nullopt;
    }
    return contents->teamIdentifier;
}

bool Updater::canInstallHere() const {
    if (!m_settings.runningCopy) {
        return false;
    }
    const std::string& copy = *m_settings.runningCopy;
    // Paths containing /AppTranslocation/ or starting with /Volumes/ are taken as not replaceable
    // in place; the parent folder must be writable for swap's renames there.
    return copy.find("/AppTranslocation/") == std::string::npos && !copy.starts_with("/Volumes/") &&
           access(parentOf(copy).c_str(), W_OK) == 0 && access(copy.c_str(), W_OK) == 0 &&
           ownTeam().has_value();
}

std::optional<std::string> Updater::install(const UpdateChecker::Release& release) const {
    const std::string rejection = rejectionText();
    const std::optional<Url> image = dmgURL(release);
    if (!image) {
        // Each early check returns the same rejection text, so the message does not say which test
        // failed.
        return rejection;
    }
    // 64 is the length of a SHA-256 written in hex; the digits themselves are compared only after
    // the download.
    if (!release.sha256 || release.sha256->size() != 64) {
        return rejection;
    }
    const std::optional<std::string> team = ownTeam();
    if (!team) {
        return rejection;
    }
    const std::optional<std::string> bundleID =
        UpdateFiles::bundleIdentifier(*m_settings.runningCopy);
    if (!bundleID) {
        return rejection;
    }
    const std::string workFolder =
        m_settings.temporaryFolder + "/Tarvik-update-" + UpdateFiles::uuidText();
    if (mkdir(workFolder.c_str(), 0700) != 0) {
        return failed(std::strerror(errno));
    }
    std::optional<std::string> outcome =
        installChecked(release, *image, *team, *bundleID, workFolder);
    // Removed on success and failure alike; by this point installChecked has detached any image it
    // attached.
    UpdateFiles::removeTree(workFolder);
    return outcome;
}

std::optional<std::string> Updater::installChecked(const UpdateChecker::Release& release,
                                                   const Url& image, const std::string& team,
                                                   const std::string& bundleID,
                                                   const std::string& workFolder) const {
    const std::string imageFile = workFolder + "/update.dmg";
    // Uses the same HTTP settings as the update checker.
    const HttpClient client(m_settings.site.http);
    HttpClient::Limits limits;
    limits.connect = 30s;
    limits.idle = 30s;
    // 900 seconds is the 15-minute bound on the whole download; connecting and idle time are each
    // limited to 30 seconds.
    limits.total = 900s;
    limits.maxBytes = kImageLimit;
    const auto downloaded = client.download(image, imageFile, limits);
    if (const auto* failure = std::get_if<HttpClient::Failure>(&downloaded)) {
        return failed(failure->message);
    }
    // Only an exact 200 continues; any other status, e.g. 304, is reported with its wording ("not
    // modified").
    if (const long status = std::get<long>(downloaded); status != 200) {
        return failed(statusWording(status));
    }
    // The checksum comes first: nothing of an image that isn't the published one is unpacked.
    const std::optional<std::string> checksum = UpdateFiles::sha256(imageFile);
    // A checksum that could not be computed, e.g. for an unopenable file, is rejected like a
    // mismatch; the published digits are lowered so their case does not matter.
    if (!checksum || *checksum != lowerCased(*release.sha256)) {
        return rejectionText();
    }

    const std::string mountPoint = workFolder + "/disk";
    // The mount point lies inside the work folder, so the final removal of that folder also clears
    // it after detach.
    const DiskImages::AttachResult attached =
        m_settings.images->attach(imageFile, mountPoint, 120s);
    if (const auto* failure = std::get_if<model::ProcessRunner::Failure>(&attached)) {
        return failed(failure->description());
    }
    // A non-zero exit or a timeout of the attach tool ends the install before anything exists
    // beside the running copy.
    if (const auto* output = std::get_if<model::ProcessRunner::Output>(&attached);
        output && (output->status != 0 || output->timedOut)) {
        return failed(output->errorMessage());
    }

    const std::string newCopy = mountPoint + "/Tarvik.app";
    // The staging copy sits in the running copy's folder so that swap's renames stay within one
    // file system; the leading dot hides it and eight UUID digits keep names apart.
    const std::string staging = parentOf(*m_settings.runningCopy) + "/.Tarvik-update-" +
                                UpdateFiles::uuidText().substr(0, 8) + ".app";
    std::optional<std::string> failure;
    // Rejected when the attach reported the image unsafe, when signature, team or identifier don't
    // match the running copy's, when the bundle's build differs from the release's, or when the
    // release is not newer than this build.
    if (std::holds_alternative<DiskImages::Unsafe>(attached) ||
        !BundleSignature::isGenuine(newCopy, team, bundleID, m_settings.publicKey) ||
        UpdateFiles::build(newCopy) != release.build ||
        m_settings.site.currentBuild >= release.build) {
        failure = rejectionText();
    } else {
        const auto copier =
            model::ProcessRunner::firstExecutable(m_settings.tools.candidates("cp"));
        const model::ProcessRunner::Result copied =
            copier
                ? model::ProcessRunner::run(*copier,
                                            {"-a", "-T", "--reflink=auto", "--", newCopy, staging},
                                            300s, {}, std::stop_token())
                : model::ProcessRunner::Result(model::ProcessRunner::Failure{"cp"});
        if (std::holds_alternative<model::ProcessRunner::Failure>(copied)) {
            failure = failed("cp");
        } else if (const auto& output = std::get<model::ProcessRunner::Output>(copied);
                   output.status != 0 || output.timedOut) {
            failure = failed(output.errorMessage());
        } else if (!UpdateFiles::addOwnerWriteBit(staging) ||
                   !BundleSignature::isGenuine(staging, team, bundleID, m_settings.publicKey)) {
            // The installed copy must be writable by its owner, or the next update couldn't
            // replace it; write bits are outside what the signature fixes.
            failure = rejectionText();
        }
    }
    // Reached by every path after a successful attach, so the image is detached before staging is
    // removed or swapped in; the detach result is not checked.
    m_settings.images->detach(mountPoint, 60s);
    if (failure) {
        // Also clears whatever a failed or timed-out cp left behind.
        UpdateFiles::removeTree(staging);
        return failure;
    }
    return swap(staging);
}

std::optional<std::string> Updater::swap(const std::string& staging) const {
    const std::string& running = *m_settings.runningCopy;
    const std::string parent = parentOf(running);
    // The staged copy is on disk before it takes the running copy's place: a crash after the
    // swap must not leave a half-written application there.
    if (const int error = platform::syncFileSystem(staging); error != 0) {
        UpdateFiles::removeTree(staging);
        return failed(std::strerror(error));
    }
    // A hidden sibling name for the old copy, so the running copy's path is free for one exclusive
    // rename.
    const std::string setAside =
        parent + "/.Tarvik-previous-" + UpdateFiles::uuidText().substr(0, 8) + ".app";
    // Nothing has moved yet when this fails, so only staging needs removing.
    if (const int error = UpdateFiles::renameExclusively(running, setAside); error != 0) {
        UpdateFiles::removeTree(staging);
        return failed(std::strerror(error));
    }
    if (const int error = UpdateFiles::renameExclusively(staging, running); error != 0) {
        const std::string reason = std::strerror(error);
        // Putting the old copy back exclusively cannot overwrite anything that appeared at the
        // running path in the meantime.
        if (const int back = UpdateFiles::renameExclusively(setAside, running); back != 0) {
            // Neither copy is at the running copy's place: say where both are and keep them.
            return model::Text::localized(
                "Couldn't install the update (%@). This copy is now at %@ and couldn't be put "
                "back; the new copy is at %@.",
                "An update failed halfway; the arguments are the reason and two folder paths",
                {reason, setAside, staging});
        }
        // The old copy is back in place; only the staged copy is discarded.
        UpdateFiles::removeTree(staging);
        return failed(reason);
    }
    // Flushes the folder so both renames are on disk; a failure is not reported because the swap
    // has already happened.
    static_cast<void>(platform::syncFolder(parent));
    // Gives the old copy a visible name carrying the current version before it goes to the Trash;
    // if that name is taken, the hidden set-aside name is kept.
    const std::string trashName = parent + "/Tarvik " + m_settings.site.currentVersion + ".app";
    const std::string& old =
        UpdateFiles::renameExclusively(setAside, trashName) == 0 ? trashName : setAside;
    if (m_settings.trash) {
        // Its result is dropped: the install counts as done even if the old copy stays in the
        // folder.
        static_cast<void>(m_settings.trash->trashItem(old));
    }
    return std::nullopt;
}

} // namespace tarvik::services
