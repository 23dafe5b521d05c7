/*
 * Tests removals done by external tools instead of the Trash. Fake docker and xcrun executables
 * record each call and answer from rules, and the tests check which commands ran, in what order,
 * and the outcome or reason. Docker cases start from a scan state confirmed for one host at a
 * fixed scan time, and every call to the daemon carries --host for that host. Simulator cases
 * answer with a JSON listing of one device on one runtime. The last cases cover the Trash row and
 * the Finder fallback, which passes the path to osascript as an argument.
 */
#include "RemoverTestKit.h"

#include "model/CleanupItem.h"
#include "model/FileTarget.h"
#include "services/FinderTrash.h"
#include "services/Remover.h"
#include "support/CallFault.h"
#include "support/FakeTool.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/syscall.h>

namespace tarvik::services {
namespace {

using namespace std::chrono;
using testing::FakeResponse;
using testing::FakeTool;
using Arguments = std::vector<std::string>;

const std::string kChanged = "It changed since the scan. Scan again.";
const std::string kOtherSetup =
    "Docker now uses a different setup than during the scan. Scan again.";
const std::string kHost = "unix:///var/run/docker.sock";
// Container identifiers of 64 characters; a name such as --all is refused before docker hears it.
const std::string kContainer(64, 'c');
const std::string kOther(64, 'd');
const std::string kImage = "sha256:" + std::string(64, 'a');
const std::string kAnotherImage = "sha256:" + std::string(64, 'b');

// Defaults to exit status 0 with nothing on standard error.
FakeResponse printing(std::string text, int status = 0, std::string error = "") {
    FakeResponse response;
    response.standardOutput = std::move(text);
    response.exitStatus = status;
    response.standardError = std::move(error);
    return response;
}

model::CleanupItem itemRemovedBy(model::Removal removal) {
    model::CleanupItem item;
    item.removal = std::move(removal);
    return item;
}

model::CleanupItem dockerItem(model::DockerOperation operation) {
    return itemRemovedBy(model::DockerRemoval{std::move(operation)});
}

// Vectors compare whole, so a call matches only with the same arguments in the same order and
// number.
bool ran(const FakeTool& tool, const Arguments& arguments) {
    for (const auto& call : tool.calls()) {
        if (call == arguments) {
            return true;
        }
    }
    return false;
}

// Puts --host and the scanned host first, as every call to the daemon is made.
Arguments onHost(Arguments arguments) {
    arguments.insert(arguments.begin(), {"--host", kHost});
    return arguments;
}

class DockerRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("DOCKER_HOST");
        // The scan time is noon on a fixed day; the times in later answers are judged against it.
        m_scanTime = sys_days{2024y / April / 15} + 12h;
        m_home.dockerState->confirm(kHost, m_scanTime);
        freshDocker();
    }

    // A new fake docker that answers the context question with host: the first rule that
    // matches a call answers it, so a case that needs other answers starts from a new one.
    FakeTool& freshDocker(const std::string& host = kHost) {
        // Each fake gets its own numbered bin folder, and the tool path is pointed at it.
        m_docker = std::make_unique<FakeTool>(m_home.tree.path("bin" + std::to_string(++m_fakes)),
                                              "docker");
        m_home.tools.set("docker", m_docker->path());
        m_docker->respondTo({"context", "inspect"}, printing(host + "\n"));
        // The catch-all answer is added after the context rule, so it only answers calls no
        // earlier rule matched.
        m_docker->respond(printing(""));
        return *m_docker;
    }

    // "false|<time>" as docker prints a stopped container's state.
    static std::string stopped(const std::string& finishedAt) { return "false|" + finishedAt; }

    Remover::Outcome remove(model::DockerOperation operation) {
        // Builds a fresh remover from the fixture for each call.
        return m_home.remover().remove(dockerItem(std::move(operation)));
    }

    RemoverHome m_home;
    std::unique_ptr<FakeTool> m_docker;
    int m_fakes = 0;
    system_clock::time_point m_scanTime;
};

