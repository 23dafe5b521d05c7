/*
 * Tests DockerScanner against a FakeTool that answers as the docker executable and records each
 * call. A scan first asks `context inspect` for the host, and stops there if the host is remote or
 * unset. Then every later command starts with --host and that host: info, the stopped-container
 * list, all container ids, their inspection, the image list, disk usage, volumes and volume
 * creation times. DockerScanState is shared across scans and records the last host scanned and
 * when. The tests check rows and their order, notes, the summary, exact arguments, and that
 * identifiers of the wrong shape are never passed on.
 */
#include "scanners/developer/DockerScanner.h"

#include "ScanTestKit.h"

#include "model/RelativeDate.h"
#include "model/ScanContext.h"
#include "platform/SystemInfo.h"
#include "scanners/developer/DockerCommand.h"
#include "support/FakeTool.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarvik::scanners {
namespace {

using namespace std::chrono;
using model::CleanupItem;
using testing::FakeResponse;
using testing::FakeTool;
using testing::find;
using testing::FixtureTree;
using testing::ids;
using testing::onlyOutput;
using Calls = std::vector<std::vector<std::string>>;

// The notes must match these texts exactly.
const std::string kNotRunning =
    "Docker isn't running. Start Docker and scan again to see its containers and images.";
const std::string kRemote =
    "Docker is set to use another computer. Tarvik cleans only Docker on this computer.";
const std::string kVirtualMachine =
    "Docker runs in a virtual machine, which may return freed space "
    "to your computer gradually.";

// Container ids are 64 lowercase hex characters and image ids carry the sha256: prefix, so all of
// them pass DockerRecords' shape checks. A different digit keeps each one distinct.
const std::string kWeb(64, 'a');
const std::string kDb(64, 'b');
const std::string kApi(64, 'c');
const std::string kAnonymous(64, 'd');
const std::string kApp = "sha256:" + std::string(64, '1');
const std::string kUntagged = "sha256:" + std::string(64, '2');
const std::string kApiImage = "sha256:" + std::string(64, '3');

// Exited, created and dead containers, with full ids and sizes, one JSON record per line.
const std::vector<std::string> kStoppedList = {"ps",         "-a",
                                               "--no-trunc", "--size",
                                               "--filter",   "status=exited",
                                               "--filter",   "status=created",
                                               "--filter",   "status=dead",
                                               "--format",   "{{json .}}"};

// docker's answer; a failed one says that the daemon can't be reached.
FakeResponse printing(std::string output, int status = 0) {
    // A nonzero status also writes the daemon error to standard error.
    return testing::printing(std::move(output), status,
                             status == 0 ? "" : "Cannot connect to the Docker daemon\n");
}

// A fixture home and a fake docker whose context points at a local socket.
class DockerScan : public ::testing::Test {
protected:
    // localHost lets DOCKER_HOST decide alone when it is set, so a value left in the environment
    // would change or block every scan here.
    void SetUp() override {
        ::unsetenv("DOCKER_HOST");
        m_context.home = m_tree.folder("home");
        // A fixed now keeps relative ages like "Created … ago" the same on every run.
        m_context.now = sys_days{2024y / April / 15} + 12h;
        m_context.tools.set("docker", m_docker.path());
        // The context answers with the socket under the fixture home, which is the host every
        // later call must carry.
        m_docker.respondTo({"context", "inspect"}, printing(m_host + "\n"));
        // The engine on this computer: it runs on this kernel.
        m_docker.respondTo({"--host", m_host, "info"},
                           printing("27.0.1\t" + platform::SystemInfo::kernelRelease() + "\n"));
    }

    void respond(std::vector<std::string> arguments, std::string output, int status = 0) {
        arguments.insert(arguments.begin(), {"--host", m_host});
        m_docker.respondTo(arguments, printing(std::move(output), status));
    }

