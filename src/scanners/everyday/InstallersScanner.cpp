/*
 * Lists installer files and folders in Downloads and on the Desktop. scan resolves each root once
 * and walks it with walkRoot, which gathers candidates by extension from the root's entries and
 * one folder level below. It drops duplicates, then builds rows four at a time with rowOf and
 * orders them largest first. rowOf skips mount points; when mount status is unknown, it also skips
 * anything but a regular file and sets a flag shared across workers, which adds a note. The added
 * date comes from the FileFacts given at construction, with the modification time as a fallback.
 */
#include "scanners/everyday/InstallersScanner.h"

#include "model/Concurrency.h"
#include "model/FileSizer.h"
#include "model/FileTarget.h"
#include "model/PathDisplay.h"
#include "model/RelativeDate.h"
#include "model/Text.h"
#include "platform/FolderIdentity.h"
#include "platform/PathText.h"
#include "platform/Timestamps.h"
#include "scanners/RowOrder.h"
#include "scanners/UserFolder.h"
#include "scanners/developer/LocationScanner.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

using TimePoint = std::chrono::system_clock::time_point;

using platform::lastComponent;
using platform::parentFolder;

// Candidates in walk order, and whether any folder couldn't be listed.
struct WalkResult {
    std::vector<std::string> candidates;
    bool unreadable = false;
};

// Installers directly in root and in the folders directly in it.
void walkRoot(const std::string& root, WalkResult& result, const std::stop_token& stop) {
    struct stat status {};
    // A missing root, or one that is a link or a file, is not walked.
    if (::lstat(root.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return;
    }
    using model::FileSizer::WalkAction;
    using Kind = model::FileSizer::WalkEntry::Kind;
    model::FileSizer::walk(
        root,
        [&](const model::FileSizer::WalkEntry& entry) {
            const std::string_view name = entry.name;
            switch (entry.kind) {
            // Marks the note; the walk still answers descend, though the folder's contents can't
            // be listed.
            case Kind::unreadableFolder:
                result.unreadable = true;
                return WalkAction::descend;
            case Kind::regularFile:
            case Kind::folder:
                // Level 0 is the root itself, so the root never counts as a candidate; a match is
                // recorded and not entered, so the inside of an installer is never searched.
                if (entry.level > 0 && InstallersScanner::hasInstallerExtension(name)) {
                    result.candidates.emplace_back(entry.path);
                    return WalkAction::skip;
                }
                break;
            // Entries of any other kind are never candidates.
            default:
                return WalkAction::descend;
            }
            // Folders below level 1, hidden folders and application bundles are not entered, so
            // candidates lie at levels 1 and 2 only.
            if (entry.kind == Kind::folder &&
                (entry.level > 1 || name.starts_with('.') || name.ends_with(".app"))) {
                return WalkAction::skip;
            }
            return WalkAction::descend;
        },
        stop);
}

std::optional<model::CleanupItem> rowOf(const std::string& path, const model::ScanContext& context,
                                        const platform::FileFacts& facts, std::stop_token stop,
                                        std::atomic<bool>& leftOutUnknown) {
    // Something mounted there is no installer: it can be neither removed nor moved, and what it
    // shows is another place's size.
    const auto look = platform::lookAt(AT_FDCWD, path.c_str());
    // A path that can't be looked at is dropped as well.
    if (!look || look->isMountRoot) {
        return std::nullopt;
    }
    if (!look->isMountKnown && !S_ISREG(look->status.st_mode)) {
        // What a folder holds may be another disk's: a file's size is its own.
        leftOutUnknown = true;
        return std::nullopt;
    }
    // No progress reporter is passed, so installer sizes are not counted toward progress.
    const auto measurement = model::FileSizer::measure(path, nullptr, stop);
    // Without a watch target there is nothing to remove, so no row.
    auto target = model::FileTarget::watching(path, stop);
    if (!target) {
        return std::nullopt;
    }
    const auto added = InstallersScanner::addedDate(path, facts);
    // The detail is the parent folder shortened against home, then, when known, the added date
    // relative to context.now.
    std::string detail = model::PathDisplay::abbreviated(parentFolder(path), context.home);
    if (added) {
        detail += std::string(model::Text::kSeparator) +
                  model::Text::localized(
                      "added %@",
                      "Fact in a row's detail line; %@ is a relative date like '3 months ago'",
                      {model::relativeDescription(*added, context.now)});
    }
    model::CleanupItem item;
    item.id = path;
    item.category = model::CategoryID::installers;
    item.title = lastComponent(path);
    item.detail = std::move(detail);
    item.size = measurement.allocated;
    item.removal = model::TrashRemoval{{std::move(*target)}};
    item.date = added;
    return item;
}

} // namespace