TEST_F(DockerRemoval, AStoppedContainerIsRemovedOnTheScannedHost) {
    // The container finished 1.1 seconds before the scan time, so it is unchanged since the scan.
    m_docker->respondTo(onHost({"inspect"}), printing(stopped("2024-04-15T11:59:58.9Z") + "\n"));
    EXPECT_EQ(remove(model::DockerContainer{kContainer}),
              Remover::Outcome(Remover::RemovedByTool{}));
    const auto calls = m_docker->calls();
    ASSERT_FALSE(calls.empty());
    // rm comes last, after inspect checked the state.
    EXPECT_EQ(calls.back(), onHost({"rm", "--", kContainer}));
    EXPECT_TRUE(
        ran(*m_docker, onHost({"inspect", "--format", "{{.State.Running}}|{{.State.FinishedAt}}",
                               "--", kContainer})));
}

TEST_F(DockerRemoval, AContainerRestartedOrRunningSinceTheScanIsRefused) {
    // Finished half a second after the scan, finished the next day, running, an unreadable time,
    // and no output at all.
    for (const std::string& state :
         {stopped("2024-04-15T12:00:00.5Z"), stopped("2024-04-16T08:00:00Z"),
          std::string("true|0001-01-01T00:00:00Z"), stopped("yesterday"), std::string("")}) {
        // A new fake each time, since the first matching rule would keep answering with the old
        // state.
        freshDocker().respondTo(onHost({"inspect"}), printing(state + "\n"));
        EXPECT_EQ(reasonOf(remove(model::DockerContainer{kContainer})), kChanged) << state;
        EXPECT_FALSE(ran(*m_docker, onHost({"rm", "--", kContainer})));
    }
}

TEST_F(DockerRemoval, AVolumeRecreatedUnderItsNameIsRefusedAndTheSameOneRemoved) {
    const std::string created = "2024-04-01T10:00:00Z";
    // This volume was created an hour before the scan, not at the creation time the scan recorded,
    // so it is another volume under the same name.
    m_docker->respondTo(onHost({"volume", "inspect"}), printing("2024-04-15T11:00:00Z\n"));
    EXPECT_EQ(reasonOf(remove(model::DockerVolume{"data", created})), kChanged);
    EXPECT_FALSE(ran(*m_docker, onHost({"volume", "rm", "--", "data"})));

    // The answer now matches the recorded creation time, so rm goes ahead.
    freshDocker().respondTo(onHost({"volume", "inspect"}), printing(created + "\n"));
    EXPECT_EQ(remove(model::DockerVolume{"data", created}),
              Remover::Outcome(Remover::RemovedByTool{}));
    EXPECT_TRUE(ran(*m_docker, onHost({"volume", "rm", "--", "data"})));
}

TEST_F(DockerRemoval, ADockerThatNowTalksToAnotherHostIsRefused) {
    for (const char* now : {"tcp://build-server:2376", "unix:///home/u/.colima/d.sock"}) {
        freshDocker(now);
        EXPECT_EQ(reasonOf(remove(model::DockerContainer{kContainer})), kOtherSetup) << now;
        // Only the context question may run; a call starting with --host would have reached a
        // daemon.
        for (const auto& call : m_docker->calls()) {
            EXPECT_NE(call.front(), "--host") << "nothing was sent to any daemon";
        }
    }
    freshDocker();
    // With no host confirmed, the refusal comes before even the context question.
    m_home.dockerState->forgetHost();
    EXPECT_EQ(reasonOf(remove(model::DockerContainer{kContainer})), kOtherSetup);
    EXPECT_TRUE(m_docker->calls().empty());

    // The tool path points at nothing, which gives the not-installed reason.
    m_home.tools.set("docker", m_home.tree.path("bin/missing"));
    EXPECT_EQ(reasonOf(remove(model::DockerContainer{kContainer})), "Docker isn't installed.");
}

TEST_F(DockerRemoval, IdentifiersOfAnotherShapeNeverReachDocker) {
    // Each refusal comes after the context question but before any call to the daemon, which
    // leaves three calls.
    EXPECT_EQ(reasonOf(remove(model::DockerContainer{"--all"})), kChanged);
    EXPECT_EQ(reasonOf(remove(model::DockerVolume{"-v", ""})), kChanged);
    EXPECT_EQ(reasonOf(remove(model::DockerImage{kImage, {}, {"--force"}})), kChanged);
    EXPECT_EQ(m_docker->calls().size(), 3u) << "only the three context questions";
}

