// The checks of a move to another disk that refuse before anything is written: the destination,
// the space it has, and the kind of file system it is.

#include "model/ByteCountFormatter.h"
#include "model/Text.h"
#include "platform/PathText.h"
#include "services/MoveWorkFolder.h"
#include "services/Mover.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>
#include <thread>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tarvik::services {

namespace {

namespace Text = model::Text;

// File-system magic numbers (statfs f_type).
constexpr long kExfat = 0x2011BAB0;
constexpr long kMsdos = 0x4d44;
constexpr long kNfs = 0x6969;
constexpr long kFuse = 0x65735546;

// Ceiling for every byte sum here: a sum or product that would pass it gives kMax instead of
// wrapping.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Gives a + b, or kMax when the sum would pass it; with b = kMax any positive a gives kMax.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    return a > kMax - b ? kMax : a + b;
}

// Lowers byte by byte, so only single-byte letters change case; the unsigned char cast keeps bytes
// above 127 valid for tolower.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// True when anything lies at path, a dangling link included, since lstat does not follow the last
// link.
bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

std::string cantWriteText() {
    return Text::localized("Tarvik can't write to that folder.",
                           "Move to another disk: the chosen folder can't be written");
}

// access() answers from the permission bits and always says yes to root; creating (and at once
// removing) a work folder shows what the file system really allows.
bool refusesWriting(const std::string& destination) {
    // Permission bits that deny writing refuse without a trial.
    if (::access(destination.c_str(), W_OK) != 0) {
        return true;
    }
    std::string trial;
    platform::UniqueFd lock;
    // Only EACCES, EPERM and EROFS count as a refusal; any other failure to create the trial
    // folder lets this check pass.
    const int error = MoveWorkFolder::create(destination, &trial, &lock);
    if (error == 0) {
        // Removal's result is ignored: the check only asks whether creation was allowed.
        static_cast<void>(MoveWorkFolder::remove(trial));
        return false;
    }
    return error == EACCES || error == EPERM || error == EROFS;
}

} // namespace

// Checks run in a fixed order and the first refusal is returned: folder, writing, disk, then the
// names part by part.
std::optional<std::string> Mover::problem(const std::string& destination,
                                          const std::vector<model::FileTarget>& parts) {
    struct stat folder {};
    // lstat: a destination that is itself a link to a folder is no folder here and is refused as
    // unavailable.
    if (::lstat(destination.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        return Text::localized("The destination folder isn't available.",
                               "Move to another disk: the chosen folder is gone or no folder");
    }
    if (refusesWriting(destination)) {
        return cantWriteText();
    }
    for (const model::FileTarget& part : parts) {
        // Any one part on the destination's device refuses the whole move.
        if (part.device.isDeviceOf(folder)) {
            return Text::localized(
                "That folder is on the same disk, so moving there frees no space. Choose another "
                "disk.",
                "Move to another disk: the chosen folder is on the disk the item is on");
        }
    }
    // Lowered names of the parts seen so far: parts named "Cache" and "cache" give one key, so the
    // second is refused.
    std::vector<std::string> earlier;
    for (const model::FileTarget& part : parts) {
        const std::string name = platform::lastComponent(part.path);
        const std::string key = lowered(name);
        if (std::find(earlier.begin(), earlier.end(), key) != earlier.end()) {
            return Text::localized(
                "Two parts of it are named \u201C%@\u201D, so they can't go into one folder.",
                "Move to another disk: two parts' names differ only in letter case; %@ is the name",
                {name});
        }
        earlier.push_back(key);
        // Both the name and its "._" companion must be free; a dangling link under either also
        // refuses.
        if (exists(platform::childPath(destination, name)) ||
            exists(platform::childPath(destination, "._" + name))) {
            return Text::localized("\u201C%@\u201D already exists in that folder.",
                                   "Move to another disk: the name is taken; %@ is the name",
                                   {name});
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> Mover::freeBytes(const std::string& path) {
    struct statvfs status {};
    // When statvfs fails the free space is unknown and nothing is returned.
    if (::statvfs(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    const auto count = static_cast<unsigned long long>(status.f_bavail);
    const auto size = static_cast<unsigned long long>(status.f_frsize);
    // Saturates rather than wraps: with 4,096-byte blocks, any count above kMax / 4,096 gives
    // kMax.
    if (size != 0 && count > static_cast<unsigned long long>(kMax) / size) {
        return kMax;
    }
    return static_cast<std::int64_t>(count * size);
}

bool Mover::lacksExclusiveRename(const std::string& path) {
    struct statfs status {};
    // A volume that can't be asked counts as one whose renames are exclusive.
    if (::statfs(path.c_str(), &status) != 0) {
        return false;
    }
    const long type = static_cast<long>(status.f_type);
    return type == kExfat || type == kMsdos || type == kNfs || type == kFuse;
}

std::int64_t Mover::spaceNeeded(const std::vector<model::FileTarget>& parts,
                                const std::vector<std::int64_t>& partBytes, bool writtenTwice) {
    std::int64_t total = 0;
    std::int64_t fileBytes = 0;
    // Parts and byte counts pair by index, and only as many pairs as the shorter list holds are
    // counted.
    for (std::size_t index = 0; index < parts.size() && index < partBytes.size(); ++index) {
        total = saturatingAdd(total, partBytes[index]);
        struct stat status {};
        // A part lstat can't examine counts as a file, so it is counted twice when writtenTwice.
        const bool isFolder =
            ::lstat(parts[index].path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        if (!isFolder) {
            fileBytes = saturatingAdd(fileBytes, partBytes[index]);
        }
    }
    // Example: a 1,000-byte folder and a 300-byte file written twice need 1,000 + 300 + 300 =
    // 1,600 bytes.
    return writtenTwice ? saturatingAdd(total, fileBytes) : total;
}

std::optional<std::string> Mover::spaceProblem(std::int64_t needed,
                                               std::optional<std::int64_t> free) {
    // Unknown free space never refuses.
    if (!free) {
        return std::nullopt;
    }
    // A reserve stays free beyond the copy: a move never fills the disk to its last bytes.
    const std::int64_t reserve = saturatingAdd(needed / 50, 50'000'000);
    const std::int64_t wanted = saturatingAdd(needed, reserve);
    if (*free >= wanted) {
        return std::nullopt;
    }
    // What the check asks for, not only the copy's size: "6 MB needed, 16.4 MB free" would read
    // as enough. Figures that would read alike get the digits that tell them apart.
    const auto [wantedText, freeText] = model::formatBytesApart(wanted, *free);
    return Text::localized(
        "Not enough space on that disk: %@ needed (%@ to copy and a reserve of %@), %@ free.",
        "Move to another disk: the first %@ is the space the move needs, which is the size to "
        "copy (the second %@) plus the space kept free as a reserve (the third); the last %@ is "
        "the disk's free space",
        {wantedText, model::formatBytes(needed), model::formatBytes(reserve), freeText});
}

int Mover::defaultReadThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    // Half the reported cores, kept between 1 and 4: 16 cores give 4, 3 give 1, and 0, which
    // hardware_concurrency returns when it can't tell, gives 1.
    return std::clamp(static_cast<int>(cores / 2), 1, 4);
}

} // namespace tarvik::services
