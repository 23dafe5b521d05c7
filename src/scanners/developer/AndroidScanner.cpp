/*
 * Lists Android developer data: the items from the known Android locations, plus one item per
 * folder ending in ".avd" under ~/.android/avd. Each emulator is sized, dated by its folder's
 * change time, and given trash targets for its folder and for the ".ini" file beside it. Running
 * emulators are found by parsing the ps process list, which is only run when emulators exist. When
 * that list can't be read, every emulator is locked; on a shortage the category returns only a
 * not-scanned note. Items from both sources are sorted together by size.
 */
#include "scanners/developer/AndroidScanner.h"

#include "model/Concurrency.h"
#include "model/FileInfo.h"
#include "model/FileSizer.h"
#include "model/FileTarget.h"
#include "model/NotScanned.h"
#include "model/ProcessRunner.h"
#include "model/RelativeDate.h"
#include "model/Text.h"
#include "platform/Timestamps.h"
#include "scanners/KnownFolder.h"
#include "scanners/RowOrder.h"
#include "scanners/developer/DeveloperTools.h"
#include "scanners/developer/KnownLocations.h"
#include "scanners/developer/LocationScanner.h"

#include <algorithm>
#include <chrono>

#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

using model::CleanupItem;

constexpr std::chrono::seconds kProcessListTimeout{10};

// Empty pieces are skipped, so runs of separators and a trailing separator add nothing; "a  b "
// split on ' ' gives "a" and "b".
std::vector<std::string> pieces(const std::string& text, char separator) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            result.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return result;
}

// The name without its extension: the last "." and what follows, unless the name starts there.
std::string withoutExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // "Pixel_7.avd" gives "Pixel_7"; a dot at position 0 marks a hidden name such as ".avd", which
    // is kept whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::optional<CleanupItem> emulatorItem(const std::string& folder, const std::string& name,
                                        const model::ScanContext& context,
                                        const std::optional<std::set<std::string>>& running,
                                        std::stop_token stop) {
    const std::string base = withoutExtension(name);
    const std::string avdPath = folder + "/" + name;
    const model::FileSizer::Measurement measured =
        model::FileSizer::measure(avdPath, context.progress.get(), std::move(stop));
    // An emulator whose folder can't be measured as readable is left out.
    if (!measured.readable) {
        return std::nullopt;
    }
    auto first = model::FileTarget::identity(avdPath);
    if (!first) {
        return std::nullopt;
    }
    // The emulator folder is the required target; the ".ini" file with the same base name is added
    // only when it can be identified.
    model::TrashRemoval removal{{std::move(*first)}};
    if (auto description = model::FileTarget::identity(folder + "/" + base + ".ini")) {
        removal.targets.push_back(std::move(*description));
    }
    std::optional<std::chrono::system_clock::time_point> date;
    struct stat status {};
    if (::lstat(avdPath.c_str(), &status) == 0) {
        // The date is the folder's own modification time, not the newest file inside it.
        date = platform::saturatingDate(status.st_mtim);
    }
    std::string title = base;
    // Underscores become spaces in the title, so "Pixel_7_API_34" reads "Pixel 7 API 34".
    std::replace(title.begin(), title.end(), '_', ' ');
    std::vector<std::string> facts{model::Text::localized("Android emulator with its apps and data",
                                                          "Detail of an Android emulator row")};
    if (date) {
        facts.push_back(model::Text::localized(
            "changed %@", "Fact in a row's detail line; %@ is a relative date like '3 months ago'",
            {model::relativeDescription(*date, context.now)}));
    }
    CleanupItem item;
    item.id = avdPath;
    item.category = model::CategoryID::android;
    item.title = std::move(title);
    item.badge = model::Text::localized("Emulator", "Badge of an Android emulator (AVD) row");
    item.detail = model::Text::joined(facts);
    item.size = measured.allocated;
    item.removal = std::move(removal);
    // With no process list every emulator is locked; otherwise the base name is matched against
    // the names taken from ps.
    if (!running || running->contains(base)) {
        item.lockedReason = model::Text::localized("Running. Quit it to remove it.",
                                                   "Why a running app can't be selected");
    }
    item.date = date;
    return item;
}

} // namespace

