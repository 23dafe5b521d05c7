/*
 * Parses the probe's argument list into ProbeOptions and applies its tool and path overrides.
 * parseOptions reads the command first, then walks the rest: words not starting with "--", and
 * every word after a bare "--", become operands, while any other word is an option that consumes
 * the next argument as its value. Options that belong to another command are refused before their
 * value is looked at; applyOption then validates and stores the value. checkOperands runs last,
 * checking operand counts and required options per command. Every error comes back as message text
 * for the caller to print.
 */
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
    "  scan prints one line per category (an item measured in part has \"sizeUnknown\":true);\n"
    "  with --stop-after it requests a stop after SECONDS\n"
    "  and ends with {\"stopped\":BOOL,\"returned\":[ID...],\"missing\":[ID...]}: the\n"
    "  categories whose scanner returned an output and those left out; without\n"
    "  --full-disk-access the home's own file test decides, as in the application\n"
    "       tarvik-probe ask --home H [scan options] ITEM_ID\n"
    "  ask scans as scan does and prints {\"id\":ID,\"category\":ID,\"question\":TEXT}: the\n"
    "  AI-assistant question about the item with that identifier\n"
    "       tarvik-probe move --home H ITEM_ID --to DIR [--compare-contents yes|no]\n"
    "                         [scan options] [--stop-after SECONDS]\n"
    "  move scans (as scan does), then moves the item with that identifier into DIR on another\n"
    "  disk, printing {\"copied\":N,\"total\":N} lines while it copies and at the end\n"
    "  {\"outcome\":\"moved\",\"destination\":PATH,\"leftoversFreed\":BYTES,\n"
    "  \"leftoversKept\":[PATH...][,\"leftoversLeft\":[{\"path\":PATH,\"bytes\":BYTES}...]]\n"
    "  [,\"workLeft\":PATH,\"workLeftBytes\":BYTES]} (the space given back by removing what\n"
    "  moves that never finished left in DIR, where such leftovers that may hold someone's work\n"
    "  were kept, those that couldn't be removed, and this move's work folder when it couldn't\n"
    "  be removed)\n"
    "  or {\"outcome\":\"failed\",\"reason\":TEXT} (which tells of those leftovers too);\n"
    "  --stop-after stops the move; --compare-contents no skips reading the copies back\n"
    "       tarvik-probe remove --home H [--root R]... [--now EPOCH_SECONDS] [--category ID]...\n"
    "                           ID...\n"
    "  remove scans as scan does, then removes the items with the given ids one at a time as a\n"
    "  cleanup does (to the home's Trash, or through docker or the simulator tool), printing\n"
    "  one line per id: {\"id\":ID,\"outcome\":\"movedToTrash\"|\"removedByTool\"|\"failed\",\n"
    "  \"text\":REASON|null}; an id given again is removed again and answered as the engine\n"
    "  answers (\"It no longer exists.\" once its item went)\n"
    "       tarvik-probe check [--home H] PATH\n"
    "  check records PATH as a scan would, then runs the removal checks on it once:\n"
    "  {\"problem\":REASON|null,\"checkSeconds\":S} (S: the checks alone)\n"
    "       tarvik-probe storage --home H [--full-disk-access yes|no]\n"
    "  storage prints the storage analysis of H and the applications folders as one line\n"
    "every command also takes --tool NAME=PATH and --path NAME=PATH (repeatable)\n";

