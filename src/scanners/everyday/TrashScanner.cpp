#include "scanners/everyday/TrashScanner.h"

#include "model/FileSizer.h"
#include "model/Text.h"
#include "platform/DescriptorBudget.h"
#include "platform/ErrorText.h"
#include "platform/Trash.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

struct TrashSize {
    std::int64_t files = 0;
    std::int64_t allocated = 0;
    // The system's reason a trash folder, a folder on the way to it, or its items or their
    // restore information can't be read: emptying can't take what they hold either.
    int unreadable = 0;
    // Something inside wasn't measured (a folder that can't be read, a listing that broke off,
    // a folder left out for want of descriptors, a stop): the size is unknown.
    bool isIncomplete = false;

    void cantRead(int error) {
        if (unreadable == 0) {
            unreadable = error != 0 ? error : EIO;
        }
    }
};

// The errno of lstat of path when it failed for another reason than its absence: something on
// the way can't be searched, so what lies there is unknown rather than missing. 0 otherwise.
int outOfSight(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 || errno == ENOENT || errno == ENOTDIR) {
        return 0;
    }
    return errno;
}

// Why the folder at path can't be listed, as the system says it; 0 when it opens now.
int openError(const std::string& path, const std::stop_token& stop) {
    const platform::UniqueFd folder(
        platform::DescriptorBudget::openFolderAt(AT_FDCWD, path.c_str(), stop));
    return folder ? 0 : errno;
}

// What emptying one trash folder frees: the trashed items in "files", their restore information
// in "info" and half-removed items in "expunged". The three folders themselves stay, so their
// own blocks are not counted; only the items in "files" count as files.
void addTrashFolder(const std::string& trash, std::stop_token stop, TrashSize& total) {
    static constexpr std::array<const char*, 3> kParts = {"files", "info", "expunged"};
    for (const char* part : kParts) {
        const std::string path = trash + "/" + part;
        // Half-removed items are no part of what the Trash shows: emptying takes them if it can.
        const bool isListed = std::string_view(part) != "expunged";
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            if (const int error = outOfSight(path); error != 0) {
                if (isListed) {
                    total.cantRead(error);
                } else {
                    total.isIncomplete = true;
                }
            }
            continue;
        }
        const auto measurement = model::FileSizer::measure(path, nullptr, stop);
        if (!measurement.readable || measurement.unreadable > 0) {
            total.isIncomplete = true;
            if (!measurement.readable && isListed && !stop.stop_requested() &&
                measurement.foldersLeftOut == 0) {
                if (const int error = openError(path, stop); error != 0) {
                    total.cantRead(error);
                }
            }
            continue;
        }
        total.allocated +=
            std::max<std::int64_t>(0, measurement.allocated - std::int64_t{status.st_blocks} * 512);
        if (std::string_view(part) == "files") {
            total.files += measurement.files;
        }
    }
}

} // namespace

model::ScanResults TrashScanner::scan(const model::ScanContext& context,
                                      std::stop_token stop) const {
    const std::shared_ptr<const platform::Trash> trash =
        context.trash
            ? context.trash
            : std::make_shared<const platform::Trash>(platform::Trash::standard(
                  context.home, context.systemPaths.get(platform::SystemPaths::kOtherDiskRoots)));
    // A user who never trashed anything has no trash folder yet: an empty Trash.
    TrashSize total;
    // A home trash that is a symbolic link is no trash folder of the user's: it is neither
    // measured nor emptied, and the row says so rather than show it as empty.
    bool isLinked = false;
    // A home trash behind a folder that can't be searched is not listed among the folders, yet
    // it isn't known to be empty either.
    if (!trash->homeTrash().empty()) {
        struct stat status {};
        if (const int error = outOfSight(trash->homeTrash()); error != 0) {
            total.cantRead(error);
        } else if (::lstat(trash->homeTrash().c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            isLinked = true;
        }
    }
    // A stop ends only a measurement that reached its first check (4,096 entries): a smaller
    // Trash is still measured whole.
    for (const std::string& folder : trash->folders()) {
        addTrashFolder(folder, stop, total);
    }

    model::CleanupItem row;
    row.id = "trash";
    row.category = model::CategoryID::trash;
    row.title = model::Text::localized("Trash", "Category: the macOS Trash");
    row.removal = model::EmptyTrash{};
    model::ScanOutput output;
    if (total.unreadable != 0 && !context.fullDiskAccess) {
        // Without Full Disk Access macOS keeps the Trash out of reach, however it is set up.
        row.detail = model::Text::localized("Size unknown without Full Disk Access",
                                            "Detail of the Trash row");
        output.notes.push_back(model::Text::localized(
            "macOS lets Tarvik measure the Trash only with Full Disk Access. Empty Trash works "
            "without it.",
            "Note in the Trash category; Empty Trash is the button's name"));
    } else if (total.unreadable != 0 || total.isIncomplete) {
        row.detail = model::Text::localized(
            "Size unknown", "Detail of the Trash row when the Trash couldn't be measured whole");
        row.isSizeUnknown = true;
        if (total.unreadable != 0) {
            output.notes.push_back(model::Text::localized(
                "Couldn't read the Trash: %@. Empty Trash can't remove what it holds either.",
                "Note in the Trash category: the Trash folder, or its list of items or of their "
                "restore information, can't be read; %@ is the system's message; Empty Trash is "
                "the button's name",
                {platform::errorText(total.unreadable)}));
        } else if (!stop.stop_requested()) {
            // After a stop the scan itself says its lists may be incomplete.
            output.notes.push_back(model::Text::localized(
                "Some folders in the Trash couldn't be read, so its size is unknown.",
                "Note in the Trash category"));
        }
    } else {
        row.detail = model::Text::localizedCount("%lld files", "%lld file",
                                                 "Detail of the Trash row; %lld is the number of "
                                                 "files",
                                                 total.files, {total.files});
        row.size = total.allocated;
    }
    if (isLinked) {
        row.detail = model::Text::localized(
            "Symbolic link — Empty Trash leaves it alone",
            "Detail of the Trash row when the user's Trash folder is a symbolic link; Empty Trash "
            "is the button's name");
        output.notes.insert(
            output.notes.begin(),
            model::Text::localized("Your Trash folder “%@” is a symbolic link, so Tarvik doesn't "
                                   "measure what it points to, and Empty Trash leaves it alone.",
                                   "Note in the Trash category; %@ is the path of the Trash "
                                   "folder; Empty Trash is the button's name",
                                   {trash->homeTrash()}));
    }
    output.items.push_back(std::move(row));
    return {{model::CategoryID::trash, std::move(output)}};
}

} // namespace tarvik::scanners
