#pragma once
// The question a person pastes into an AI assistant to learn whether found items are safe to
// remove: one item with the largest contents of its folders, or a numbered list of one
// category's items. Plain text, one fact per line, in the interface language.

#include "model/CategoryID.h"
#include "model/CleanupItem.h"
#include "model/Removal.h"

#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::services::AIPrompt {

// What the question tells of the running system and the languages. currentEnvironment() reads
// it from the system; tests give their own.
struct Environment {
    std::string systemName;                    // "Debian GNU/Linux 12"
    std::string machine;                       // "x86_64"
    std::optional<std::string> personLanguage; // the first preferred locale, such as "fr_FR.UTF-8"
    std::string interfaceLanguage;             // the code of the language the interface shows
};

// The running system, the person's first preferred language, and the interface language that
// the launch choice and the preferred languages give (model::AppLanguage::interfaceLanguage).
Environment currentEnvironment(const std::optional<std::string>& launchChoice);

// The question about one item. Lists and measures the entries of the item's first three folders
// (links not followed, other devices not entered), which may take a while on large trees: call
// it off the main thread. After a stop, entries not yet measured are left out. Never fails.
std::string make(const model::CleanupItem& item, const Environment& environment,
                 std::stop_token stop = {});

// The question about items of category, numbered in the order given; names at most 150 items
// and four paths of each. Reads no files.
std::string makeBatch(std::span<const model::CleanupItem> items, model::CategoryID category,
                      const Environment& environment);

// How the item goes, as the question says it: "moves it to the Trash (...)", "runs `docker rm
// 0123456789ab` (permanent)", ...
std::string removalDescription(const model::Removal& removal);

// "Linux: Debian GNU/Linux 12, x86_64."
std::string systemLine(const Environment& environment);

// "Answer in English." in the interface language when the person's language is the interface's,
// else "Answer in <the English name of the person's language>."
std::string answerLanguageLine(const Environment& environment);

// The listing lines of the largest entries of the first three folders among paths: the 400
// first-listed entries of each measured, the 20 largest shown, and a line counting the rest.
std::vector<std::string> listing(const std::vector<std::string>& paths, std::stop_token stop = {});

} // namespace tarvik::services::AIPrompt
