#pragma once
// Signs that a removed application's data still holds things the user would miss: saved
// passwords, bookmarks, browsing history, documents, databases. Judged by names and sizes only;
// no file is opened.

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvik::scanners::PersonalDataSigns {

struct Signs {
    std::vector<std::string> kinds; // localised words, each once, in the order found
    bool fullyChecked = true;       // false when a place was too large to look at whole, or a
                                    // stop cut a walk short
};

// At most this many entries are looked at in one place.
inline constexpr std::int64_t kEntryLimit = 20'000;

// Looks into the places inside "/Library/Application Support/" or "/Library/Containers/" (others
// are passed over): entries named "Login Data", "Bookmarks" or "History"; a "Documents" folder
// whose files hold more than 4,096 bytes (never entered); a database file ("sqlite", "db",
// "kdbx", ...) of more than 512 KiB. Web-engine cache folders (WebCache::folderNames) are not
// entered and links are not followed. A place that can't be opened shows nothing.
Signs userDataSigns(const std::vector<std::string>& places, std::stop_token stop = {});

// "not fully checked": what a leftover's personal-data list and detail line say when the
// leftover could not be looked at whole, so that it is treated as holding personal data.
std::string notFullyCheckedText();

// The kinds of signs, followed by notFullyCheckedText() when not fully checked.
std::vector<std::string> userData(const Signs& signs);

} // namespace tarvik::scanners::PersonalDataSigns