TEST_F(DockerRemoval, AnImageWithNamesGoneToOtherImagesIsRefused) {
    // The two names resolve to different ids, so one name now belongs to another image.
    m_docker->respondTo(onHost({"image", "inspect"}),
                        printing(kImage + "\n" + kAnotherImage + "\n"));
    EXPECT_EQ(reasonOf(remove(model::DockerImage{kImage, {}, {"app:1", "app:latest"}})), kChanged);
    for (const auto& call : m_docker->calls()) {
        // Index 2 is the subcommand after --host and the host.
        EXPECT_NE(call.at(2), "rmi");
    }
}

TEST_F(DockerRemoval, AnImageIsRemovedWithItsStoppedContainersAndCountedOnlyWhenGone) {
    // Its names still point at it; one stopped container is left, one was deleted since.
    m_docker->respondTo(onHost({"image", "inspect", "--format", "{{.Id}}", "--", "app:1"}),
                        printing(kImage + "\n" + kImage + "\n"));
    // This rule comes before the general id query, so the container deleted since the scan answers
    // No such object and isn't removed.
    m_docker->respondTo(onHost({"inspect", "--format", "{{.Id}}", "--", kOther}),
                        printing("", 1, "Error: No such object"));
    m_docker->respondTo(onHost({"inspect", "--format", "{{.Id}}"}), printing(kContainer + "\n"));
    // Any other inspect, the state query, answers stopped at a time well before the scan.
    m_docker->respondTo(onHost({"inspect"}), printing(stopped("2024-04-01T00:00:00Z") + "\n"));
    // After the names went, the untagged image is still there (a child holds it).
    m_docker->respondTo(onHost({"image", "inspect", "--format", "{{.Id}}", "--", kImage}),
                        printing(kImage + "\n"));
    const model::DockerImage image{kImage, {kContainer, kOther}, {"app:1", "app:latest"}};
    EXPECT_EQ(remove(image), Remover::Outcome(Remover::RemovedByTool{}));
    EXPECT_TRUE(ran(*m_docker, onHost({"rmi", "--", "app:1", "app:latest"})));
    EXPECT_TRUE(ran(*m_docker, onHost({"rm", "--", kContainer})));
    EXPECT_FALSE(ran(*m_docker, onHost({"rm", "--", kOther})));
    // Removal by id runs last, because the image was still there after its names were removed.
    EXPECT_EQ(m_docker->calls().back(), onHost({"rmi", "--", kImage}));
}

TEST_F(DockerRemoval, AnImageThatWentWithItsNamesIsRemovedWithoutAnotherCommand) {
    m_docker->respondTo(onHost({"image", "inspect", "--format", "{{.Id}}", "--", "app:1"}),
                        printing(kImage + "\n" + kImage + "\n"));
    m_docker->respondTo(onHost({"image", "inspect", "--format", "{{.Id}}", "--", kImage}),
                        printing("", 1, "Error: No such image: " + kImage + "\n"));
    EXPECT_EQ(remove(model::DockerImage{kImage, {}, {"app:1", "app:latest"}}),
              Remover::Outcome(Remover::RemovedByTool{}));
    // No such image after the names went, so no removal by id follows.
    EXPECT_FALSE(ran(*m_docker, onHost({"rmi", "--", kImage})));
}

TEST_F(DockerRemoval, AnImageInUseIsRefusedAndAFailedRemovalSaysWhy) {
    // ps lists a container using the image, so the image is refused as changed.
    m_docker->respondTo(onHost({"ps"}), printing(kContainer + "\n"));
    EXPECT_EQ(reasonOf(remove(model::DockerImage{kImage, {}, {"app:1"}})), kChanged);

    // Output of only whitespace counts as no container.
    freshDocker().respondTo(onHost({"ps"}), printing(" \n"));
    // The tool's error text, without its newline, becomes the reason.
    m_docker->respondTo(onHost({"rmi"}), printing("", 1, "Error: conflict: image is in use\n"));
    EXPECT_EQ(reasonOf(remove(model::DockerImage{kImage, {}, {"app:1"}})),
              "Error: conflict: image is in use");
    EXPECT_FALSE(ran(*m_docker, onHost({"rmi", "--", "app:1"}))) << "one name: not removed apart";
}