    // Answers every command of a scan of a daemon with two stopped containers (web and db, both
    // on the image app), one running container (api), three images and two unused volumes.
    void respondWithEverything() {
        // web's size reads as 1,500,000 from the first word. db has a null Size, so its row is 0
        // bytes and sorts last.
        respond(kStoppedList, {"{\"ID\":\"" + kWeb +
                               "\",\"Names\":\"web\",\"Image\":\"app:1\",\"Status\":"
                               "\"Exited (0) 2 hours ago\",\"Size\":\"1.5MB (virtual 200MB)\"}\n"
                               "{\"ID\":\"" +
                               kDb +
                               "\",\"Names\":\"db\",\"Image\":\"app:1\",\"Status\":"
                               "\"Created\",\"Size\":null}\n"});
        // All three containers are listed, including the running api, so its image can be kept
        // out.
        respond({"ps", "-a", "-q"}, {kWeb + "\n" + kDb + "\n" + kApi + "\n"});
        // Each line is id|image|running|/name. web and db use kApp, so removing that image also
        // removes both. api runs on kApiImage, so that image is never offered.
        respond({"inspect"}, {kWeb + "|" + kApp + "|false|/web\n" + kDb + "|" + kApp +
                              "|false|/db\n" + kApi + "|" + kApiImage + "|true|/api\n"});
        // kApp appears twice, tagged 1 and latest. It becomes one row of 2 GB, titled with its
        // first tag, with both references in its removal. Its CreatedAt is used rather than the
        // CreatedSince "x". The untagged image has only CreatedSince, which is shown as is.
        respond({"image", "ls"},
                {"{\"ID\":\"" + kApp +
                 "\",\"Repository\":\"app\",\"Tag\":\"1\",\"Size\":\"2GB\","
                 "\"CreatedAt\":\"2024-01-15 10:30:45 +0000 UTC\",\"CreatedSince\":\"x\"}\n"
                 "{\"ID\":\"" +
                 kApp +
                 "\",\"Repository\":\"app\",\"Tag\":\"latest\",\"Size\":"
                 "\"2GB\"}\n"
                 "{\"ID\":\"" +
                 kUntagged +
                 "\",\"Repository\":\"<none>\",\"Tag\":\"<none>\","
                 "\"Size\":\"500MB\",\"CreatedSince\":\"3 weeks ago\"}\n"
                 "{\"ID\":\"" +
                 kApiImage +
                 "\",\"Repository\":\"api\",\"Tag\":\"2\",\"Size\":"
                 "\"1GB\"}\n"});
        // used (Links 1) and nolinks (no Links) are not offered and not inspected. unreported has
        // Links 0 but gets an empty creation time below, so it is left out.
        respond({"system", "df", "-v"},
                {"[{\"Name\":\"shop_data\",\"Links\":\"0\",\"Size\":\"300MB\",\"Labels\":"
                 "\"com.docker.compose.project=shop,com.docker.compose.volume=data\"},"
                 "{\"Name\":\"" +
                 kAnonymous +
                 "\",\"Links\":\"0\",\"Size\":\"1MB\",\"Labels\":"
                 "\"com.docker.volume.anonymous=\"},"
                 "{\"Name\":\"used\",\"Links\":\"1\",\"Size\":\"5GB\"},"
                 "{\"Name\":\"nolinks\",\"Size\":\"5GB\"},"
                 "{\"Name\":\"unreported\",\"Links\":\"0\",\"Size\":\"2MB\"}]\n"});
        // The summary takes each type's Size, and a missing Size reads as 0 bytes. The build cache
        // row instead takes Reclaimable, which is 1.2 GB.
        respond({"system", "df"},
                {"{\"Type\":\"Images\",\"Size\":\"3.5GB\",\"Reclaimable\":\"2.5GB\"}\n"
                 "{\"Type\":\"Containers\",\"Size\":\"3MB\"}\n"
                 "{\"Type\":\"Local Volumes\",\"Size\":\"0B\"}\n"
                 "{\"Type\":\"Build Cache\",\"Reclaimable\":\"1.2GB\"}\n"});
        // Name and CreatedAt are tab-separated; unreported's time is empty.
        respond({"volume", "inspect"}, {"shop_data\t2024-02-01T10:00:00Z\n" + kAnonymous +
                                        "\t2024-03-01T00:00:00Z\nunreported\t\n"});
    }

    model::ScanOutput scan() {
        return onlyOutput(DockerScanner(m_state).scan(m_context, {}), model::CategoryID::docker);
    }

    // Drops the first call only when it is context inspect, so the rest can be compared with
    // withHost lists.
    Calls callsAfterContext() const {
        Calls calls = m_docker.calls();
        if (!calls.empty() && calls.front().front() == "context") {
            calls.erase(calls.begin());
        }
        return calls;
    }

