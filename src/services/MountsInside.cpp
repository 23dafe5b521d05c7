#include "services/MountsInside.h"

#include "platform/FolderIdentity.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace tarvik::services::MountsInside {

namespace {

using Kind = platform::ParallelWalk::Kind;

bool isMountKind(Kind kind) {
    return kind == Kind::otherDeviceFolder || kind == Kind::otherDeviceFile ||
           kind == Kind::cycleFolder;
}

// Whether point lies strictly below the folder at realPath.
bool liesBelow(const std::string& point, const std::string& realPath) {
    if (realPath == "/") {
        return point.size() > 1 && point.front() == '/';
    }
    return point.size() > realPath.size() + 1 && point.starts_with(realPath) &&
           point[realPath.size()] == '/';
}

// What a walk met, where no mount table tells a disk's mount from another file system.
Mount mountMet(const Met& met) {
    if (met.isOtherDevice()) {
        return Mount::otherDisk;
    }
    return met.isMountOfThisDisk() ? Mount::ofThisDisk : Mount::none;
}

// The first mount a walk of the folder's metadata meets: the cost a mount table spares.
Mount walkBelow(const std::string& path, platform::DeviceID device, const std::stop_token& stop) {
    platform::ParallelWalk walk(path, platform::ParallelWalk::defaultThreads(),
                                platform::ParallelWalk::kHelpAfter, stop);
    Met met(device);
    walk.run(
        [&](std::size_t, const platform::ParallelWalk::Entry& entry) {
            met.see(entry);
            return platform::ParallelWalk::Action::descend;
        },
        [&](std::size_t, std::int64_t) { return met.isOtherDevice() || met.isMountOfThisDisk(); },
        stop);
    return mountMet(met);
}

} // namespace

Table Table::read() {
    return of(platform::MountTable::points());
}

Table Table::of(std::vector<std::string> points) {
    Table table;
    table.m_points = std::move(points);
    return table;
}

Mount Table::below(const std::string& realPath, platform::DeviceID device) const {
    Mount found = Mount::none;
    for (const std::string& point : m_points) {
        if (!liesBelow(point, realPath)) {
            continue;
        }
        // What is mounted there, not what it covers; one that can't be looked at is a disk.
        struct stat mounted {};
        const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
        if (::fstatat(AT_FDCWD, point.c_str(), &mounted, flags) != 0 ||
            !device.isDeviceOf(mounted)) {
            return Mount::otherDisk;
        }
        found = Mount::ofThisDisk;
    }
    return found;
}

void Met::see(const platform::ParallelWalk::Entry& entry) {
    if (!isMountKind(entry.kind)) {
        return;
    }
    if (entry.status != nullptr && !m_root.isDeviceOf(*entry.status)) {
        m_otherDevice.store(true);
    } else {
        m_ofThisDisk.store(true);
    }
}

bool isMountPoint(const std::string& path) {
    return platform::isMountRootAt(AT_FDCWD, path.c_str());
}

Mount below(const std::string& path, const Table& table, const Met* met,
            const std::stop_token& stop) {
    struct stat root {};
    if (::lstat(path.c_str(), &root) != 0 || !S_ISDIR(root.st_mode)) {
        return Mount::none;
    }
    const platform::DeviceID device = platform::DeviceID::of(root);
    if (const auto real = table.isRead() ? platform::realPath(path) : std::nullopt) {
        if (const Mount mounted = table.below(*real, device); mounted != Mount::none) {
            return mounted;
        }
        if (met == nullptr) {
            return Mount::none;
        }
        // Met but not listed: mounted since the table was read, or another file system that
        // is no mount.
        if (met->isMountOfThisDisk()) {
            return Mount::ofThisDisk;
        }
        return met->isOtherDevice() ? Mount::otherFileSystem : Mount::none;
    }
    // Where the item's own mount can't be told, none of its file system's entries can.
    if (const auto look = platform::lookAt(AT_FDCWD, path.c_str()); look && !look->isMountKnown) {
        return Mount::unknown;
    }
    return met != nullptr ? mountMet(*met) : walkBelow(path, device, stop);
}

} // namespace tarvik::services::MountsInside
