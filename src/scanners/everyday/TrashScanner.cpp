#include "scanners/everyday/TrashScanner.h"

#include "model/FileSizer.h"
#include "model/Text.h"
#include "platform/Trash.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace tarvik::scanners {

namespace {

struct TrashSize {
    std::int64_t files = 0;
    std::int64_t allocated = 0;
    bool readable = true;
};

// Whether lstat of path failed for another reason than its absence: something on the way can't
// be searched, so what lies there is unknown rather than missing.
bool isOutOfSight(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) != 0 && errno != ENOENT && errno != ENOTDIR;
}

// What emptying one trash folder frees: the trashed items in "files", their restore information
// in "info" and half-removed items in "expunged". The three folders themselves stay, so their
// own blocks are not counted; only the items in "files" count as files.
void addTrashFolder(const std::string& trash, std::stop_token stop, TrashSize& total) {
    static constexpr std::array<const char*, 3> kParts = {"files", "info", "expunged"};
    for (const char* part : kParts) {
        const std::string path = trash + "/" + part;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            total.readable = total.readable && !isOutOfSight(path);
            continue;
        }
        const auto measurement = model::FileSizer::measure(path, nullptr, stop);
        if (!measurement.readable) {
            total.readable = false;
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
    // A home trash behind a folder that can't be searched is not listed among the folders, yet
    // it isn't known to be empty either.
    total.readable = trash->homeTrash().empty() || !isOutOfSight(trash->homeTrash());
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
    if (total.readable) {
        row.detail = model::Text::localizedCount("%lld files", "%lld file",
                                                 "Detail of the Trash row; %lld is the number of "
                                                 "files",
                                                 total.files, {total.files});
        row.size = total.allocated;
    } else {
        row.detail = model::Text::localized("Size unknown without Full Disk Access",
                                            "Detail of the Trash row");
        output.notes.push_back(model::Text::localized(
            "macOS lets Tarvik measure the Trash only with Full Disk Access. Empty Trash works "
            "without it.",
            "Note in the Trash category; Empty Trash is the button's name"));
    }
    output.items.push_back(std::move(row));
    return {{model::CategoryID::trash, std::move(output)}};
}

} // namespace tarvik::scanners