    std::vector<std::string> withHost(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--host", m_host});
        return arguments;
    }

    FixtureTree m_tree;
    // m_tree is declared before this and m_host, so it exists when their paths are built;
    // reordering these members would break that.
    FakeTool m_docker{m_tree.path("bin"), "docker"};
    std::string m_host = "unix://" + m_tree.path("home/.docker/run/docker.sock");
    model::ScanContext m_context;
    // Kept by the test so lastScan can be read after a scan.
    std::shared_ptr<DockerScanState> m_state = std::make_shared<DockerScanState>();
};

// A docker that couldn't be started tells nothing about Docker: no guess about another computer
// or a stopped daemon, but the shortage note or why it didn't start.
TEST_F(DockerScan, ADockerThatCantBeStartedSaysWhyInsteadOfGuessing) {
    // FailingToolStarts makes starting a process fail with the given errno. EMFILE and EAGAIN give
    // the generic not-scanned note, while EACCES gives its reason. No state is passed here.
    respondWithEverything();
    for (const auto& [error, note] :
         {std::pair<int, std::string>{EMFILE, testing::kNotScannedNote},
          std::pair<int, std::string>{EAGAIN, testing::kNotScannedNote},
          std::pair<int, std::string>{EACCES, "Docker couldn't be started: Permission denied"}}) {
        const testing::FailingToolStarts failing(error);
        const model::ScanOutput output =
            onlyOutput(DockerScanner(nullptr).scan(m_context, {}), model::CategoryID::docker);
        EXPECT_EQ(output, (model::ScanOutput{{}, {note}, std::nullopt})) << error;
    }
    // No docker process ever ran, not even context inspect.
    EXPECT_TRUE(m_docker.calls().empty());
}

// "--" before the id lists ends option parsing, so an id can never be read as an option.
TEST_F(DockerScan, RunsEveryCommandAgainstTheScannedHostWithExactArguments) {
    respondWithEverything();
    // Taken before the scan, to bound scannedAt from below.
    const auto before = system_clock::now();
    const model::ScanOutput output = scan();

    EXPECT_EQ(m_docker.calls().front(), (std::vector<std::string>{"context", "inspect", "--format",
                                                                  "{{.Endpoints.docker.Host}}"}));
    const Calls expected = {
        withHost({"info", "--format", "{{.ServerVersion}}\t{{.KernelVersion}}"}),
        withHost(kStoppedList),
        withHost({"ps", "-a", "-q", "--no-trunc"}),
        withHost({"inspect", "--format", "{{.Id}}|{{.Image}}|{{.State.Running}}|{{.Name}}", "--",
                  kWeb, kDb, kApi}),
        withHost({"image", "ls", "--no-trunc", "--format", "{{json .}}"}),
        withHost({"system", "df", "--format", "{{json .}}"}),
        withHost({"system", "df", "-v", "--format", "{{json .Volumes}}"}),
        withHost({"volume", "inspect", "--format", "{{.Name}}\t{{.CreatedAt}}", "--", "shop_data",
                  kAnonymous, "unreported"}),
    };
    EXPECT_EQ(callsAfterContext(), expected);
    // A successful scan records the host it used and when.
    EXPECT_EQ(m_state->lastScan().scannedHost, m_host);
    ASSERT_TRUE(m_state->lastScan().scannedAt);
    EXPECT_GE(*m_state->lastScan().scannedAt, before);
    EXPECT_EQ(output.notes, std::vector<std::string>{});
    // Built from system df alone: build cache has no Size, so it reads 0 bytes here despite its
    // 1.2 GB row.
    EXPECT_EQ(output.summary, "Docker uses: images 3.5 GB, containers 3 MB, local volumes 0 bytes, "
                              "build cache 0 bytes.");
}

// Largest first: app 2 GB, build cache 1.2 GB, untagged 500 MB, shop_data 300 MB, web 1.5 MB,
// anonymous 1 MB, then db at 0 bytes.
TEST_F(DockerScan, OffersStoppedContainersUnusedImagesTheBuildCacheAndUnusedVolumes) {
    respondWithEverything();
    const model::ScanOutput output = scan();

    // Largest first; the running container's image, the used and unreported volumes are absent.
    EXPECT_EQ(ids(output),
              (std::vector<std::string>{"docker:image:" + kApp, "docker:buildcache",
                                        "docker:image:" + kUntagged, "docker:volume:shop_data",
                                        "docker:container:" + kWeb, "docker:volume:" + kAnonymous,
                                        "docker:container:" + kDb}));

    const CleanupItem* app = find(output, "docker:image:" + kApp);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->title, "app:1");
    EXPECT_EQ(app->badge, "Image");
    // Counted once, though two image lines carry this id.
    EXPECT_EQ(app->size, 2'000'000'000);
    const std::string age = model::relativeDescription(
        sys_days{2024y / January / 15} + 10h + 30min + 45s, m_context.now);
    EXPECT_EQ(app->detail, "Created " + age + " \u00B7 also removes stopped containers web, db");
    EXPECT_EQ(app->removal, model::Removal(model::DockerRemoval{
                                model::DockerImage{kApp, {kWeb, kDb}, {"app:1", "app:latest"}}}));
    EXPECT_EQ(app->safety(), model::Safety::askAI);

    const CleanupItem* untagged = find(output, "docker:image:" + kUntagged);
    ASSERT_NE(untagged, nullptr);
    EXPECT_EQ(untagged->title, "Untagged image");
    // With no CreatedAt, CreatedSince is shown word for word.
    EXPECT_EQ(untagged->detail, "Created 3 weeks ago");
    EXPECT_EQ(untagged->removal,
              model::Removal(model::DockerRemoval{model::DockerImage{kUntagged, {}, {}}}));

    const CleanupItem* cache = find(output, "docker:buildcache");
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->size, 1'200'000'000);
    EXPECT_EQ(cache->title, "Build cache");
    EXPECT_EQ(cache->badge, "Cache");
    EXPECT_EQ(cache->detail, "Layers kept by docker build; the next build takes longer");
    EXPECT_EQ(cache->safety(), model::Safety::safe);

    const CleanupItem* shop = find(output, "docker:volume:shop_data");
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->title, "shop_data");
    EXPECT_EQ(shop->badge, "Volume");
    // The project name comes from the com.docker.compose.project label.
    EXPECT_EQ(shop->detail, "Compose project shop \u00B7 no container uses it \u00B7 may hold a "
                            "database or uploads");
    EXPECT_EQ(shop->removal, model::Removal(model::DockerRemoval{
                                 model::DockerVolume{"shop_data", "2024-02-01T10:00:00Z"}}));
    EXPECT_EQ(shop->safety(), model::Safety::risky);

