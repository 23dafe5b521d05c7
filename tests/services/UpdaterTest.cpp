/*
 * Tests Updater::install end to end. Each test writes and signs a running copy in a fixture tree,
 * publishes a newer signed release as an image served by the shared HTTPS server, and checks both
 * what install returns and what is left on disk. Success is a nullopt result, with the new copy in
 * place and the old copy in the trash. Each refusal must return its user text and leave the
 * temporary folder, the application folder, the trash and the running copy as they were.
 * ScriptedImages lets tests dictate the unpacker's answer or act just before the image is
 * detached.
 */
#include "services/Updater.h"

#include "services/BundleSignature.h"
#include "services/SignedBundles.h"
#include "services/UpdateFiles.h"
#include "services/UpdateServer.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::services {
namespace {

using testing::BundleSpec;
using testing::FixtureTree;
using testing::sharedUpdateServer;

const std::string kRejected =
    "The downloaded update didn't pass the check. This copy wasn't changed.";

// A folder that is missing or can't be read gives an empty list through error instead of an
// exception.
std::vector<std::string> namesIn(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) {
            names.push_back(name);
        }
    }
    return names;
}

// This is the trash's files folder under XDG_DATA_HOME, which the tests list before and after each
// install.
std::string trashFiles() {
    return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files";
}

class UpdaterTest : public ::testing::Test {
protected:
    // The trash listing taken here is the baseline that expectNothingLeftAndRunningCopyUnchanged
    // compares against.
    void SetUp() override {
        ASSERT_TRUE(sharedUpdateServer().isListening());
        testing::writeBundle(m_runningCopy, m_running);
        testing::signBundle(m_runningCopy, m_running, m_key);
        m_tree.folder("tmp");
        m_trashBefore = namesIn(trashFiles(), "");
    }

    Updater::Settings settings() const {
        Updater::Settings settings;
        settings.site.host = sharedUpdateServer().host();
        settings.site.http = sharedUpdateServer().clientOptions();
        settings.site.currentBuild = m_running.build;
        settings.site.currentVersion = m_running.version;
        settings.runningCopy = m_runningCopy;
        settings.temporaryFolder = m_tree.path("tmp");
        settings.publicKey = m_key.publicKey();
        settings.tools = platform::ToolPaths::standard();
        // Real unpacking is the default. Tests replace it with ScriptedImages through this shared
        // pointer.
        settings.images = std::make_shared<DiskImages>();
        settings.trash =
            std::make_shared<platform::Trash>(platform::Trash::standard(std::getenv("HOME"), {}));
        return settings;
    }

    // Builds, signs and packs a release, serves it, and answers the manifest's release.
    UpdateChecker::Release
    publish(const BundleSpec& spec,
            const std::function<void(const std::string&)>& beforeSigning = {},
            const std::function<void(const std::string&)>& afterSigning = {}) {
        // Each release gets its own folder, numbered by m_releases.
        const std::string folder = m_tree.folder("release-" + std::to_string(++m_releases));
        const std::string bundle = folder + "/Tarvik.app";
        testing::writeBundle(bundle, spec);
        if (beforeSigning) {
            beforeSigning(bundle);
        }
        testing::signBundle(bundle, spec, m_key);
        if (afterSigning) {
            afterSigning(bundle);
        }
        // The process id and the count keep image names apart when several test processes share
        // the server's folder under TMPDIR.
        const std::string name =
            "image-" + std::to_string(getpid()) + "-" + std::to_string(m_releases) + ".dmg";
        const std::string image = sharedUpdateServer().root() + "/" + name;
        EXPECT_TRUE(testing::packImage(folder, image));
        // This replaces all routes, so only the latest published image is served.
        sharedUpdateServer().setRoutes(R"({"/downloads/Tarvik.dmg": {"file": ")" + name + R"("}})");
        UpdateChecker::Release release;
        release.version = spec.version;
        release.build = spec.build;
        release.dmg =
            Url::parse("https://" + sharedUpdateServer().host() + "/downloads/Tarvik.dmg");
        // The checksum is taken over the exact image file that is served.
        release.sha256 = UpdateFiles::sha256(image);
        return release;
    }