// The default constructor makes its own FileFacts.
InstallersScanner::InstallersScanner()
    : InstallersScanner(std::make_shared<const platform::FileFacts>()) {}

InstallersScanner::InstallersScanner(std::shared_ptr<const platform::FileFacts> facts)
    : m_facts(std::move(facts)) {}

// A function-local static, built from kExtensions on the first call.
const std::set<std::string>& InstallersScanner::extensions() {
    static const std::set<std::string> extensions(kExtensions.begin(), kExtensions.end());
    return extensions;
}

bool InstallersScanner::hasInstallerExtension(std::string_view name) {
    // Only the text after the last dot counts, lower-cased byte by byte: "Setup.DMG" gives "dmg"
    // and "a.tar.gz" gives "gz"; a name like ".pkg" has no extension.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extensions().contains(extension);
}

std::optional<TimePoint> InstallersScanner::addedDate(const std::string& path,
                                                      const platform::FileFacts& facts) {
    // The FileFacts added date is used when it exists; otherwise lstat gives the entry's own
    // modification time.
    if (auto added = facts.dateAdded(path)) {
        return added;
    }
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return platform::saturatingDate(status.st_mtim);
}

model::ScanResults InstallersScanner::scan(const model::ScanContext& context,
                                           std::stop_token stop) const {
    WalkResult walk;
    model::ScanOutput output;
    std::set<std::string> roots;
    // Downloads is handled before the Desktop, and only the first path each entry names is used.
    for (const char* entry : {platform::SystemPaths::kDownloads, platform::SystemPaths::kDesktop}) {
        // A desktop that names one folder for both gets it listed once.
        const auto& named = context.systemPaths.get(entry);
        if (named.empty() || !roots.insert(named.front()).second) {
            continue;
        }
        // The note is kept even when the path is empty and nothing is walked.
        UserFolder root = userFolder(context, entry);
        if (root.note) {
            output.notes.push_back(std::move(*root.note));
        }
        if (!root.path.empty()) {
            walkRoot(root.path, walk, stop);
        }
    }
    // One root may lie inside the other: keep each installer once, in the order found.
    std::set<std::string> seen;
    std::erase_if(walk.candidates,
                  [&](const std::string& path) { return !seen.insert(path).second; });
    // Set by any of the four workers, which can run at the same time, so it is atomic.
    std::atomic<bool> leftOutUnknown = false;
    output.items = largestFirst(
        model::Concurrency::map(walk.candidates, 4, stop, [&](const std::string& path) {
            return rowOf(path, context, *m_facts, stop, leftOutUnknown);
        }));
    // The mount note comes after any root notes; the unreadable-folder note comes last.
    if (leftOutUnknown) {
        output.notes.push_back(mountUnknownNote());
    }
    if (walk.unreadable) {
        output.notes.push_back(
            model::Text::localized("Some folders couldn't be read. Check their permissions.",
                                   "Note above a list when some folders couldn't be read"));
    }
    return {{model::CategoryID::installers, std::move(output)}};
}

} // namespace tarvik::scanners