    const CleanupItem* anonymous = find(output, "docker:volume:" + kAnonymous);
    ASSERT_NE(anonymous, nullptr);
    // Named by the first 12 characters of its name, because its label marks it as anonymous.
    EXPECT_EQ(anonymous->title, "Anonymous volume dddddddddddd");
    EXPECT_EQ(anonymous->detail, "no container uses it \u00B7 may hold a database or uploads");

    const CleanupItem* web = find(output, "docker:container:" + kWeb);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->title, "web");
    EXPECT_EQ(web->badge, "Container");
    EXPECT_EQ(web->detail, "app:1 \u00B7 Exited (0) 2 hours ago");
    EXPECT_EQ(web->size, 1'500'000);
    EXPECT_EQ(web->removal, model::Removal(model::DockerRemoval{model::DockerContainer{kWeb}}));
    EXPECT_FALSE(web->lockedReason);
    // Containers get no date even though their status states an age.
    EXPECT_FALSE(web->date);
}

TEST_F(DockerScan, OneStoppedContainerIsNamedInTheSingular) {
    respond({"ps", "-a", "-q"}, {kWeb + "\n"});
    respond({"inspect"}, {kWeb + "|" + kApp + "|false|/web\n"});
    respond({"image", "ls"}, {"{\"ID\":\"" + kApp +
                              "\",\"Repository\":\"app\",\"Tag\":\"<none>\","
                              "\"CreatedSince\":\"2 days ago\"}\n"});
    const model::ScanOutput output = scan();
    ASSERT_EQ(output.items.size(), 1U);
    EXPECT_EQ(output.items[0].title, "app:<none>");
    EXPECT_EQ(output.items[0].detail,
              "Created 2 days ago \u00B7 also removes stopped container web");
    EXPECT_EQ(output.items[0].removal,
              model::Removal(model::DockerRemoval{model::DockerImage{kApp, {kWeb}, {}}}));
}