namespace {

// Seconds that still fit the clock's nanoseconds.
constexpr std::int64_t kLatestNow = 9'223'372'035;
// A year: any longer wait is a mistake on the command line.
constexpr double kLongestStopAfter = 31'536'000;

// std::less<> is a transparent comparator, so contains can look up string-like keys without
// building a std::string.
const std::set<std::string, std::less<>> kCommands = {
    "measure", "fingerprint", "newest", "scan", "ask", "remove", "check", "storage", "move"};
const std::set<std::string, std::less<>> kScanOptions = {
    "--home", "--root", "--now", "--category", "--full-disk-access", "--stop-after"};
const std::set<std::string, std::less<>> kStorageOptions = {"--home", "--full-disk-access"};
// parseOptions refuses these for every command but move before isOptionOf is ever consulted.
const std::set<std::string, std::less<>> kMoveOptions = {"--to", "--compare-contents"};

// The command's own options among scan's: all of them for scan, ask and move, all but the stop
// timer for remove, the few that storage shares, and only the home folder for check.
bool isOptionOf(const std::string& command, const std::string& option) {
    // Called only for options found in kScanOptions.
    if (command == "storage") {
        return kStorageOptions.contains(option);
    }
    if (command == "check") {
        return option == "--home";
    }
    if (command == "remove") {
        // remove accepts every scan option except the stop timer, --full-disk-access included.
        return option != "--stop-after";
    }
    // measure, fingerprint and newest fall through to false here, so none of scan's options is
    // accepted by them.
    return command == "scan" || command == "ask" || command == "move";
}

// Splits at the first '=' and needs a non-empty name and a value starting with '/': "NAME=/opt/x"
// gives {"NAME", "/opt/x"}, while "=/x", "NAME=" and "NAME=opt/x" give nullopt. The name can hold
// no '=', the path may.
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
        // Taken as given here; the commands check it through validatedHome. A later --home
        // overwrites an earlier one.
        options.home = value;
    } else if (option == "--root") {
        if (value.empty() || value.front() != '/') {
            return "--root wants an absolute path, not \"" + value + "\"";
        }
        options.roots.push_back(value);
    } else if (option == "--now") {
        std::int64_t seconds = 0;
        // from_chars accepts a leading '-' but no '+' or spaces, and the end check rejects
        // trailing text, so "10s" fails while "-5" is read.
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
        // Repeats are appended, so a category given twice appears twice.
        options.categories.push_back(*category);
    } else if (option == "--full-disk-access") {
        if (value != "yes" && value != "no") {
            return "--full-disk-access wants yes or no, not \"" + value + "\"";
        }
        // Left unset when the option is absent, which the scan treats differently from an explicit
        // no.
        options.fullDiskAccess = value == "yes";
    } else if (option == "--to") {
        if (value.empty() || value.front() != '/') {
            return "--to wants an absolute path, not \"" + value + "\"";
        }
        options.to = value;
    } else if (option == "--compare-contents") {
        if (value != "yes" && value != "no") {
            return "--compare-contents wants yes or no, not \"" + value + "\"";
        }
        options.compareContents = value == "yes";
    } else if (option == "--stop-after") {
        double seconds = 0;
        // With fixed format "1.5" is read but "1e3" stops at the "e" and fails the end check. The
        // test is written as !(seconds >= 0) so that a parsed NaN is refused too; an infinity
        // fails the upper bound.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(),
                                                  seconds, std::chars_format::fixed);
        if (error != std::errc{} || end != value.data() + value.size() || !(seconds >= 0) ||
            seconds > kLongestStopAfter) {
            return "--stop-after wants seconds (0 or more), not \"" + value + "\"";
        }
        options.stopAfter = seconds;
    } else {
        // Reached for any "--" word no branch knows, such as "--verbose"; when such a word is the
        // last argument, the missing-value check in parseOptions fires first.
        return "unknown option " + option;
    }
    return std::nullopt;
}

// Runs after every argument is read, so required options may appear anywhere on the line.
std::optional<std::string> checkOperands(const ProbeOptions& options) {
    if (options.command == "scan" || options.command == "storage") {
        if (!options.operands.empty()) {
            return options.command + " takes no operands";
        }
        if (!options.home) {
            return options.command + " needs --home";
        }
    } else if (options.command == "ask") {
        if (options.operands.size() != 1) {
            return "ask takes one ITEM_ID";
        }
        if (!options.home) {
            return "ask needs --home";
        }
    } else if (options.command == "move") {
        if (options.operands.size() != 1) {
            return "move takes one ITEM_ID";
        }
        if (!options.home || !options.to) {
            return "move needs --home and --to";
        }
    } else if (options.command == "remove") {
        // remove reports a missing --home before missing ids.
        if (!options.home) {
            return std::string("remove needs --home");
        }
        if (options.operands.empty()) {
            return std::string("remove needs the ID of at least one item");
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
    // The command must be the first word; "--home H scan" is refused as the unknown command
    // "--home".
    options.command = arguments.front();
    if (!kCommands.contains(options.command)) {
        return "unknown command \"" + options.command + "\"";
    }
    bool optionsEnded = false;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // Any word not starting with "--" counts as an operand, even "-x". A value, however, is
        // taken at ++index below whatever it looks like, so "--home --root" sets the home to
        // "--root".
        if (optionsEnded || !argument.starts_with("--")) {
            options.operands.push_back(argument);
            continue;
        }
        // A bare "--" lets later operands start with "--".
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (kMoveOptions.contains(argument) && options.command != "move") {
            return argument + " is an option of move only";
        }
        if (kScanOptions.contains(argument) && !isOptionOf(options.command, argument)) {
            // The message wording depends on whether storage shares the refused option.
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
    // Each --tool is passed to tools.set in the order given.
    for (const auto& [name, path] : options.tools) {
        tools.set(name, path);
    }
    // Names already replaced in this call: the first --path for a name starts from an empty list,
    // discarding the standard entry, and each later one reads the current list back and appends.
    // "--path X=/a --path X=/b" leaves X as [/a, /b].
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
