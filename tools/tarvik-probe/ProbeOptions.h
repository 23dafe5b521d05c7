#pragma once
// The probe's command line: one command, its operands and options.

#include "model/CategoryID.h"
#include "platform/SystemPaths.h"
#include "platform/ToolPaths.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tarvik::probe {

struct ProbeOptions {
    std::string command;
    std::vector<std::string> operands;
    // scan, ask and move
    std::optional<std::string> home;
    std::vector<std::string> roots;
    std::optional<std::int64_t> now; // seconds since 1970
    std::vector<model::CategoryID> categories;
    std::optional<bool> fullDiskAccess;
    std::optional<double> stopAfter; // seconds from the start of the scan
    // move only
    std::optional<std::string> to;
    bool compareContents = true; // off only to measure what the comparison costs
    // every command: NAME, PATH pairs in the order given
    std::vector<std::pair<std::string, std::string>> tools;
    std::vector<std::pair<std::string, std::string>> paths;
};

// The arguments after the program name. The options, or what is wrong with them.
std::variant<ProbeOptions, std::string> parseOptions(std::span<const std::string> arguments);

// --tool replaces a tool's candidates; the first --path for a name replaces that entry and
// further ones for the same name are added to it.
void applyOverrides(const ProbeOptions& options, platform::ToolPaths& tools,
                    platform::SystemPaths& systemPaths);

extern const char* const kUsage;

} // namespace tarvik::probe