// An empty container list means no image is in use, so the inspect call is skipped.
TEST_F(DockerScan, WithoutAnyContainerEveryImageIsOfferedAndNothingIsInspected) {
    respond({"ps", "-a", "-q"}, {""});
    respond({"image", "ls"}, {"{\"ID\":\"" + kApp +
                              "\",\"Repository\":\"app\",\"Tag\":\"1\"}\n"
                              "{\"ID\":\"" +
                              kApiImage + "\",\"Repository\":\"api\",\"Tag\":\"2\"}\n"});
    const model::ScanOutput output = scan();
    EXPECT_EQ(ids(output),
              (std::vector<std::string>{"docker:image:" + kApp, "docker:image:" + kApiImage}));
    // This image has neither CreatedAt nor CreatedSince, so nothing follows "Created ".
    EXPECT_EQ(output.items[0].detail, "Created ");
    for (const auto& call : callsAfterContext()) {
        // Index 2 is the command, after --host and the host.
        EXPECT_NE(call.at(2), "inspect");
    }
}

// When the list of all containers fails, the images in use can't be known: the image list isn't
// even requested. The rows that don't depend on it still come.
TEST_F(DockerScan, WhenContainersCantBeListedNoImageIsOfferedButTheRestIs) {
    respond({"ps", "-a", "-q"}, "", 1);
    // Registered under "ps" alone: it answers the stopped-container list, while the longer ps -a
    // -q entry still fails.
    respond({"ps"}, {"{\"ID\":\"" + kWeb +
                     "\",\"Names\":\"web\",\"Image\":\"app\",\"Status\":"
                     "\"Exited\",\"Size\":\"1MB\"}\n"});
    respond({"image", "ls"}, {"{\"ID\":\"" + kApp + "\",\"Repository\":\"app\",\"Tag\":\"1\"}\n"});
    respond({"system", "df", "-v"}, {"[{\"Name\":\"v1\",\"Links\":\"0\",\"Size\":\"1MB\"}]"});
    respond({"system", "df"}, {"{\"Type\":\"Build Cache\",\"Size\":\"2MB\"}\n"});
    respond({"volume", "inspect"}, {"v1\t2024-01-01\n"});
    const model::ScanOutput output = scan();
    // The build cache takes its Size, 2 MB, when it has no Reclaimable, so it comes first. web and
    // v1 are both 1 MB and keep their order.
    EXPECT_EQ(ids(output),
              (std::vector<std::string>{"docker:buildcache", "docker:container:" + kWeb,
                                        "docker:volume:v1"}));
    for (const auto& call : callsAfterContext()) {
        EXPECT_NE(call.at(2), "image") << "the image list is not asked for";
        EXPECT_NE(call.at(2), "inspect");
    }
}

// One running container is enough to keep its image out, even though web, a stopped container,
// uses it too.
TEST_F(DockerScan, AnImageThatARunningContainerUsesIsNeverOffered) {
    respond({"ps", "-a", "-q"}, {kWeb + "\n" + kApi + "\n"});
    respond({"inspect"},
            {kWeb + "|" + kApp + "|false|/web\n" + kApi + "|" + kApp + "|true|/api\n"});
    respond({"image", "ls"}, {"{\"ID\":\"" + kApp + "\",\"Repository\":\"app\",\"Tag\":\"1\"}\n"});
    EXPECT_TRUE(scan().items.empty());
}

// The stopped record with ID -f and the volume -rf are dropped. -rf is also left out of volume
// inspect, though its answer mentions it.
TEST_F(DockerScan, IdentifiersOfAnUnexpectedShapeNeverReachDocker) {
    // A container list line that could be an option: the images in use can't be known, so
    // no image is offered and nothing is inspected.
    respond({"ps", "-a", "-q"}, {kWeb + "\n--format=x\n"});
    respond(kStoppedList,
            {"{\"ID\":\"-f\",\"Names\":\"x\",\"Image\":\"i\",\"Status\":\"Exited\"}\n"});
    respond({"image", "ls"}, {"{\"ID\":\"" + kApp + "\",\"Repository\":\"app\",\"Tag\":\"1\"}\n"});
    respond({"system", "df", "-v"},
            {"[{\"Name\":\"-rf\",\"Links\":\"0\"},{\"Name\":\"ok\",\"Links\":\"0\"}]"});
    respond({"volume", "inspect"}, {"ok\tyesterday\n-rf\tyesterday\n"});
    const model::ScanOutput output = scan();
    // A creation time that isn't a timestamp, here "yesterday", is still enough for a volume row.
    EXPECT_EQ(ids(output), std::vector<std::string>{"docker:volume:ok"});
    const Calls calls = callsAfterContext();
    EXPECT_EQ(calls.back(),
              withHost({"volume", "inspect", "--format", "{{.Name}}\t{{.CreatedAt}}", "--", "ok"}));
    for (const auto& call : calls) {
        EXPECT_NE(call.at(2), "inspect");
    }
}

