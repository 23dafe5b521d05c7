// The removals that docker and the simulator tool carry out, each after checking through the
// tool itself that the object is still the one the scan saw.

#include "model/ProcessRunner.h"
#include "model/Text.h"
#include "model/Whitespace.h"
#include "scanners/developer/DeveloperTools.h"
#include "scanners/developer/DockerCommand.h"
#include "scanners/developer/DockerRecords.h"
#include "scanners/developer/SimulatorLists.h"
#include "scanners/developer/SimulatorProbes.h"
#include "services/Remover.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace tarvik::services {

namespace {

using model::Text::localized;
using std::chrono::seconds;
using Result = model::ProcessRunner::Result;
using Output = model::ProcessRunner::Output;
namespace DockerCommand = scanners::DockerCommand;
namespace DockerRecords = scanners::DockerRecords;

// Read-only queries get a minute and removals five minutes. Deleting a device gets three minutes
// and a whole runtime ten. Each call blocks the removing thread until the tool ends or its time
// runs out, and a timed-out run counts as failed.
constexpr seconds kInspectTimeout{60};
constexpr seconds kRemoveTimeout{300};
constexpr seconds kDeviceDeleteTimeout{180};
constexpr seconds kRuntimeDeleteTimeout{600};

Remover::Failed changed() {
    return {localized("It changed since the scan. Scan again.",
                      "Why an item was not removed: it is no longer what the scan saw")};
}

// removedByTool for a tool that ended with status 0 in time; otherwise the reason.
Remover::Outcome finalResult(const Result& result) {
    // A runner Failure carries no Output at all, so its own description becomes the reason.
    if (const auto* failure = std::get_if<model::ProcessRunner::Failure>(&result)) {
        return Remover::Failed{failure->description()};
    }
    const auto& output = std::get<Output>(result);
    // Both are needed: a run that timed out is refused even if its status reads 0.
    if (output.status == 0 && !output.timedOut) {
        return Remover::RemovedByTool{};
    }
    return Remover::Failed{output.errorMessage()};
}

// "2024-01-15T10:30:45" (the first 19 characters of docker's FinishedAt, read as UTC); nothing
// for any other layout.
std::optional<std::chrono::system_clock::time_point> finishedAt(std::string_view text) {
    // Only the first 19 characters are read, so docker's fractional seconds and zone suffix are
    // ignored. Anything shorter cannot hold the layout.
    if (text.size() < 19) {
        return std::nullopt;
    }
    // Reads length digits starting at at and rejects any non-digit, so signs and spaces fail. At
    // most four digits are read, so value stays below 10,000 and cannot overflow.
    const auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
        int value = 0;
        for (std::size_t index = at; index < at + length; ++index) {
            if (text[index] < '0' || text[index] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (text[index] - '0');
        }
        return value;
    };
    // The separators must sit at their fixed positions before any number is read, so "2024-1-15T…"
    // is refused outright.
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const auto year = number(0, 4);
    const auto month = number(5, 2);
    const auto day = number(8, 2);
    const auto hour = number(11, 2);
    const auto minute = number(14, 2);
    const auto second = number(17, 2);
    // Only the time fields are range-checked here, and a leap second of 60 is refused. Month and
    // day are left to date.ok() below.
    if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 ||
        *second > 59) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(*year),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Rejects month 0 or 13, and days that don't exist, such as 2023-02-29.
    if (!date.ok()) {
        return std::nullopt;
    }
    // sys_days is midnight UTC of that date. For "2024-01-15T10:30:45" that gives midnight plus 10
    // h 30 min 45 s.
    return std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
           seconds(*second);
}

// Talks to the one docker daemon the scan used.
class Docker {
public:
    // Every call goes through DockerCommand::run with the same program, scanned host and stop
    // token, so a stop cancels all of them.
    Docker(std::string program, std::string host, std::stop_token stop)
        : m_program(std::move(program)), m_host(std::move(host)), m_stop(std::move(stop)) {}