    // Checks the state that every failed install must leave: no temporary or hidden staging
    // folders, no new trash entries, and the running copy's build and signature unchanged.
    void expectNothingLeftAndRunningCopyUnchanged() const {
        EXPECT_EQ(namesIn(m_tree.path("tmp"), "Tarvik-update-"), std::vector<std::string>{});
        EXPECT_EQ(namesIn(m_tree.path("Applications"), ".Tarvik-"), std::vector<std::string>{});
        EXPECT_EQ(namesIn(trashFiles(), ""), m_trashBefore);
        EXPECT_EQ(UpdateFiles::build(m_runningCopy), m_running.build);
        EXPECT_TRUE(BundleSignature::isGenuine(m_runningCopy, m_running.team,
                                               m_running.bundleIdentifier, m_key.publicKey()));
    }

    FixtureTree m_tree;
    testing::SigningKey m_key;
    BundleSpec m_running;
    // This member is declared after m_tree because members are initialized in declaration order,
    // and m_tree must exist before its path is used here.
    std::string m_runningCopy = m_tree.path("Applications/Tarvik.app");
    int m_releases = 0;
    std::vector<std::string> m_trashBefore;
};

// Build 6 is one above the running copy's build, which is 5, as the check of the trashed copy
// shows.
BundleSpec newer() {
    BundleSpec spec;
    spec.build = 6;
    spec.version = "1.1";
    return spec;
}

TEST_F(UpdaterTest, AGoodReleaseReplacesTheRunningCopyAndTrashesTheOldOne) {
    const Updater updater(settings());
    EXPECT_TRUE(updater.canInstallHere());
    const auto release = publish(newer());

    // nullopt means success. A failure returns the message shown to the user.
    EXPECT_EQ(updater.install(release), std::nullopt);

    EXPECT_EQ(UpdateFiles::build(m_runningCopy), 6);
    EXPECT_TRUE(BundleSignature::isGenuine(m_runningCopy, m_running.team,
                                           m_running.bundleIdentifier, m_key.publicKey()));
    // canInstallHere is checked again at the end of the test, and it needs the new copy to stay
    // writable.
    EXPECT_EQ(access(m_runningCopy.c_str(), W_OK), 0) << "the next update must replace it";
    // The old copy goes to the trash under a name made from its version, 1.0, and keeps build 5.
    EXPECT_EQ(UpdateFiles::build(trashFiles() + "/Tarvik 1.0.app"), 5);
    EXPECT_EQ(namesIn(m_tree.path("tmp"), "Tarvik-update-"), std::vector<std::string>{});
    EXPECT_EQ(namesIn(m_tree.path("Applications"), ""), std::vector<std::string>{"Tarvik.app"});
    EXPECT_TRUE(Updater(settings()).canInstallHere());
}

TEST_F(UpdaterTest, AnUpperCaseChecksumIsAccepted) {
    auto release = publish(newer());
    // The hex digest is upper-cased, and install must still accept it.
    for (char& c : *release.sha256) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(Updater(settings()).install(release), std::nullopt);
    EXPECT_EQ(UpdateFiles::build(m_runningCopy), 6);
}

TEST_F(UpdaterTest, WhenTheTrashNameIsTakenTheOldCopyGoesUnderItsHiddenName) {
    // A file already holds the name the old copy would get beside the running copy. That file must
    // survive untouched, and the old copy reaches the trash under a hidden .Tarvik-previous- name
    // instead.
    const std::string taken = m_tree.fileWithContent("Applications/Tarvik 1.0.app", "mine");
    EXPECT_EQ(Updater(settings()).install(publish(newer())), std::nullopt);
    EXPECT_EQ(testing::contentOf(taken), "mine");
    const auto trashed = namesIn(trashFiles(), ".Tarvik-previous-");
    ASSERT_EQ(trashed.size(), 1U);
    EXPECT_EQ(UpdateFiles::build(trashFiles() + "/" + trashed.front()), 5);
}