TEST_F(DockerRemoval, TheBuildCacheIsPrunedWithTheClassicBuilder) {
    EXPECT_EQ(remove(model::DockerBuildCache{}), Remover::Outcome(Remover::RemovedByTool{}));
    EXPECT_EQ(m_docker->calls().back(), onHost({"builder", "prune", "--all", "--force"}));
    // DOCKER_BUILDKIT=0 in the environment the fake saw selects the classic builder.
    const auto environment = m_docker->lastEnvironment();
    EXPECT_NE(std::find(environment.begin(), environment.end(), "DOCKER_BUILDKIT=0"),
              environment.end());
}

class SimulatorRemoval : public ::testing::Test {
protected:
    // A new fake simulator tool listing the one device with state and lastUsed.
    void listing(const std::string& state, const std::string& lastUsed) {
        // Each listing replaces the fake tool in a new numbered bin folder, so old rules can't
        // answer.
        m_xcrun = std::make_unique<FakeTool>(m_home.tree.path("bin" + std::to_string(++m_fakes)),
                                             "xcrun");
        m_home.tools.set("xcrun", m_xcrun->path());
        // Devices are keyed by runtime, with the one device carrying the given state and last-use
        // time.
        m_xcrun->respondTo({"simctl", "list", "devices"},
                           printing(R"({"devices":{")" + kRuntime + R"(":[{"udid":")" + kDevice +
                                    R"(","name":"iPhone","state":")" + state +
                                    R"(","isAvailable":true,"lastUsedAt":")" + lastUsed +
                                    R"("}]}})"));
        // Ties kRuntimeID to the runtime the device runs on, so a runtime delete can find devices
        // on it.
        m_xcrun->respondTo({"simctl", "runtime", "list"},
                           printing(R"({"A":{"identifier":")" + kRuntimeID +
                                    R"(","version":"17.5","runtimeIdentifier":")" + kRuntime +
                                    R"("}})"));
    }

    Remover::Outcome remove(model::Removal removal) {
        return m_home.remover().remove(itemRemovedBy(std::move(removal)));
    }

    const std::string kDevice = "11111111-2222-3333-4444-555555555555";
    const std::string kRuntime = "com.apple.CoreSimulator.SimRuntime.iOS-17-5";
    const std::string kRuntimeID = "0A1B2C3D-0000-1111-2222-333344445555";
    // The last-use time the scan recorded.
    const std::string kUsed = "2024-01-15T10:00:00Z";
    RemoverHome m_home;
    std::unique_ptr<FakeTool> m_xcrun;
    int m_fakes = 0;
};

TEST_F(SimulatorRemoval, ADeviceIsDeletedOnlyWhenShutDownAndUnusedSinceTheScan) {
    listing("Booted", kUsed);
    EXPECT_EQ(reasonOf(remove(model::SimulatorDevice{kDevice, kUsed})),
              "Running. Shut it down to remove it.");
    // Shut down, but used after the recorded time, so it changed.
    listing("Shutdown", "2024-04-16T09:00:00Z");
    EXPECT_EQ(reasonOf(remove(model::SimulatorDevice{kDevice, kUsed})), kChanged);
    EXPECT_FALSE(ran(*m_xcrun, {"simctl", "delete", kDevice}));

    listing("Shutdown", kUsed);
    EXPECT_EQ(remove(model::SimulatorDevice{kDevice, kUsed}),
              Remover::Outcome(Remover::RemovedByTool{}));
    EXPECT_TRUE(ran(*m_xcrun, {"simctl", "delete", kDevice}));
}

