/*
 * Builds the text of a question about cleanup items, meant to be pasted into an AI chat. make
 * describes one item in detail, and makeBatch gives a numbered list of items from one category.
 * Both gather lines in a vector and join them with newlines. The app's own sentences pass through
 * forCopying, while file names and paths are inserted as they are. make also lists the largest
 * entries of up to three of the item's folders, measuring each on disk, so it can take time and
 * honours the stop token; currentEnvironment supplies the system and language facts stated near
 * the end.
 */
#include "services/AIPrompt.h"

#include "model/AppLanguage.h"
#include "model/ByteCountFormatter.h"
#include "model/FileInfo.h"
#include "model/FileSizer.h"
#include "model/PathDisplay.h"
#include "model/Safety.h"
#include "model/Text.h"
#include "platform/PathText.h"
#include "platform/SystemInfo.h"
#include "scanners/developer/XcodeArchives.h"
#include "services/LanguageNames.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <variant>

namespace tarvik::services::AIPrompt {

namespace {

using model::Text::forCopying;
using model::Text::localized;

// At most three of an item's paths are listed, at most 400 entries of each are measured, and the
// 20 largest of those are shown.
constexpr std::size_t kListedFolders = 3;
constexpr std::size_t kMeasuredEntries = 400;
constexpr std::size_t kShownEntries = 20;
// A batch numbers at most 150 items with at most four paths each; identifiers are cut to 12
// characters.
constexpr std::size_t kListedItems = 150;
constexpr std::size_t kPathsPerItem = 4;
constexpr std::size_t kShortIdentifier = 12;

// Spaced em dash separating the parts of one line.
constexpr const char* kDash = " \u2014 ";

// No newline follows the last line; an empty vector gives an empty string, and an empty element
// gives a blank line.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) {
            text += '\n';
        }
        text += lines[index];
    }
    return text;
}

// The first count characters (code points, not bytes) of text.
std::string firstCharacters(const std::string& text, std::size_t count) {
    // Each step takes one lead byte and then every continuation byte (10xxxxxx); "héllo" with
    // count 2 gives "hé", three bytes; a count beyond the text's length gives all of it.
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            ++end;
        }
    }
    return text.substr(0, end);
}

std::string withoutEvery(std::string text, std::string_view part) {
    // Each search restarts from the front, so a part that forms again after an erase is removed
    // too: "sha256:abc" becomes "abc".
    for (auto found = text.find(part); found != std::string::npos; found = text.find(part)) {
        text.erase(found, part.size());
    }
    return text;
}

std::string commandSentence(const std::string& command) {
    return localized("runs `%@` (permanent)",
                     "How an item is removed, for the AI question. The placeholder is a command "
                     "line; keep the backticks.",
                     {command});
}

std::string imageRemoval(const std::string& command, std::int64_t stoppedContainers) {
    // With no stopped containers the sentence names only the command.
    if (stoppedContainers <= 0) {
        return commandSentence(command);
    }
    // The count chooses between the plural and singular forms and also fills the number.
    return model::Text::localizedCount(
        "runs `%@` after `docker rm` of %lld stopped containers (permanent)",
        "runs `%@` after `docker rm` of %lld stopped container (permanent)",
        "How a Docker image is removed, for the AI question: the command line, then the number "
        "of stopped containers removed first. Keep the backticks.",
        stoppedContainers, {command, stoppedContainers});
}

std::string dockerDescription(const model::DockerOperation& operation) {
    return std::visit(
        [](const auto& object) -> std::string {
            using T = std::decay_t<decltype(object)>;
            if constexpr (std::is_same_v<T, model::DockerContainer>) {
                return commandSentence("docker rm " + firstCharacters(object.id, kShortIdentifier));
            } else if constexpr (std::is_same_v<T, model::DockerImage>) {
                // Every "sha256:" is stripped first so the 12 kept characters are hash digits
                // rather than the prefix.
                const std::string id = withoutEvery(object.id, "sha256:");
                return imageRemoval("docker rmi " + firstCharacters(id, kShortIdentifier),
                                    static_cast<std::int64_t>(object.stoppedContainers.size()));
            } else if constexpr (std::is_same_v<T, model::DockerVolume>) {
                return commandSentence("docker volume rm " + object.name);
            } else {
                // The one remaining operation: the whole build cache is pruned.
                return commandSentence("docker builder prune --all --force");
            }
        },
        operation);
}