// An ID of --all and a repository of -app each fail the shape checks; only the api image remains.
TEST_F(DockerScan, ImagesWithAnIdentifierOrNameOfAnotherShapeAreNotOffered) {
    respond({"ps", "-a", "-q"}, {""});
    respond({"image", "ls"}, {"{\"ID\":\"--all\",\"Repository\":\"x\",\"Tag\":\"1\"}\n"
                              "{\"ID\":\"" +
                              kApp +
                              "\",\"Repository\":\"-app\",\"Tag\":\"1\"}\n"
                              "{\"ID\":\"" +
                              kApiImage + "\",\"Repository\":\"api\",\"Tag\":\"2\"}\n"});
    EXPECT_EQ(ids(scan()), std::vector<std::string>{"docker:image:" + kApiImage});
}

// Docker Desktop's raw disk image, 8192 bytes, is found in the fixture home. When system df fails,
// it alone makes the summary.
TEST_F(DockerScan, TheDiskImageAloneMakesTheSummaryWhenTheUsageSummaryFails) {
    m_tree.file("home/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", 8192);
    respond({"system", "df"}, "", 1);
    const model::ScanOutput output = scan();
    EXPECT_EQ(output.summary, "Docker uses: Docker Desktop's disk image takes 8 KB on this Mac.");
}

// The note comes only when info states a kernel that differs from this machine's. A leading space
// or a suffix counts as different, while a missing or empty kernel gives no note.
TEST_F(DockerScan, OnlyADockerOnAnotherKernelGetsTheVirtualMachineNote) {
    const std::string own = platform::SystemInfo::kernelRelease();
    ASSERT_FALSE(own.empty());
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"27.0.1\t" + own + "\n", {}},                       // the engine on this computer
        {"27.0.1\t6.10.14-linuxkit\n", {kVirtualMachine}},   // Docker Desktop's machine
        {"27.0.1\t " + own + "-other\n", {kVirtualMachine}}, // Colima and the like
        {"27.0.1\n", {}},                                    // the kernel isn't said
        {"27.0.1\t\n", {}},
    };
    int index = 0;
    for (const auto& [info, notes] : cases) {
        // The index gives each case its own folder, so every fake docker has a separate path and
        // call record.
        FakeTool docker{m_tree.path("bin" + std::to_string(++index)), "docker"};
        docker.respondTo({"context", "inspect"}, printing(m_host + "\n"));
        docker.respondTo({"--host", m_host, "info"}, printing(info));
        // With system df failing, there is no summary, so the notes are checked on their own.
        docker.respondTo({"--host", m_host, "system", "df"}, printing("", 1));
        m_context.tools.set("docker", docker.path());
        const model::ScanOutput output = scan();
        EXPECT_FALSE(output.summary) << "nothing to summarize: the note still comes";
        EXPECT_EQ(output.notes, notes) << info;
    }
}