TEST_F(SimulatorRemoval, ARuntimeIsDeletedUnlessADeviceOnItRuns) {
    listing("Booted", kUsed);
    EXPECT_EQ(reasonOf(remove(model::SimulatorRuntime{kRuntimeID})),
              "A simulator on it is running. Shut it down to remove it.");
    listing("Shutdown", kUsed);
    // The delete fails with status 3, and its error text becomes the reason.
    m_xcrun->respondTo({"simctl", "runtime", "delete"}, printing("", 3, "runtime is busy\n"));
    EXPECT_EQ(reasonOf(remove(model::SimulatorRuntime{kRuntimeID})), "runtime is busy");
    EXPECT_TRUE(ran(*m_xcrun, {"simctl", "runtime", "delete", kRuntimeID}));
    // An identifier such as -all is refused before any delete.
    EXPECT_EQ(reasonOf(remove(model::SimulatorRuntime{"-all"})), kChanged);
}

TEST(Removal, TheTrashRowIsRefusedWithItsText) {
    RemoverHome home;
    // The engine doesn't remove this row; its reason points to Empty Trash.
    EXPECT_EQ(reasonOf(home.remover().remove(itemRemovedBy(model::EmptyTrash{}))),
              "The Trash is emptied with Empty Trash.");
}

TEST(FinderTrash, PassesThePathAsAnArgumentAndExplainsFindersThreeKindsOfFailure) {
    RemoverHome home;
    FakeTool osascript(home.tree.path("bin"), "osascript");
    home.tools.set("osascript", osascript.path());
    // The name holds quotes and a space; passed as an argument, it needs no escaping in the
    // script.
    const std::string app = home.tree.folder("Applications/Tool \"x\".app");
    struct Case {
        std::string error;
        std::string reason;
    };
    for (const Case& each :
         {Case{"execution error: User canceled. (-128)\n",
               "The administrator password wasn't entered."},
          Case{"execution error: Not authorized to send Apple events to Finder. (-1743)\n",
               "macOS didn't allow Tarvik to control Finder. Allow it in System Settings \u203A "
               "Privacy & Security \u203A Automation."},
          Case{"execution error: Finder got an error: The operation can\u2019t be completed. "
               "(-10006)\n",
               "Finder couldn't move it to the Trash: The operation can\u2019t be completed."},
          Case{"", "Finder couldn't move it to the Trash: "}}) {
        // Each case answers status 1 with the error; the last answers status 0 with no error, and
        // its expected text ends after the colon.
        osascript.respond(printing("", each.error.empty() ? 0 : 1, each.error));
        EXPECT_EQ(FinderTrash::trash(app, home.tools, {}), each.reason) << each.error;
    }
    // The script reads the path as item 1 of argv, and the path goes last, outside the script
    // text.
    EXPECT_EQ(osascript.calls().back(),
              (Arguments{"-e", "on run argv", "-e",
                         "tell application \"Finder\" to delete (POSIX file (item 1 of argv) as "
                         "alias)",
                         "-e", "end run", app}));
}

// Where there is no Finder to ask (no scripting tool, as outside macOS), an application the
// Trash can't take keeps the move's own reason, as any other item does.
TEST(FinderTrash, WithoutTheScriptingToolAnApplicationKeepsTheMovesOwnReason) {
    RemoverHome home;
    // osascript points to a path with nothing there.
    home.tools.set("osascript", home.tree.path("missing/osascript"));
    home.tree.file("Applications/Tool.app/Contents/tool", 10);
    const std::string app = home.tree.path("Applications/Tool.app");
    const auto target = model::FileTarget::watching(app);
    ASSERT_TRUE(target);
    Remover remover = home.remover();
    std::string reason;
    // Makes renameat2 fail with EPERM while the lambda runs. A non-empty result means that
    // couldn't be arranged, and the test skips.
    const std::string why = testing::withCallFailing(
        __NR_renameat2, EPERM, [&] { reason = reasonOf(remover.moveToTrash({*target})); });
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    // The system's text for EPERM, with a period added; the application stays in place.
    EXPECT_EQ(reason, "Couldn't move it to the Trash: Operation not permitted.");
    EXPECT_TRUE(std::filesystem::exists(app));
}

} // namespace
} // namespace tarvik::services