struct MeasuredEntry {
    std::string name;
    std::int64_t size = 0;
    bool isFolder = false;
};

void appendFolderListing(const std::string& folder, const std::string& prefix,
                         std::vector<std::string>& lines, std::stop_token stop) {
    // Only the first 400 names, in the order children returns them, are measured; in a larger
    // folder the shown entries are the largest of those 400.
    const std::vector<std::string> names = model::FileInfo::children(folder);
    std::vector<MeasuredEntry> measured;
    measured.reserve(std::min(names.size(), kMeasuredEntries));
    for (std::size_t index = 0; index < names.size() && index < kMeasuredEntries; ++index) {
        // A stop ends measuring early; what was measured so far is still sorted and shown.
        if (stop.stop_requested()) {
            break;
        }
        const std::string path = platform::childPath(folder, names[index]);
        measured.push_back({names[index], model::FileSizer::measure(path, nullptr, stop).allocated,
                            model::FileInfo::isFolder(path)});
    }
    // Largest first; stable_sort keeps the listing order among equal sizes.
    std::stable_sort(
        measured.begin(), measured.end(),
        [](const MeasuredEntry& a, const MeasuredEntry& b) { return a.size > b.size; });
    for (std::size_t index = 0; index < measured.size() && index < kShownEntries; ++index) {
        const MeasuredEntry& entry = measured[index];
        lines.push_back("- " + prefix + entry.name + (entry.isFolder ? "/" : "") + kDash +
                        forCopying(model::formatBytes(entry.size)));
    }
    // The remainder counts every name past the 20 shown, measured or not: 1,000 entries give 20
    // lines and "980 more entries".
    if (names.size() > kShownEntries) {
        const auto more = static_cast<std::int64_t>(names.size() - kShownEntries);
        lines.push_back(forCopying(model::Text::localizedCount(
            "- \u2026 %lld more entries", "- \u2026 %lld more entry",
            "Last line of a folder's listing in the AI question: how many entries were not shown.",
            more, {more})));
    }
}

// The item's title as the question gives it: a title that is the name of one of its files is
// that name exactly, marks of its own and all; a title of ours is taken without the window's.
std::string copiedTitle(const model::CleanupItem& item) {
    for (const std::string& path : model::removalPaths(item.removal)) {
        if (platform::lastComponent(path) == item.title) {
            return item.title;
        }
    }
    return forCopying(item.title);
}

// The item's texts as the window shows them, without its marks; its name and paths as they are.
std::string itemLine(const model::CleanupItem& item) {
    // copiedTitle already settled the title's text, so only size and detail go through forCopying
    // here.
    std::string line =
        copiedTitle(item) + kDash + forCopying(model::formatBytes(item.size) + kDash + item.detail);
    const std::vector<std::string> paths = model::removalPaths(item.removal);
    if (!paths.empty()) {
        line += kDash;
        // Paths are abbreviated for display; six paths show four, then "; …".
        for (std::size_t index = 0; index < paths.size() && index < kPathsPerItem; ++index) {
            line += (index > 0 ? "; " : "") + model::PathDisplay::abbreviated(paths[index]);
        }
        if (paths.size() > kPathsPerItem) {
            line += "; \u2026";
        }
    }
    return line;
}

// These kinds are removed by a command rather than moved to the Trash; makeBatch uses this to
// choose its removal sentence.
bool isRemovedByTool(const model::CleanupItem& item) {
    return std::holds_alternative<model::DockerRemoval>(item.removal) ||
           std::holds_alternative<model::SimulatorDevice>(item.removal) ||
           std::holds_alternative<model::SimulatorRuntime>(item.removal);
}

std::string categoryLine(model::CategoryID category) {
    return forCopying(localized("Tarvik category: %@. %@",
                                "AI question: the category's title, then its explanation.",
                                {model::title(category), model::explanation(category)}));
}

void appendQuestions(std::vector<std::string>& lines) {
    // Taken by value so each sentence can be moved into forCopying.
    for (std::string line :
         {localized("Please tell me:", "AI question: introduces the numbered questions."),
          localized("1. What this is and which app or tool uses it.",
                    "AI question: first question about the item."),
          localized("2. What breaks or is lost if I remove it, and whether it comes back on its "
                    "own.",
                    "AI question: second question about the item."),
          localized("3. How I could restore it if I need it later.",
                    "AI question: third question about the item."),
          localized("4. Your recommendation: remove, keep, or check something first (say "
                    "exactly what to check).",
                    "AI question: fourth question about the item.")}) {
        lines.push_back(forCopying(std::move(line)));
    }
}

} // namespace

