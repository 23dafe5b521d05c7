// tarvik-probe: drives the engine from the command line for benchmarks and black-box tests.
// Output is JSON, one object per line.

#include "ItemJson.h"
#include "MoveCommand.h"
#include "ProbeOptions.h"
#include "RemoveCommand.h"
#include "ScanCommand.h"
#include "StorageCommand.h"

#include "model/FileSizer.h"
#include "model/FolderFingerprint.h"
#include "model/TemporaryFolders.h"
#include "platform/ThreadBudget.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

namespace {

using tarvik::probe::Json;

// Prints FileSizer's counts for path as one JSON line and always returns 0.
int measure(const std::string& path) {
    const auto result = tarvik::model::FileSizer::measure(path);
    Json json = Json::object();
    json["files"] = result.files;
    json["size"] = result.size;
    json["allocated"] = result.allocated;
    json["unreadable"] = result.unreadable;
    json["readable"] = result.readable;
    std::cout << tarvik::probe::line(json) << '\n';
    return 0;
}

// Stoppable::no because nothing in this command can request a stop, so the fingerprint walks the
// whole tree.
int fingerprint(const std::string& path) {
    const auto result = tarvik::model::FolderFingerprint::fingerprint(
        path, tarvik::model::FolderFingerprint::Stoppable::no);
    Json json = Json::object();
    json["files"] = result.files;
    json["bytes"] = result.bytes;
    json["unreadable"] = result.unreadable;
    json["latestChange"] = result.latestChange;
    json["layout"] = result.layout;
    json["stamps"] = result.stamps;
    json["statusStamps"] = result.statusStamps;
    std::cout << tarvik::probe::line(json) << '\n';
    return 0;
}

// The newest change in whole seconds since 1970; null when the tree has no time after 1970.
int newest(const std::string& path) {
    const auto result = tarvik::model::TemporaryFolders::newestChange(path, {});
    Json json = Json::object();
    // Null is set first, so when newestChange finds no time the key is still present, as null.
    json["newest"] = nullptr;
    if (result) {
        // floor rounds toward the earlier second, not toward zero, so 1.7 s after 1970 gives 1 and
        // 0.5 s before gives -1.
        json["newest"] =
            std::chrono::floor<std::chrono::seconds>(result->time_since_epoch()).count();
    }
    std::cout << tarvik::probe::line(json) << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The cap is set before parsing or any command runs, so every thread a scanner later starts
    // falls under it.
    tarvik::platform::ThreadBudget::capThreadReservations(
        tarvik::platform::ThreadBudget::kThreadStack);
    // Skips argv[0], the program name. With argc 0, std::min makes begin and end both argv, giving
    // no arguments; with argc 3 the arguments are argv[1] and argv[2].
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const auto parsed = tarvik::probe::parseOptions(arguments);
    // A parse error prints the message, then the usage text, and exits with 2 without running any
    // command.
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "tarvik-probe: " << *error << '\n' << tarvik::probe::kUsage;
        return 2;
    }
    const auto& options = std::get<tarvik::probe::ProbeOptions>(parsed);
    int status = 0;
    if (options.command == "measure") {
        status = measure(options.operands.front());
    } else if (options.command == "fingerprint") {
        status = fingerprint(options.operands.front());
    } else if (options.command == "newest") {
        status = newest(options.operands.front());
    } else if (options.command == "ask") {
        status = tarvik::probe::runAsk(options, std::cout, std::cerr);
    } else if (options.command == "move") {
        status = tarvik::probe::runMove(options, std::cout, std::cerr);
    } else if (options.command == "remove") {
        status = tarvik::probe::runRemove(options, std::cout, std::cerr);
    } else if (options.command == "check") {
        status = tarvik::probe::runCheck(options, std::cout, std::cerr);
    } else if (options.command == "storage") {
        status = tarvik::probe::runStorage(options, std::cout, std::cerr);
    } else {
        // Any command not named above runs a scan.
        status = tarvik::probe::runScan(options, std::cout, std::cerr);
    }
    // Output that could not be written is no result.
    if (!std::cout.flush()) {
        std::cerr << "tarvik-probe: can't write the output\n";
        return 1;
    }
    return status;
}