// One refusal case: release builds the bad release through the fixture, and expected is the exact
// text install must return.
struct Refusal {
    std::string name;
    std::function<UpdateChecker::Release(UpdaterTest&)> release;
    std::string expected;
};

// Makes the protected publish public, so the case lambdas, which are not members, can call it
// after casting the fixture they are given.
class UpdaterRefusals : public UpdaterTest {
public:
    using UpdaterTest::publish;
};

TEST_F(UpdaterRefusals, EachBadReleaseIsRefusedWithItsTextAndLeavesNothing) {
    // HOST becomes host:port and PORT becomes the port alone, each at its first occurrence only.
    // localhost reaches the same server under a host name that differs from 127.0.0.1.
    const auto withDmg = [](std::string address) {
        return [address](UpdaterTest& test) {
            auto release = static_cast<UpdaterRefusals&>(test).publish(newer());
            const std::string host = sharedUpdateServer().host();
            std::string text = address;
            if (const auto at = text.find("HOST"); at != std::string::npos) {
                text.replace(at, 4, host);
            }
            if (const auto at = text.find("PORT"); at != std::string::npos) {
                text.replace(at, 4, host.substr(host.find(':') + 1));
            }
            release.dmg = Url::parse(text);
            return release;
        };
    };
    const std::vector<Refusal> refusals = {
        {"foreign host", withDmg("https://localhost:PORT/downloads/Tarvik.dmg"), kRejected},
        {"http link", withDmg("http://HOST/downloads/Tarvik.dmg"), kRejected},
        {"outside downloads", withDmg("https://HOST/tarvik-mac/Tarvik.dmg"), kRejected},
        {"upper-case extension", withDmg("https://HOST/downloads/Tarvik.DMG"), kRejected},
        {"63-character checksum",
         [](UpdaterTest& test) {
             auto release = static_cast<UpdaterRefusals&>(test).publish(newer());
             release.sha256->pop_back();
             return release;
         },
         kRejected},
        {"bad checksum",
         [](UpdaterTest& test) {
             // One digit is switched between 0 and 1, so the digest always differs from the
             // image's real one.
             auto release = static_cast<UpdaterRefusals&>(test).publish(newer());
             (*release.sha256)[10] = (*release.sha256)[10] == '0' ? '1' : '0';
             return release;
         },
         kRejected},
        {"another team",
         [](UpdaterTest& test) {
             BundleSpec spec = newer();
             // The same signing key with a different team must still be refused.
             spec.team = "OTHERTEAM1";
             return static_cast<UpdaterRefusals&>(test).publish(spec);
         },
         kRejected},
        {"another bundle identifier",
         [](UpdaterTest& test) {
             BundleSpec spec = newer();
             spec.bundleIdentifier = "com.other.app";
             return static_cast<UpdaterRefusals&>(test).publish(spec);
         },
         kRejected},
        {"unsigned file added",
         [](UpdaterTest& test) {
             return static_cast<UpdaterRefusals&>(test).publish(
                 newer(), {}, [](const std::string& bundle) {
                     // The file is added after signing, so the signature doesn't list it.
                     std::FILE* file = std::fopen((bundle + "/Contents/MacOS/extra").c_str(), "w");
                     std::fclose(file);
                 });
         },
         kRejected},
        {"link leading out of the archive",
         [](UpdaterTest& test) {
             return static_cast<UpdaterRefusals&>(test).publish(
                 newer(), [](const std::string& bundle) {
                     // The link is added before signing, so the signature covers it and the
                     // refusal has to come from unpacking.
                     symlink("../../../../../etc/passwd",
                             (bundle + "/Contents/Resources/passwd").c_str());
                 });
         },
         kRejected},
        {"build not newer",
         [](UpdaterTest& test) {
             BundleSpec spec = newer();
             // This build equals the running copy's build, so it is not newer.
             spec.build = 5;
             return static_cast<UpdaterRefusals&>(test).publish(spec);
         },
         kRejected},
        {"build differs from the manifest",
         [](UpdaterTest& test) {
             auto release = static_cast<UpdaterRefusals&>(test).publish(newer());
             // The image holds build 6, but the manifest claims build 7.
             release.build = 7;
             return release;
         },
         kRejected},
        {"image not found",
         [](UpdaterTest& test) {
             auto release = static_cast<UpdaterRefusals&>(test).publish(newer());
             // The routes are cleared after publishing, so the image download finds nothing and
             // "not found" appears in the message.
             sharedUpdateServer().setRoutes("{}");
             return release;
         },
         "Couldn't install the update (not found). This copy wasn't changed."},
        {"image redirected to another host",
         [](UpdaterTest& test) {
             auto release = static_cast<UpdaterRefusals&>(test).publish(newer());
             sharedUpdateServer().setRoutes(
                 R"({"/downloads/Tarvik.dmg": {"status": 302, "headers": {"Location": "https://localhost:PORT/downloads/Tarvik.dmg"}}})");
             return release;
         },
         "Couldn't install the update (The server redirected to another site.). This copy "
         "wasn't changed."},
    };
    // One Updater serves every case. Each case publishes again, so routes cleared by one case
    // don't affect the next.
    const Updater updater(settings());
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const auto release = refusal.release(*this);
        EXPECT_EQ(updater.install(release), refusal.expected);
        expectNothingLeftAndRunningCopyUnchanged();
    }
}

