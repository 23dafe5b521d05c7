#pragma once
// The docker command line: where the program is, which local daemon it may talk to, and one
// command addressed to that daemon.

#include "model/ProcessRunner.h"
#include "platform/ToolPaths.h"

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::scanners::DockerCommand {

// The first docker candidate of tools that is an executable file, a "~/" candidate taken inside
// home; nothing when none is. The search path of the environment is never consulted.
std::optional<std::string> executable(const platform::ToolPaths& tools, const std::string& home);

// The DOCKER_HOST variable of this process, when set.
std::optional<std::string> environmentHost();

// The local docker host: hostVariable alone decides when it is set and not empty (itself when it
// begins with "unix://", else nothing, without running docker); otherwise docker's current
// context is asked (20 seconds) and its endpoint is the answer when it begins with "unix://".
// Nothing when docker talks to another computer or the answer can't be learnt; when docker
// couldn't even be started, notStarted (if given) receives why.
std::optional<std::string>
localHost(const std::string& docker, const std::optional<std::string>& hostVariable,
          std::stop_token stop, std::optional<model::ProcessRunner::Failure>* notStarted = nullptr);

inline constexpr std::chrono::seconds kCommandTimeout{30};

// Runs docker with "--host", host, then arguments, without extra environment. A non-zero status
// and a time-out come back as the Output; only a program that can't start is a Failure.
model::ProcessRunner::Result run(const std::string& docker, const std::string& host,
                                 const std::vector<std::string>& arguments, std::stop_token stop,
                                 std::chrono::milliseconds timeout = kCommandTimeout);

// The standard output of a run that answered: started, ended with status 0, no time-out.
std::optional<std::string> answer(const model::ProcessRunner::Result& result);

} // namespace tarvik::scanners::DockerCommand