    Result run(const std::vector<std::string>& arguments, seconds timeout) const {
        return DockerCommand::run(m_program, m_host, arguments, m_stop, timeout);
    }

    // Every container is stopped and finished at or before the scan (a second of slack for the
    // fractions docker's time carries); an empty list runs nothing.
    bool stoppedSinceTheScan(const std::vector<std::string>& containers,
                             std::optional<Remover::TimePoint> scannedAt) const {
        // Without a scan time, no container can be shown to have finished before it, so any
        // non-empty list is refused.
        if (containers.empty()) {
            return true;
        }
        if (!scannedAt) {
            return false;
        }
        // One inspect covers all containers, each answering as "running|finishedAt". The "--"
        // keeps an identifier from being read as an option.
        std::vector<std::string> arguments{"inspect", "--format",
                                           "{{.State.Running}}|{{.State.FinishedAt}}", "--"};
        arguments.insert(arguments.end(), containers.begin(), containers.end());
        const auto output = DockerCommand::answer(run(arguments, kInspectTimeout));
        if (!output) {
            return false;
        }
        const auto lines = DockerRecords::lines(*output);
        // A missing or extra line means some container was not answered for, so the whole set is
        // refused.
        if (lines.size() != containers.size()) {
            return false;
        }
        return std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
            const auto bar = line.find('|');
            // Only the exact text "false" counts as stopped; a missing bar or any other value
            // refuses.
            if (bar == std::string::npos || line.substr(0, bar) != "false") {
                return false;
            }
            const auto finished = finishedAt(std::string_view(line).substr(bar + 1));
            // The scan is at 10:30:45. FinishedAt 10:30:44.7 reads as 10:30:44, and 10:30:45 ≤
            // 10:30:45 passes. FinishedAt 10:30:45.2 reads as 10:30:45, and 10:30:46 is later, so
            // it is refused, since the lost fraction could hide a finish after the scan.
            return finished && *finished + seconds(1) <= *scannedAt;
        });
    }

    // Each of references still names the image.
    bool namesStillThisImage(const std::vector<std::string>& references,
                             const std::string& image) const {
        // Each reference must resolve to the very identifier the scan recorded, and there must be
        // exactly one line per reference.
        std::vector<std::string> arguments{"image", "inspect", "--format", "{{.Id}}", "--"};
        arguments.insert(arguments.end(), references.begin(), references.end());
        const auto output = DockerCommand::answer(run(arguments, kInspectTimeout));
        if (!output) {
            return false;
        }
        const auto lines = DockerRecords::lines(*output);
        return lines.size() == references.size() &&
               std::all_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line == image; });
    }

    // Whether docker says plainly that the image no longer exists. Any other answer (it is
    // there, or docker couldn't tell) counts as still there.
    bool imageIsGone(const std::string& image) const {
        // A failed launch, a timeout or status 0 all return false. A nonzero status alone is not
        // enough: the error text must name the missing image.
        const Result result =
            run({"image", "inspect", "--format", "{{.Id}}", "--", image}, kInspectTimeout);
        const auto* output = std::get_if<Output>(&result);
        if (output == nullptr || output->timedOut || output->status == 0) {
            return false;
        }
        return output->errorOutput.find("No such image") != std::string::npos ||
               output->errorOutput.find("No such object") != std::string::npos;
    }

private:
    std::string m_program;
    std::string m_host;
    std::stop_token m_stop;
};