TEST_F(UpdaterTest, AnUnsignedRunningCopyCantInstall) {
    // Without the signature folder the running copy has no team, so no release can match it.
    std::filesystem::remove_all(m_runningCopy + "/Contents/_CodeSignature");
    const Updater updater(settings());
    EXPECT_EQ(updater.ownTeam(), std::nullopt);
    EXPECT_FALSE(updater.canInstallHere());
    EXPECT_EQ(updater.install(publish(newer())), kRejected);
    EXPECT_EQ(namesIn(m_tree.path("tmp"), "Tarvik-update-"), std::vector<std::string>{});
}

TEST_F(UpdaterTest, ACopySignedWithAnotherKeyHasNoTeam) {
    testing::SigningKey other;
    // Signed with a key other than the settings' publicKey, the copy reports no team. Signing it
    // again with the right key brings the team back.
    testing::signBundle(m_runningCopy, m_running, other);
    EXPECT_EQ(Updater(settings()).ownTeam(), std::nullopt);
    testing::signBundle(m_runningCopy, m_running, m_key);
    EXPECT_EQ(Updater(settings()).ownTeam(), m_running.team);
}

TEST_F(UpdaterTest, AMissingCopyToolIsNamedAndNothingIsLeft) {
    Updater::Settings withoutCopier = settings();
    // cp is pointed at a path that doesn't exist, and the message must name the tool.
    withoutCopier.tools.set("cp", m_tree.path("no/cp"));
    EXPECT_EQ(Updater(withoutCopier).install(publish(newer())),
              "Couldn't install the update (cp). This copy wasn't changed.");
    expectNothingLeftAndRunningCopyUnchanged();
}

// Stands in for the unpacker: fails as told, or unpacks and then does something before the
// image is detached.
class ScriptedImages final : public DiskImages {
public:
    // When set, this answer is returned instead of unpacking.
    std::optional<AttachResult> answer;
    // When set, this runs before the real detach.
    std::function<void()> beforeDetach;

    AttachResult attach(const std::string& image, const std::string& mountPoint,
                        std::chrono::milliseconds timeout) const override {
        return answer ? *answer : DiskImages::attach(image, mountPoint, timeout);
    }
    void detach(const std::string& mountPoint, std::chrono::milliseconds timeout) const override {
        if (beforeDetach) {
            beforeDetach();
        }
        DiskImages::detach(mountPoint, timeout);
    }
};