std::set<std::string> AndroidScanner::emulatorNames(const std::string& processList) {
    std::set<std::string> names;
    for (const std::string& line : pieces(processList, '\n')) {
        // Only lines that name an emulator or qemu process are parsed, so "-avd" and "@" tokens of
        // other programs are ignored.
        if (line.find("qemu-system") == std::string::npos &&
            line.find("emulator") == std::string::npos) {
            continue;
        }
        const std::vector<std::string> tokens = pieces(line, ' ');
        for (std::size_t index = 0; index < tokens.size(); ++index) {
            // Both launch forms yield the name: "emulator -avd Pixel_7" and "emulator @Pixel_7"
            // each give "Pixel_7". A lone "@" is skipped.
            if (tokens[index] == "-avd" && index + 1 < tokens.size()) {
                names.insert(tokens[index + 1]);
            }
            if (tokens[index].size() >= 2 && tokens[index].front() == '@') {
                names.insert(tokens[index].substr(1));
            }
        }
    }
    return names;
}

std::optional<std::set<std::string>> AndroidScanner::runningAVDs(const platform::ToolPaths& tools,
                                                                 std::stop_token stop,
                                                                 bool* wasShort) {
    const auto result =
        model::ProcessRunner::run(toolPath(tools, "ps"), {"-axww", "-o", "command="},
                                  kProcessListTimeout, {}, std::move(stop));
    // The shortage flag is set from the result whatever else happens, which lets the caller tell a
    // shortage apart from other failures.
    if (wasShort != nullptr) {
        *wasShort = model::ProcessRunner::isShortage(result);
    }
    const auto* output = std::get_if<model::ProcessRunner::Output>(&result);
    // A result with no output, a nonzero status or a timeout returns no set, and the item builder
    // then treats every emulator as running.
    if (output == nullptr || output->status != 0 || output->timedOut) {
        return std::nullopt;
    }
    return emulatorNames(output->output);
}

model::ScanResults AndroidScanner::scan(const model::ScanContext& context,
                                        std::stop_token stop) const {
    model::ScanResults located =
        LocationScanner(model::CategoryID::android, KnownLocations::android()).scan(context, stop);
    model::ScanOutput output = std::move(located[model::CategoryID::android]);

    const std::string folder = context.home + "/.android/avd";
    std::vector<std::string> names = model::FileInfo::children(folder);
    // Emulators are dropped when the avd folder is not a known folder of this home, but the
    // located items stay.
    if (!isKnownFolder(context.home, folder)) {
        names.clear();
    }
    // Other entries, such as the ".ini" files, are removed here, so only ".avd" names become rows.
    std::erase_if(names, [](const std::string& name) { return !name.ends_with(".avd"); });
    bool wasShort = false;
    const std::optional<std::set<std::string>> running =
        names.empty() ? std::optional<std::set<std::string>>(std::set<std::string>{})
                      : runningAVDs(context.tools, stop, &wasShort);
    // A shortage discards the located items as well, returning only the not-scanned note.
    if (wasShort) {
        // Every emulator would read as running: ps was never asked.
        return {{model::CategoryID::android, {{}, {model::notScannedNote()}, std::nullopt}}};
    }
    // Up to four emulators are measured at once, and those that yield no item are skipped.
    for (auto& item : model::Concurrency::map(names, 4, stop, [&](const std::string& name) {
             return emulatorItem(folder, name, context, running, stop);
         })) {
        if (item) {
            output.items.push_back(std::move(*item));
        }
    }
    // Located items and emulator items are sorted together.
    sortBySize(output.items);
    return {{model::CategoryID::android, std::move(output)}};
}

} // namespace tarvik::scanners
