/*
 * Wraps the docker program for one scan. executable finds the binary among the tool table's
 * candidates. localHost decides which local daemon socket to address, and run sends each later
 * command to that host. answer keeps only the output of a run that fully succeeded. localHost must
 * come first, because run needs the host it returns.
 */
#include "scanners/developer/DockerCommand.h"

#include "model/Whitespace.h"

#include <chrono>
#include <cstdlib>
#include <map>

namespace tarvik::scanners::DockerCommand {

namespace {

constexpr std::chrono::seconds kContextTimeout{20};
constexpr std::string_view kLocalScheme = "unix://";

} // namespace

std::optional<std::string> executable(const platform::ToolPaths& tools, const std::string& home) {
    std::vector<std::string> candidates;
    for (const std::string& candidate : tools.candidates("docker")) {
        // A "~/" candidate is rebuilt inside home, so "~/bin/docker" with home "/h" becomes
        // "/h/bin/docker". With no home it is dropped rather than searched anywhere else.
        if (candidate.starts_with("~/")) {
            if (!home.empty()) {
                candidates.push_back(home + candidate.substr(1));
            }
        } else {
            candidates.push_back(candidate);
        }
    }
    return model::ProcessRunner::firstExecutable(candidates);
}

std::optional<std::string> environmentHost() {
    const char* value = std::getenv("DOCKER_HOST");
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> localHost(const std::string& docker,
                                     const std::optional<std::string>& hostVariable,
                                     std::stop_token stop,
                                     std::optional<model::ProcessRunner::Failure>* notStarted) {
    if (hostVariable && !hostVariable->empty()) {
        if (hostVariable->starts_with(kLocalScheme)) {
            return hostVariable;
        }
        return std::nullopt;
    }
    const auto result = model::ProcessRunner::run(
        docker, {"context", "inspect", "--format", "{{.Endpoints.docker.Host}}"}, kContextTimeout,
        {}, std::move(stop));
    // The Failure is kept apart from the missing output, so the caller can tell "docker didn't
    // start" from "docker answered with something else".
    if (const auto* failure = std::get_if<model::ProcessRunner::Failure>(&result);
        failure != nullptr && notStarted != nullptr) {
        *notStarted = *failure;
    }
    const auto output = answer(result);
    if (!output) {
        return std::nullopt;
    }
    std::string endpoint = model::Whitespace::trimmed(*output);
    if (!endpoint.starts_with(kLocalScheme)) {
        return std::nullopt;
    }
    return endpoint;
}

model::ProcessRunner::Result run(const std::string& docker, const std::string& host,
                                 const std::vector<std::string>& arguments, std::stop_token stop,
                                 std::chrono::milliseconds timeout) {
    std::vector<std::string> all{"--host", host};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return model::ProcessRunner::run(docker, all, timeout, {}, std::move(stop));
}

std::optional<std::string> answer(const model::ProcessRunner::Result& result) {
    const auto* output = std::get_if<model::ProcessRunner::Output>(&result);
    // Partial output from a failing or timed-out run is thrown away, so callers never read an
    // incomplete list as a whole one.
    if (output == nullptr || output->status != 0 || output->timedOut) {
        return std::nullopt;
    }
    return output->output;
}

} // namespace tarvik::scanners::DockerCommand