TEST_F(UpdaterTest, AnUnpackerThatFailsOrTimesOutIsReported) {
    auto images = std::make_shared<ScriptedImages>();
    Updater::Settings scripted = settings();
    scripted.images = images;
    model::ProcessRunner::Output slow;
    slow.status = 1;
    slow.timedOut = true;
    model::ProcessRunner::Output broken;
    broken.status = 1;
    // The expected message shows the leading spaces and the trailing newline trimmed.
    broken.errorOutput = "  Truncated tar archive\n";
    // A timeout, a tool's error output, and a tool that couldn't start are each put inside the
    // same message frame with their own wording.
    const std::vector<std::pair<DiskImages::AttachResult, std::string>> cases = {
        {slow, "Couldn't install the update (The tool didn't answer in time.). This copy wasn't "
               "changed."},
        {broken, "Couldn't install the update (Truncated tar archive). This copy wasn't changed."},
        {model::ProcessRunner::Failure{"No such file or directory"},
         "Couldn't install the update (No such file or directory). This copy wasn't changed."},
    };
    for (const auto& [answer, expected] : cases) {
        images->answer = answer;
        // publish runs again for each case, which resets the served route and gives a fresh
        // checksum.
        EXPECT_EQ(Updater(scripted).install(publish(newer())), expected);
        expectNothingLeftAndRunningCopyUnchanged();
    }
}

TEST_F(UpdaterTest, WhenTheNewCopyCantBeMovedInTheRunningCopyIsPutBack) {
    auto images = std::make_shared<ScriptedImages>();
    const std::string parent = m_tree.path("Applications");
    // Deletes the hidden staging copies beside the running copy when the image is detached. Moving
    // the new copy in then fails with "No such file or directory", and the running copy must end
    // up unchanged.
    images->beforeDetach = [parent] {
        for (const std::string& name : namesIn(parent, ".Tarvik-update-")) {
            UpdateFiles::removeTree(parent + "/" + name);
        }
    };
    Updater::Settings scripted = settings();
    scripted.images = images;
    EXPECT_EQ(Updater(scripted).install(publish(newer())),
              "Couldn't install the update (No such file or directory). This copy wasn't "
              "changed.");
    expectNothingLeftAndRunningCopyUnchanged();
}

// dmgURL accepts the release's dmg only over lower-case https, on exactly the configured host with
// no extra port, under /downloads/ without .., and ending in a lower-case .dmg.
TEST(UpdaterAddresses, OnlyHttpsImagesUnderDownloadsOnTheMakersSiteAreAccepted) {
    Updater::Settings settings;
    settings.site.host = "updates.tarvik.invalid";
    const Updater updater(settings);
    const auto accepted = [&](const char* address) {
        UpdateChecker::Release release;
        release.dmg = Url::parse(address);
        return updater.dmgURL(release).has_value();
    };
    EXPECT_TRUE(accepted("https://updates.tarvik.invalid/downloads/Tarvik-2.dmg"));
    for (const char* refused : {"http://updates.tarvik.invalid/downloads/Tarvik.dmg",
                                "HTTPS://updates.tarvik.invalid/downloads/Tarvik.dmg",
                                "https://other.invalid/downloads/Tarvik.dmg",
                                "https://updates.tarvik.invalid:8443/downloads/Tarvik.dmg",
                                "https://updates.tarvik.invalid/Tarvik.dmg",
                                "https://updates.tarvik.invalid/downloads/../Tarvik.dmg",
                                "https://updates.tarvik.invalid/downloads/Tarvik.DMG",
                                "https://updates.tarvik.invalid/downloads/Tarvik.zip",
                                "file:///downloads/Tarvik.dmg", "/downloads/Tarvik.dmg"}) {
        EXPECT_FALSE(accepted(refused)) << refused;
    }
    // A release without a dmg gives no address.
    EXPECT_FALSE(updater.dmgURL(UpdateChecker::Release{}).has_value());
}

TEST(UpdaterPlace, ARunningCopyThatIsNoBundleOrNotWritableCantInstall) {
    Updater::Settings settings;
    // An empty runningCopy, a path under /Volumes, and a path under an AppTranslocation folder are
    // each refused.
    EXPECT_FALSE(Updater(settings).canInstallHere());
    settings.runningCopy = "/Volumes/Tarvik/Tarvik.app";
    EXPECT_FALSE(Updater(settings).canInstallHere());
    settings.runningCopy = "/private/var/folders/x/AppTranslocation/1/d/Tarvik.app";
    EXPECT_FALSE(Updater(settings).canInstallHere());
}

} // namespace
} // namespace tarvik::services