// A build cache of 0B gives no row, even with 5 GB reclaimable. An unknown type is lowercased into
// the summary. The 1 MB container comes before the 1 MB volume, in list order.
TEST_F(DockerScan, ABuildCacheOfZeroBytesIsNoRowAndEqualSizesKeepTheirOrder) {
    respond(kStoppedList, {"{\"ID\":\"" + kWeb +
                           "\",\"Names\":\"web\",\"Image\":\"i\","
                           "\"Status\":\"Exited\",\"Size\":\"1MB\"}\n"});
    respond({"system", "df", "-v"}, {"[{\"Name\":\"v1\",\"Links\":\"0\",\"Size\":\"1MB\"}]"});
    respond({"system", "df"},
            {"{\"Type\":\"Build Cache\",\"Size\":\"0B\",\"Reclaimable\":\"5GB\"}\n"
             "{\"Type\":\"Other Things\",\"Size\":\"2kB\"}\n"});
    respond({"volume", "inspect"}, {"v1\t2024-01-01\n"});
    const model::ScanOutput output = scan();
    EXPECT_EQ(ids(output),
              (std::vector<std::string>{"docker:container:" + kWeb, "docker:volume:v1"}));
    EXPECT_EQ(output.summary, "Docker uses: build cache 0 bytes, other things 2 KB.");
}

// No candidate exists, so the scan stops before docker runs, and the last recorded scan is kept as
// it was.
TEST_F(DockerScan, NoProgramMeansNotInstalledAndLeavesTheRecordAlone) {
    m_context.tools.setCandidates("docker", {m_tree.path("missing/docker"), "~/.docker/bin/none"});
    const auto earlier = system_clock::now() - hours(1);
    m_state->confirm("unix:///old.sock", earlier);
    const model::ScanOutput output = scan();
    EXPECT_EQ(output, (model::ScanOutput{{}, {"Docker isn't installed."}, std::nullopt}));
    EXPECT_EQ(m_state->lastScan().scannedHost, "unix:///old.sock");
    EXPECT_EQ(m_state->lastScan().scannedAt, earlier);
}

// Every call but context inspect fails. The scan stops after info, with two calls in all. The host
// is cleared but the earlier time is kept.
TEST_F(DockerScan, ADaemonThatDoesntAnswerClearsTheHostButKeepsTheTime) {
    FakeTool stopped(m_tree.path("bin3"), "docker");
    stopped.respondTo({"context", "inspect"}, printing(m_host + "\n"));
    stopped.respond(printing("", 1));
    m_context.tools.set("docker", stopped.path());
    const auto earlier = system_clock::now() - hours(1);
    m_state->confirm("unix:///old.sock", earlier);
    const model::ScanOutput output = scan();
    EXPECT_EQ(output, (model::ScanOutput{{}, {kNotRunning}, std::nullopt}));
    EXPECT_EQ(m_state->lastScan().scannedHost, std::nullopt);
    EXPECT_EQ(m_state->lastScan().scannedAt, earlier);
    EXPECT_EQ(stopped.calls().size(), 2U);
}

// A tcp DOCKER_HOST is remote. The scan makes no call at all and clears the recorded host. The
// variable is unset again right after, so later tests are unaffected.
TEST_F(DockerScan, ARemoteHostIsNeverScanned) {
    ::setenv("DOCKER_HOST", "tcp://build-server:2376", 1);
    m_state->confirm("unix:///old.sock", system_clock::now() - hours(1));
    const model::ScanOutput output = scan();
    ::unsetenv("DOCKER_HOST");
    EXPECT_EQ(output, (model::ScanOutput{{}, {kRemote}, std::nullopt}));
    EXPECT_EQ(m_state->lastScan().scannedHost, std::nullopt);
    EXPECT_TRUE(m_docker.calls().empty());
}

// An ssh endpoint from the context is remote, so the scan ends after that one call.
TEST_F(DockerScan, ARemoteContextIsNeverScanned) {
    FakeTool remote(m_tree.path("bin4"), "docker");
    remote.respondTo({"context", "inspect"}, printing("ssh://me@server\n"));
    m_context.tools.set("docker", remote.path());
    EXPECT_EQ(scan(), (model::ScanOutput{{}, {kRemote}, std::nullopt}));
    EXPECT_EQ(remote.calls().size(), 1U);
}