Environment currentEnvironment(const std::optional<std::string>& launchChoice) {
    const auto system = platform::SystemInfo::operatingSystem();
    const std::vector<std::string> preferred = platform::SystemInfo::preferredLanguages();
    Environment environment;
    environment.systemName = system.name;
    environment.machine = system.machine;
    // The person's language is the first preferred one, left empty when none is listed.
    if (!preferred.empty()) {
        environment.personLanguage = preferred.front();
    }
    environment.interfaceLanguage =
        std::string(model::AppLanguage::interfaceLanguage(launchChoice, preferred));
    return environment;
}

std::string removalDescription(const model::Removal& removal) {
    return std::visit(
        [](const auto& kind) -> std::string {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, model::TrashRemoval>) {
                return localized(
                    "moves it to the Trash (it can be put back until the Trash is emptied)",
                    "How an item is removed, for the AI question.");
            } else if constexpr (std::is_same_v<T, model::DockerRemoval>) {
                return dockerDescription(kind.operation);
            } else if constexpr (std::is_same_v<T, model::SimulatorDevice>) {
                return commandSentence("xcrun simctl delete " + kind.udid);
            } else if constexpr (std::is_same_v<T, model::SimulatorRuntime>) {
                return commandSentence("xcrun simctl runtime delete " + kind.id);
            } else {
                // Every removal kind not matched above falls to this sentence.
                return localized("empties the Trash (permanent)",
                                 "How the Trash row is removed, for the AI question.");
            }
        },
        removal);
}

std::string systemLine(const Environment& environment) {
    return localized("Linux: %@, %@.",
                     "AI question: the running system. The placeholders are the system's name "
                     "with its version, and the processor type.",
                     {environment.systemName, environment.machine});
}

std::string answerLanguageLine(const Environment& environment) {
    // Both languages are reduced to codes, "en" when a code can't be found; matching codes give
    // the sentence in the interface's own translation.
    const std::string person =
        environment.personLanguage
            ? platform::SystemInfo::languageCode(*environment.personLanguage).value_or("en")
            : std::string("en");
    const std::string interface =
        platform::SystemInfo::languageCode(environment.interfaceLanguage).value_or("en");
    if (person == interface) {
        return localized("Answer in English.",
                         "Last line of the AI question. Name the language of this translation.");
    }
    // Otherwise the English name of the person's language is spelled out, or English when
    // LanguageNames has none: a person on "fr" with a "de" interface gets "Answer in " plus the
    // name for "fr".
    const auto name = LanguageNames::english(person);
    return "Answer in " + std::string(name.value_or("English")) + ".";
}

std::vector<std::string> listing(const std::vector<std::string>& paths, std::stop_token stop) {
    std::vector<std::string> lines;
    // One path lists its entries bare; several prefix each entry with its folder's last component
    // and "/" so the entries stay apart.
    const bool prefixed = paths.size() != 1;
    for (std::size_t index = 0; index < paths.size() && index < kListedFolders; ++index) {
        const std::string& folder = paths[index];
        if (stop.stop_requested()) {
            break;
        }
        // A path that is not a folder is skipped but still uses one of the three turns.
        if (!model::FileInfo::isFolder(folder)) {
            continue;
        }
        appendFolderListing(
            folder, prefixed ? platform::lastComponent(folder) + "/" : std::string(), lines, stop);
    }
    return lines;
}