Remover::Outcome removeImage(const Docker& docker, const model::DockerImage& image,
                             std::optional<Remover::TimePoint> scannedAt) {
    // Any running container built from the image blocks the removal. So does a query that gets no
    // answer, and any non-blank output means something runs.
    const auto running = docker.run({"ps", "-q", "--no-trunc", "--filter", "ancestor=" + image.id,
                                     "--filter", "status=running"},
                                    kInspectTimeout);
    const auto listed = DockerCommand::answer(running);
    if (!listed || !model::Whitespace::trimmed(*listed).empty()) {
        return changed();
    }
    // Stopped containers from the scan that no longer exist are dropped here, so their absence
    // doesn't block the image. Only those still present are checked and removed.
    std::vector<std::string> kept;
    for (const std::string& container : image.stoppedContainers) {
        if (DockerCommand::answer(
                docker.run({"inspect", "--format", "{{.Id}}", "--", container}, kInspectTimeout))) {
            kept.push_back(container);
        }
    }
    // Every remaining container must have finished before the scan, or the image counts as
    // changed.
    if (!docker.stoppedSinceTheScan(kept, scannedAt)) {
        return changed();
    }
    // With two or more references, the names are checked and untagged first. With fewer, the final
    // rmi by identifier is the only image removal step.
    const bool hasNames = image.references.size() >= 2;
    if (hasNames) {
        if (!docker.namesStillThisImage(image.references, image.id)) {
            return changed();
        }
        std::vector<std::string> arguments{"rmi", "--"};
        arguments.insert(arguments.end(), image.references.begin(), image.references.end());
        // The results of this untagging and of the container removals below are not checked on
        // their own. The outcome comes from the final steps.
        docker.run(arguments, kRemoveTimeout);
    }
    for (const std::string& container : kept) {
        docker.run({"rm", "--", container}, kRemoveTimeout);
    }
    // Removing the last names may have deleted the image already. Asked by identifier: an
    // untagged image with children is missing from the image list yet still there.
    if (hasNames && docker.imageIsGone(image.id)) {
        return Remover::RemovedByTool{};
    }
    // If any earlier step left something behind, this rmi's failure is what the user sees.
    return finalResult(docker.run({"rmi", "--", image.id}, kRemoveTimeout));
}

// Identifiers go back to docker only in the shapes the scan offers them.
bool hasScannedShape(const model::DockerOperation& operation) {
    // Checks each identifier with the DockerRecords predicates. For an image, every stopped
    // container and reference is checked too, and empty lists pass. Kinds with no identifier, such
    // as the build cache, always pass.
    return std::visit(
        [](const auto& object) {
            using Kind = std::decay_t<decltype(object)>;
            if constexpr (std::is_same_v<Kind, model::DockerContainer>) {
                return DockerRecords::isContainerID(object.id);
            } else if constexpr (std::is_same_v<Kind, model::DockerImage>) {
                const auto isContainer = [](const std::string& id) {
                    return DockerRecords::isContainerID(id);
                };
                const auto isReference = [](const std::string& name) {
                    return DockerRecords::isReference(name);
                };
                return DockerRecords::isImageID(object.id) &&
                       std::all_of(object.stoppedContainers.begin(), object.stoppedContainers.end(),
                                   isContainer) &&
                       std::all_of(object.references.begin(), object.references.end(), isReference);
            } else if constexpr (std::is_same_v<Kind, model::DockerVolume>) {
                return DockerRecords::isVolumeName(object.name);
            } else {
                return true;
            }
        },
        operation);
}

} // namespace