// A set, non-empty variable decides without asking docker: tcp gives nullopt, while a unix socket
// is returned as is. An empty or unset variable falls back to context inspect. A missing
// executable gives nullopt.
TEST(DockerLocalHost, TheVariableDecidesAloneWhenSetOtherwiseTheContextAnswers) {
    FixtureTree tree;
    FakeTool docker(tree.path("bin"), "docker");
    docker.respondTo({"context", "inspect"}, printing("unix:///home/me/.docker/run/docker.sock\n"));
    EXPECT_EQ(DockerCommand::localHost(docker.path(), "tcp://x:2375", {}), std::nullopt);
    EXPECT_EQ(DockerCommand::localHost(docker.path(), "unix:///var/run/other.sock", {}),
              "unix:///var/run/other.sock");
    EXPECT_TRUE(docker.calls().empty());
    EXPECT_EQ(DockerCommand::localHost(docker.path(), "", {}),
              "unix:///home/me/.docker/run/docker.sock");
    EXPECT_EQ(DockerCommand::localHost(docker.path(), std::nullopt, {}),
              "unix:///home/me/.docker/run/docker.sock");
    EXPECT_EQ(DockerCommand::localHost(tree.path("bin/none"), std::nullopt, {}), std::nullopt);
}

// Candidates are tried in order, and a file that isn't executable is skipped. A candidate starting
// with ~/ is resolved against the home passed in. With no executable candidate, the result is
// nullopt.
TEST(DockerExecutable, TakesTheFirstExecutableCandidateAndLooksInTheHomeFolder) {
    FixtureTree tree;
    FakeTool first(tree.path("usr-local"), "docker");
    FakeTool second(tree.path("homebrew"), "docker");
    FakeTool inHome(tree.path("home/.docker/bin"), "docker");
    tree.fileWithContent("plain/docker", "not executable");
    platform::ToolPaths tools;
    tools.setCandidates("docker", {tree.path("plain/docker"), first.path(), second.path()});
    EXPECT_EQ(DockerCommand::executable(tools, tree.path("home")), first.path());
    tools.setCandidates("docker", {tree.path("missing"), "~/.docker/bin/docker", second.path()});
    EXPECT_EQ(DockerCommand::executable(tools, tree.path("home")), inHome.path());
    tools.setCandidates("docker", {tree.path("plain/docker")});
    EXPECT_EQ(DockerCommand::executable(tools, tree.path("home")), std::nullopt);
}

// The 300 ms limit is far shorter than the 10-second sleep, so the run ends timed out. answer
// gives nullopt both for that and for a failure to start.
TEST(DockerCommandRun, PutsTheHostFirstAndTreatsATimeOutAsNoAnswer) {
    FixtureTree tree;
    FakeTool docker(tree.path("bin"), "docker");
    docker.respondTo({"--host", "unix:///s", "image", "ls"}, printing("listed\n"));
    FakeResponse late = printing("late\n");
    late.sleepSeconds = 10;
    docker.respondTo({"--host", "unix:///s", "info"}, late);
    const auto listed = DockerCommand::run(docker.path(), "unix:///s", {"image", "ls"}, {});
    EXPECT_EQ(DockerCommand::answer(listed), "listed\n");
    EXPECT_EQ(docker.calls().back(),
              (std::vector<std::string>{"--host", "unix:///s", "image", "ls"}));
    const auto timedOut =
        DockerCommand::run(docker.path(), "unix:///s", {"info"}, {}, milliseconds(300));
    ASSERT_TRUE(std::holds_alternative<model::ProcessRunner::Output>(timedOut));
    EXPECT_TRUE(std::get<model::ProcessRunner::Output>(timedOut).timedOut);
    EXPECT_EQ(DockerCommand::answer(timedOut), std::nullopt);
    EXPECT_EQ(DockerCommand::answer(model::ProcessRunner::Failure{"No such file or directory"}),
              std::nullopt);
}

// The real docker client of this machine, if any, found at its standard places.
TEST(DockerOnThisMachine, WithoutADaemonTheScanSaysDockerIsntRunning) {
    // Uses the real client at its standard places. The test is skipped when there is none, or when
    // a daemon does answer.
    FixtureTree tree;
    model::ScanContext context;
    context.home = tree.folder("home");
    context.tools = platform::ToolPaths::standard();
    if (!DockerCommand::executable(context.tools, context.home)) {
        GTEST_SKIP() << "no docker client at its standard places";
    }
    ::unsetenv("DOCKER_HOST");
    const auto output = DockerScanner(nullptr).scan(context, {}).at(model::CategoryID::docker);
    if (output.notes != std::vector<std::string>{kNotRunning}) {
        GTEST_SKIP() << "a Docker daemon answers on this machine, or docker uses a remote one";
    }
    EXPECT_TRUE(output.items.empty());
    EXPECT_FALSE(output.summary);
}

} // namespace
} // namespace tarvik::scanners