std::string make(const model::CleanupItem& item, const Environment& environment,
                 std::stop_token stop) {
    std::vector<std::string> lines;
    lines.push_back(
        forCopying(localized("I'm cleaning up my computer with Tarvik and want to know whether "
                             "it's safe to remove this item.",
                             "First line of the AI question about one item.")));
    // Empty element that joinedLines turns into a blank line.
    lines.emplace_back();
    // Our texts and the values are formatted as the window shows them: the question takes
    // them without the window's marks. The item's name and its paths are given as they are.
    if (item.badge) {
        // The localized template goes through forCopying before filling, so the title inserted by
        // copiedTitle is not altered by it.
        lines.push_back(model::Text::format(
            forCopying(localized("Item: %@ (%@)", "AI question: the item's title and its badge.")),
            {copiedTitle(item), forCopying(*item.badge)}));
    } else {
        lines.push_back(
            model::Text::format(forCopying(localized("Item: %@", "AI question: the item's title.")),
                                {copiedTitle(item)}));
    }
    lines.push_back(categoryLine(item.category));
    lines.push_back(forCopying(
        localized("Tarvik's note: %@", "AI question: the item's detail line.", {item.detail})));
    lines.push_back(
        forCopying(localized("Tarvik's safety hint: %@", "AI question: the item's safety label.",
                             {model::title(item.safety())})));
    lines.push_back(forCopying(localized("Size on disk: %@", "AI question: the item's size.",
                                         {model::formatBytes(item.size)})));
    // The date line appears only when the item has a date.
    if (item.date) {
        lines.push_back(forCopying(localized(
            "Last changed or used: %@",
            "AI question: the item's date; %@ is a date and time like “Dec 15, 2026 at 3:07 PM”",
            {scanners::XcodeArchives::dateAndTime(*item.date)})));
    }
    lines.push_back(forCopying(localized("How Tarvik would remove it: %@",
                                         "AI question: how the item would be removed.",
                                         {removalDescription(item.removal)})));
    // Unlike batch lines, every path is given in full, without abbreviation or limit.
    const std::vector<std::string> paths = model::removalPaths(item.removal);
    if (!paths.empty()) {
        lines.push_back(
            forCopying(localized("Paths:", "AI question: heading of the item's paths.")));
        for (const std::string& path : paths) {
            lines.push_back("- " + path);
        }
    }
    // The heading is left out when no listed path is a folder or a stop came before any entry was
    // measured.
    if (const auto contents = listing(paths, stop); !contents.empty()) {
        lines.push_back(forCopying(localized(
            "Largest contents:", "AI question: heading of the largest entries of its folders.")));
        lines.insert(lines.end(), contents.begin(), contents.end());
    }
    lines.push_back(forCopying(systemLine(environment)));
    lines.emplace_back();
    appendQuestions(lines);
    lines.push_back(forCopying(answerLanguageLine(environment)));
    return joinedLines(lines);
}

std::string makeBatch(std::span<const model::CleanupItem> items, model::CategoryID category,
                      const Environment& environment) {
    std::vector<std::string> lines;
    lines.push_back(
        forCopying(localized("I'm cleaning up my computer with Tarvik. For each item below, tell "
                             "me whether it's safe to remove.",
                             "First line of the AI question about a list of items.")));
    lines.emplace_back();
    lines.push_back(categoryLine(category));
    // One tool-removed item is enough to choose the permanent-removal sentence for the whole list.
    lines.push_back(forCopying(
        std::any_of(items.begin(), items.end(), isRemovedByTool)
            ? localized("Removal: some items are removed permanently by their tool.",
                        "AI question about a list: some items don't go to the Trash.")
            : localized("Removal: everything goes to the Trash (it can be put back until the "
                        "Trash is emptied).",
                        "AI question about a list: every item goes to the Trash.")));
    lines.push_back(forCopying(systemLine(environment)));
    lines.emplace_back();
    // Numbering starts at 1 so the answer's numbers match the list.
    for (std::size_t index = 0; index < items.size() && index < kListedItems; ++index) {
        lines.push_back(std::to_string(index + 1) + ". " + itemLine(items[index]));
    }
    // 200 items give 150 numbered lines and "(50 more not listed)".
    if (items.size() > kListedItems) {
        const auto more = static_cast<std::int64_t>(items.size() - kListedItems);
        lines.push_back(forCopying(model::Text::localizedCount(
            "(%lld more not listed)", "(%lld more not listed)",
            "AI question about a list: how many items were left out.", more, {more})));
    }
    lines.emplace_back();
    lines.push_back(forCopying(localized(
        "Answer as a table: number, item, verdict (Remove / Keep / Check), and one short reason. "
        "For Check, say exactly what to check (for example, whether saved passwords are synced "
        "elsewhere). Then list the numbers to remove.",
        "AI question about a list: how to answer.")));
    lines.push_back(forCopying(answerLanguageLine(environment)));
    return joinedLines(lines);
}

} // namespace tarvik::services::AIPrompt