Remover::Outcome Remover::removeWithDocker(const model::DockerOperation& operation,
                                           std::stop_token stop) const {
    // Without a docker program nothing can be removed, so this fails before the scan state is
    // read.
    const auto program = DockerCommand::executable(m_with.tools, m_with.home);
    if (!program) {
        return Failed{localized("Docker isn't installed.",
                                "Why a Docker item was not removed: no docker program found")};
    }
    const Failed otherSetup{localized(
        "Docker now uses a different setup than during the scan. Scan again.",
        "Why a Docker item was not removed: docker talks to another daemon than at the scan")};
    // With no host recorded by the scan, there is no daemon to compare against, so the removal is
    // refused.
    const auto host = m_with.dockerScanState->scannedHost();
    if (!host) {
        return otherSetup;
    }
    // The host docker would use now, read from the environment, must equal the scanned one. An
    // unresolvable host is refused too.
    const auto current = DockerCommand::localHost(*program, DockerCommand::environmentHost(), stop);
    if (!current || *current != *host) {
        return otherSetup;
    }
    // Checked before any command receives these identifiers.
    if (!hasScannedShape(operation)) {
        return changed();
    }
    const Docker docker(*program, *host, stop);
    // Optional: when the scan recorded no time, the container checks refuse any container to be
    // removed.
    const auto scannedAt = m_with.dockerScanState->scannedAt();
    // Each kind rechecks what the scan recorded before removing. The exception is the build cache,
    // which is pruned straight away through the same host with DOCKER_BUILDKIT=0.
    return std::visit(
        [&](const auto& object) -> Outcome {
            using Kind = std::decay_t<decltype(object)>;
            if constexpr (std::is_same_v<Kind, model::DockerContainer>) {
                if (!docker.stoppedSinceTheScan({object.id}, scannedAt)) {
                    return changed();
                }
                return finalResult(docker.run({"rm", "--", object.id}, kRemoveTimeout));
            } else if constexpr (std::is_same_v<Kind, model::DockerVolume>) {
                // The volume's creation time must match the scanned text exactly after trimming. A
                // recreated volume with the same name is therefore refused.
                const auto created = DockerCommand::answer(docker.run(
                    {"volume", "inspect", "--format", "{{.CreatedAt}}", "--", object.name},
                    kInspectTimeout));
                if (!created || model::Whitespace::trimmed(*created) != object.created) {
                    return changed();
                }
                return finalResult(docker.run({"volume", "rm", "--", object.name}, kRemoveTimeout));
            } else if constexpr (std::is_same_v<Kind, model::DockerBuildCache>) {
                // The classic builder's prune, as the scan measured the cache.
                return finalResult(model::ProcessRunner::run(
                    *program, {"--host", *host, "builder", "prune", "--all", "--force"},
                    kRemoveTimeout, {{"DOCKER_BUILDKIT", "0"}}, stop));
            } else {
                return removeImage(docker, object, scannedAt);
            }
        },
        operation);
}

Remover::Outcome Remover::removeSimulatorDevice(const model::SimulatorDevice& device,
                                                std::stop_token stop) const {
    // The udid must have the shape the simulator lists accept before it is handed to any tool.
    if (!scanners::SimulatorLists::isDeviceID(device.udid)) {
        return changed();
    }
    // This is checked before the usage check, so a running device gets the actionable "shut it
    // down" reason instead of "changed".
    if (scanners::SimulatorProbes::isRunning(m_with.tools, device.udid, std::nullopt, stop)) {
        return Failed{localized("Running. Shut it down to remove it.",
                                "Why a simulator was not removed: it is running")};
    }
    // Use after the recorded lastUsed means the device is no longer what the scan saw.
    if (scanners::SimulatorProbes::usedSinceScan(m_with.tools, device.udid, device.lastUsed,
                                                 stop)) {
        return changed();
    }
    // xcrun is resolved through the configured tool paths, and the delete blocks for up to three
    // minutes.
    return finalResult(model::ProcessRunner::run(scanners::toolPath(m_with.tools, "xcrun"),
                                                 {"simctl", "delete", device.udid},
                                                 kDeviceDeleteTimeout, {}, stop));
}

Remover::Outcome Remover::removeSimulatorRuntime(const model::SimulatorRuntime& runtime,
                                                 std::stop_token stop) const {
    // The identifier's shape is checked before any tool receives it.
    if (!scanners::SimulatorLists::isRuntimeID(runtime.id)) {
        return changed();
    }
    // Any running device on this runtime blocks the removal. Unlike devices, a runtime gets no
    // used-since-scan check.
    if (scanners::SimulatorProbes::isRunning(m_with.tools, std::nullopt, runtime.id, stop)) {
        return Failed{localized("A simulator on it is running. Shut it down to remove it.",
                                "Why a simulator runtime was not removed: a device on it runs")};
    }
    return finalResult(model::ProcessRunner::run(scanners::toolPath(m_with.tools, "xcrun"),
                                                 {"simctl", "runtime", "delete", runtime.id},
                                                 kRuntimeDeleteTimeout, {}, stop));
}

} // namespace tarvik::services
