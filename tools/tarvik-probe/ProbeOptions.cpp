#include "ProbeOptions.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace tarvik::probe {

const char* const kUsage =
    "usage: tarvik-probe measure PATH\n"
    "       tarvik-probe fingerprint PATH\n"
    "       tarvik-probe newest PATH\n"
    "       tarvik-probe scan --home H [--root R]... [--now EPOCH_SECONDS] [--category ID]...\n"
    "                         [--full-disk-access yes|no] [--stop-after SECONDS]\n"
    "  scan prints one line per category; with --stop-after it requests a stop after SECONDS\n"
    "  and ends with {\"stopped\":BOOL,\"returned\":[ID...],\"missing\":[ID...]}: the\n"
    "  categories whose scanner returned an output and those left out; without\n"
    "  --full-disk-access the home's own file test decides, as in the application\n"
    "       tarvik-probe storage --home H [--full-disk-access yes|no]\n"
    "  storage prints the storage analysis of H and the applications folders as one line\n"
    "every command also takes --tool NAME=PATH and --path NAME=PATH (repeatable)\n";

namespace {

// Seconds that still fit the clock's nanoseconds.
constexpr std::int64_t kLatestNow = 9'223'372'035;
// A year: any longer wait is a mistake on the command line.
constexpr double kLongestStopAfter = 31'536'000;

const std::set<std::string, std::less<>> kCommands = {"measure", "fingerprint", "newest", "scan",
                                                      "storage"};
const std::set<std::string, std::less<>> kScanOptions = {
    "--home", "--root", "--now", "--category", "--full-disk-access", "--stop-after"};
const std::set<std::string, std::less<>> kStorageOptions = {"--home", "--full-disk-access"};

// The command's own options: scan's, or the few that storage shares with it.
bool isOptionOf(const std::string& command, const std::string& option) {
    if (command == "storage") {
        return kStorageOptions.contains(option);
    }
    return command == "scan";
}

std::optional<std::pair<std::string, std::string>> namedPath(const std::string& text) {
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 >= text.size() ||
        text[equals + 1] != '/') {
        return std::nullopt;
    }
    return std::pair{text.substr(0, equals), text.substr(equals + 1)};
}

// Applies one option with its value; an error text when the value doesn't fit.
std::optional<std::string> applyOption(const std::string& option, const std::string& value,
                                       ProbeOptions& options) {
    if (option == "--tool" || option == "--path") {
        auto pair = namedPath(value);
        if (!pair) {
            return option + " wants NAME=/ABSOLUTE/PATH, not \"" + value + "\"";
        }
        (option == "--tool" ? options.tools : options.paths).push_back(std::move(*pair));
    } else if (option == "--home") {
        options.home = value;
    } else if (option == "--root") {
        if (value.empty() || value.front() != '/') {
            return "--root wants an absolute path, not \"" + value + "\"";
        }
        options.roots.push_back(value);
    } else if (option == "--now") {
        std::int64_t seconds = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (error != std::errc{} || end != value.data() + value.size() || seconds > kLatestNow ||
            seconds < -kLatestNow) {
            return "--now wants seconds since 1970, not \"" + value + "\"";
        }
        options.now = seconds;
    } else if (option == "--category") {
        const auto category = model::categoryFromRawValue(value);
        if (!category) {
            return "unknown category \"" + value + "\"";
        }
        options.categories.push_back(*category);
    } else if (option == "--full-disk-access") {
        if (value != "yes" && value != "no") {
            return "--full-disk-access wants yes or no, not \"" + value + "\"";
        }
        options.fullDiskAccess = value == "yes";
    } else if (option == "--stop-after") {
        double seconds = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(),
                                                  seconds, std::chars_format::fixed);
        if (error != std::errc{} || end != value.data() + value.size() || !(seconds >= 0) ||
            seconds > kLongestStopAfter) {
            return "--stop-after wants seconds (0 or more), not \"" + value + "\"";
        }
        options.stopAfter = seconds;
    } else {
        return "unknown option " + option;
    }
    return std::nullopt;
}

std::optional<std::string> checkOperands(const ProbeOptions& options) {
    if (options.command == "scan" || options.command == "storage") {
        if (!options.operands.empty()) {
            return options.command + " takes no operands";
        }
        if (!options.home) {
            return options.command + " needs --home";
        }
    } else if (options.operands.size() != 1) {
        return options.command + " takes one PATH";
    }
    return std::nullopt;
}

} // namespace

std::variant<ProbeOptions, std::string> parseOptions(std::span<const std::string> arguments) {
    if (arguments.empty()) {
        return std::string("no command");
    }
    ProbeOptions options;
    options.command = arguments.front();
    if (!kCommands.contains(options.command)) {
        return "unknown command \"" + options.command + "\"";
    }
    bool optionsEnded = false;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (optionsEnded || !argument.starts_with("--")) {
            options.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (kScanOptions.contains(argument) && !isOptionOf(options.command, argument)) {
            return argument + (kStorageOptions.contains(argument)
                                   ? " is an option of scan and storage only"
                                   : " is an option of scan only");
        }
        if (index + 1 >= arguments.size()) {
            return argument + " needs a value";
        }
        if (auto error = applyOption(argument, arguments[++index], options)) {
            return *error;
        }
    }
    if (auto error = checkOperands(options)) {
        return *error;
    }
    return options;
}

void applyOverrides(const ProbeOptions& options, platform::ToolPaths& tools,
                    platform::SystemPaths& systemPaths) {
    for (const auto& [name, path] : options.tools) {
        tools.set(name, path);
    }
    std::set<std::string> replaced;
    for (const auto& [name, path] : options.paths) {
        std::vector<std::string> entry;
        if (replaced.contains(name)) {
            entry = systemPaths.get(name);
        }
        replaced.insert(name);
        entry.push_back(path);
        systemPaths.set(name, std::move(entry));
    }
}

} // namespace tarvik::probe
