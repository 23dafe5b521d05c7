// Times the duplicate finder alone on the regular files of at least 1,000,000 bytes below one
// folder, and prints its groups (one path a line, a blank line after each group) to stdout.
//
// usage: duplicate-finder-driver FOLDER

#include "model/ScanProgress.h"
#include "platform/FileFacts.h"
#include "platform/Timestamps.h"
#include "scanners/developer/DuplicateFinder.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <vector>

#include <ftw.h>
#include <sys/stat.h>

namespace {

using tarvik::scanners::DuplicateFinder::File;

// A global because nftw's callback gets no user pointer; collect fills it during the walk.
std::vector<File> gFiles;

// st_blocks counts 512-byte units, so 2,000 blocks mean 1,024,000 allocated bytes. Returning 0
// lets the walk go on.
int collect(const char* path, const struct stat* status, int type, struct FTW* /*where*/) {
    if (type == FTW_F && S_ISREG(status->st_mode) && status->st_size >= 1'000'000) {
        gFiles.push_back(
            File{path,
                 status->st_size,
                 static_cast<std::int64_t>(status->st_blocks) * 512,
                 tarvik::platform::DeviceID::of(*status),
                 static_cast<std::uint64_t>(status->st_ino),
                 {status->st_size, tarvik::platform::saturatingNanoseconds(status->st_mtim)}});
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: duplicate-finder-driver FOLDER\n";
        return 2;
    }
    // FTW_PHYS does not follow symbolic links, FTW_MOUNT stays on the starting file system, and 64
    // caps the directories held open at once.
    if (::nftw(argv[1], collect, 64, FTW_PHYS | FTW_MOUNT) != 0) {
        std::cerr << "can't walk " << argv[1] << '\n';
        return 1;
    }
    tarvik::model::ScanProgress progress;
    // Only the finder is timed, not the walk that gathered the candidates.
    const auto start = std::chrono::steady_clock::now();
    const auto rows = tarvik::scanners::DuplicateFinder::items(gFiles, &progress, {},
                                                               tarvik::platform::FileFacts{})
                          .items;
    const auto elapsed = std::chrono::steady_clock::now() - start;

    // order records each group the first time it appears, so the output follows the finder's row
    // order rather than the map's key order.
    std::map<std::string, std::vector<std::string>> groups;
    std::vector<std::string> order;
    for (const auto& row : rows) {
        // operator[] creates an empty list on first sight of a group, which is what empty()
        // detects.
        if (groups[*row.duplicateGroup].empty()) {
            order.push_back(*row.duplicateGroup);
        }
        groups[*row.duplicateGroup].push_back(row.id);
    }
    for (const std::string& group : order) {
        for (const std::string& path : groups[group]) {
            std::cout << path << '\n';
        }
        std::cout << '\n';
    }
    // The summary goes to stderr, so stdout holds only the groups.
    std::cerr << "candidates " << gFiles.size() << ", rows " << rows.size() << ", "
              << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms\n";
    return 0;
}
