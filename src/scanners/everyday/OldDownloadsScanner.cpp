/*
 * Lists entries directly in Downloads that were added more than 90 days ago as oldDownloads rows.
 * scan resolves Downloads through userFolder and collects candidates by name and addedDate from
 * the held FileFacts, skipping hidden names and installer extensions. rowOf then checks, measures
 * and fingerprints each candidate, four at a time, and the rows are sorted largest first.
 * leftOutUnknown is an atomic flag shared by the parallel rowOf calls; once set, it adds the mount
 * note. A final canList check adds a note when Downloads can't be listed whole.
 */
#include "scanners/everyday/OldDownloadsScanner.h"

#include "model/Concurrency.h"
#include "model/FileInfo.h"
#include "model/FileSizer.h"
#include "model/FileTarget.h"
#include "model/PathDisplay.h"
#include "model/RelativeDate.h"
#include "model/Text.h"
#include "platform/FolderIdentity.h"
#include "platform/FolderReader.h"
#include "scanners/RowOrder.h"
#include "scanners/UserFolder.h"
#include "scanners/developer/LocationScanner.h"
#include "scanners/everyday/InstallersScanner.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvik::scanners {

namespace {

using TimePoint = std::chrono::system_clock::time_point;

// added is the date from addedDate, used both in the detail line and as the row's date.
struct Candidate {
    std::string path;
    std::string name;
    TimePoint added;
};

// Whether the folder (not a link to one) can be listed to its end.
bool canList(const std::string& folder) {
    // FinalLink::refuse keeps a folder that is itself a link from being listed through it.
    return platform::readFolderNames(folder, platform::FolderReader::FinalLink::refuse).isWhole;
}

std::optional<model::CleanupItem> rowOf(const Candidate& candidate, const std::string& folder,
                                        const model::ScanContext& context, std::stop_token stop,
                                        std::atomic<bool>& leftOutUnknown) {
    const std::optional<platform::EntryLook> look =
        platform::lookAt(AT_FDCWD, candidate.path.c_str());
    // Something mounted there (a folder bound into Downloads, another disk) is no download: it
    // can be neither removed nor moved, and what it shows is another place's size.
    if (!look || look->isMountRoot) {
        return std::nullopt;
    }
    const struct stat& status = look->status;
    // When mount status can't be told, only a regular file is kept. The shared flag is atomic
    // because rowOf runs on several threads at once.
    if (!look->isMountKnown && !S_ISREG(status.st_mode)) {
        // What a folder holds may be another disk's: a file's size is its own.
        leftOutUnknown = true;
        return std::nullopt;
    }
    // A link, socket or FIFO is neither a download nor a folder of downloads.
    const bool isFile = S_ISREG(status.st_mode);
    // Folders of any size are kept. Example: a 200,000,000-byte file is skipped, while 199,999,999
    // bytes stays.
    if ((!isFile && !S_ISDIR(status.st_mode)) ||
        (isFile && status.st_size >= OldDownloadsScanner::kLargeFileSize)) {
        return std::nullopt;
    }
    const auto measurement =
        model::FileSizer::measure(candidate.path, context.progress.get(), stop);
    // A measurement that isn't readable gives no row.
    if (!measurement.readable) {
        return std::nullopt;
    }
    // An entry that can't be fingerprinted, for instance one gone since listing, gives no row.
    auto target = model::FileTarget::watching(candidate.path, stop);
    if (!target) {
        return std::nullopt;
    }
    model::CleanupItem item;
    // The id is the entry's full path.
    item.id = candidate.path;
    item.category = model::CategoryID::oldDownloads;
    item.title = candidate.name;
    if (!isFile) {
        item.badge = model::Text::localized("Folder", "Badge of a folder in Old Downloads");
    }
    item.detail =
        model::PathDisplay::abbreviated(folder, context.home) +
        std::string(model::Text::kSeparator) +
        model::Text::localized(
            "added %@", "Fact in a row's detail line; %@ is a relative date like '3 months ago'",
            {model::relativeDescription(candidate.added, context.now)});
    // The row's size is the allocated space, not the byte length.
    item.size = measurement.allocated;
    item.removal = model::TrashRemoval{{std::move(*target)}};
    item.date = candidate.added;
    return item;
}

} // namespace

OldDownloadsScanner::OldDownloadsScanner()
    : OldDownloadsScanner(std::make_shared<const platform::FileFacts>()) {}

OldDownloadsScanner::OldDownloadsScanner(std::shared_ptr<const platform::FileFacts> facts)
    : m_facts(std::move(facts)) {}

model::ScanResults OldDownloadsScanner::scan(const model::ScanContext& context,
                                             std::stop_token stop) const {
    model::ScanOutput output;
    // A Downloads outside the home folder or behind a link is passed over: the removal refuses
    // such paths.
    UserFolder downloads = userFolder(context, platform::SystemPaths::kDownloads);
    // userFolder's note is kept even when the path comes back empty.
    if (downloads.note) {
        output.notes.push_back(std::move(*downloads.note));
    }
    const std::string& folder = downloads.path;
    // An empty path means Downloads was passed over, so only the notes are returned.
    if (folder.empty()) {
        return {{model::CategoryID::oldDownloads, std::move(output)}};
    }
    // 7,776,000 seconds is 90 × 86,400. "<" makes the age strictly more than 90 days, and an entry
    // with no added date is never a candidate.
    const TimePoint cutoff = context.now - std::chrono::seconds(kAgeSeconds);
    std::vector<Candidate> candidates;
    for (const std::string& name : model::FileInfo::children(folder)) {
        // Installers are left to the installers scan.
        if (name.starts_with('.') || InstallersScanner::hasInstallerExtension(name)) {
            continue;
        }
        const std::string path = folder + "/" + name;
        const auto added = InstallersScanner::addedDate(path, *m_facts);
        if (added && *added < cutoff) {
            candidates.push_back({path, name, *added});
        }
    }
    std::atomic<bool> leftOutUnknown = false;
    output.items =
        largestFirst(model::Concurrency::map(candidates, 4, stop, [&](const Candidate& candidate) {
            return rowOf(candidate, folder, context, stop, leftOutUnknown);
        }));
    if (leftOutUnknown) {
        output.notes.push_back(mountUnknownNote());
    }
    // Checked after the rows are built: any rows found are kept, and the note reports that
    // Downloads couldn't be listed whole.
    if (!canList(folder)) {
        output.notes.push_back(
            model::Text::localized("Downloads couldn't be read. Check the folder's permissions.",
                                   "Note in Old Downloads; Downloads is the folder"));
    }
    return {{model::CategoryID::oldDownloads, std::move(output)}};
}

} // namespace tarvik::scanners
