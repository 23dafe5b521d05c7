/*
 * Looks through a leftover's places for signs of personal data and reports them as localized
 * kinds. userDataSigns walks only places under Application Support or Containers. Each place gets
 * a fresh PlaceWalk, and all of them share one Signs, so kinds accumulate without duplicates while
 * each place has its own entry budget. PlaceWalk recognizes browser files, measures Documents
 * folders, spots large database files and skips web cache folders. When the budget runs out or the
 * stop comes, it marks the result not fully checked, which userData and notFullyCheckedText then
 * report.
 */
#include "scanners/everyday/PersonalDataSigns.h"

#include "model/FileSizer.h"
#include "model/Text.h"
#include "scanners/everyday/UnicodeCharacters.h"
#include "scanners/everyday/WebCache.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include <sys/stat.h>

namespace tarvik::scanners::PersonalDataSigns {

namespace {

// Both are compared with >=, so 4,097 means more than 4,096 bytes and 524,289 more than 524,288
// (512 × 1,024).
constexpr std::int64_t kDocumentsThreshold = 4'097;  // more than 4 KiB of files
constexpr std::int64_t kDatabaseThreshold = 524'289; // more than 512 KiB

// Matched against the lower-cased text after a name's last dot.
constexpr std::array<std::string_view, 7> kDatabaseExtensions = {
    "sqlite", "sqlite3", "db", "realm", "storedata", "kdbx", "wallet"};

// The word for an entry name that holds personal data, or nothing.
std::optional<std::string> wordForName(std::string_view name) {
    // Names are matched exactly, case included.
    if (name == "Login Data") {
        return model::Text::localized("saved passwords",
                                      "Kind of personal data found in a leftover, in a list");
    }
    if (name == "Bookmarks") {
        return model::Text::localized("bookmarks",
                                      "Kind of personal data found in a leftover, in a list");
    }
    if (name == "History") {
        return model::Text::localized("browsing history",
                                      "Kind of personal data found in a leftover, in a list");
    }
    return std::nullopt;
}

// A plain substring test anywhere in the path.
bool isExamined(std::string_view place) {
    return place.find("/Library/Application Support/") != std::string_view::npos ||
           place.find("/Library/Containers/") != std::string_view::npos;
}

std::string_view lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isDatabaseName(std::string_view name) {
    const auto dot = name.rfind('.');
    // A name with no dot, or only a leading one such as ".db", is not a database. Example:
    // "Store.SQLite" lower-cases to "sqlite" and matches.
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    const std::string extension = UnicodeCharacters::lowercased(name.substr(dot + 1));
    return std::find(kDatabaseExtensions.begin(), kDatabaseExtensions.end(), extension) !=
           kDatabaseExtensions.end();
}

class PlaceWalk {
public:
    PlaceWalk(Signs& signs, const std::stop_token& stop) : m_signs(signs), m_stop(stop) {}

    model::FileSizer::WalkAction operator()(const model::FileSizer::WalkEntry& entry) {
        using Kind = model::FileSizer::WalkEntry::Kind;
        using Action = model::FileSizer::WalkAction;
        // Counted per PlaceWalk, so per place. The increment comes first, so the entry that makes
        // the count exceed kEntryLimit stops the walk.
        if (++m_visited > kEntryLimit || m_stop.stop_requested()) {
            m_signs.fullyChecked = false;
            return Action::stop;
        }
        const std::string_view name = lastComponent(entry.path);
        // Web cache folders are skipped rather than entered.
        if (WebCache::folderNames().contains(std::string(name))) {
            return Action::skip;
        }
        if (auto word = wordForName(name)) {
            add(std::move(*word));
        }
        // A Documents folder is measured only while that kind is still missing from Signs. Either
        // way it isn't entered, since measuring already looked through it. A file named Documents
        // falls through to the checks below.
        if (name == "Documents" && entry.kind == Kind::folder) {
            const std::string documents = model::Text::localized(
                "documents", "Kind of personal data found in a leftover, in a list");
            if (!has(documents)) {
                // A null progress keeps this measurement out of the scan's progress.
                const auto measured =
                    model::FileSizer::measure(std::string(entry.path), nullptr, m_stop);
                if (m_stop.stop_requested()) {
                    m_signs.fullyChecked = false;
                    return Action::stop;
                }
                if (measured.size >= kDocumentsThreshold) {
                    add(documents);
                }
            }
            return Action::skip;
        }
        // An entry without status isn't judged as a database.
        if (entry.kind == Kind::regularFile && entry.status != nullptr &&
            entry.status->st_size >= kDatabaseThreshold && isDatabaseName(name)) {
            add(model::Text::localized("databases",
                                       "Kind of personal data found in a leftover, in a list"));
        }
        return Action::descend;
    }

private:
    bool has(const std::string& word) const {
        return std::find(m_signs.kinds.begin(), m_signs.kinds.end(), word) != m_signs.kinds.end();
    }
    void add(std::string word) {
        if (!has(word)) {
            m_signs.kinds.push_back(std::move(word));
        }
    }

    Signs& m_signs;
    const std::stop_token& m_stop;
    std::int64_t m_visited = 0;
};

} // namespace

Signs userDataSigns(const std::vector<std::string>& places, std::stop_token stop) {
    Signs signs;
    for (const std::string& place : places) {
        if (isExamined(place)) {
            // visit holds references to signs and stop, both of which outlive it within this loop.
            PlaceWalk visit(signs, stop);
            model::FileSizer::walk(
                place, [&](const model::FileSizer::WalkEntry& entry) { return visit(entry); },
                stop);
        }
    }
    return signs;
}

std::string notFullyCheckedText() {
    return model::Text::localized(
        "not fully checked",
        "In a leftovers row's detail line and list of personal data: the leftover was too large "
        "to be looked through whole, so it may hold personal data");
}

std::vector<std::string> userData(const Signs& signs) {
    std::vector<std::string> list = signs.kinds;
    // The list is the kinds found, followed by the not-fully-checked text when any walk stopped
    // short.
    if (!signs.fullyChecked) {
        list.push_back(notFullyCheckedText());
    }
    return list;
}

} // namespace tarvik::scanners::PersonalDataSigns
